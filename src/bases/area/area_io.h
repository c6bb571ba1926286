// Molvex: netmail tracker and router for FidoNet-technology networks.
// Reads and writes at an offset of an area file with the answer as an
// AreaStatus: a short read is damage, a write that found no room is a
// full disk.
#ifndef MOLVEX_BASES_AREA_AREA_IO_H_
#define MOLVEX_BASES_AREA_AREA_IO_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "bases/area/area_status.h"
#include "platform/file_system.h"

/// Exactly `n` bytes at `offset` into *out; kBadFile when the file ends
/// first. `what` names the bytes for the message.
AreaStatus ReadExact(platform::File* f, uint64_t offset, size_t n, std::string* out,
                     const std::string& what);
AreaStatus WriteAll(platform::File* f, uint64_t offset, const std::string& bytes,
                    const std::string& what);
/// The status of a failed write or sync.
AreaStatus WriteFailure(int err, const std::string& what);

#endif  // MOLVEX_BASES_AREA_AREA_IO_H_
