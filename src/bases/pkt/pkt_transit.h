// Molvex: netmail tracker and router for FidoNet-technology networks.
// Packets still on their way in: a file another program is still writing
// is no packet to judge yet. A writer that locks holds its lock while it
// writes; one that does not is known by a packet that ends before its
// closing word and changed a moment ago. Either is passed over this run
// and read whole by a later one.
#ifndef MOLVEX_BASES_PKT_PKT_TRANSIT_H_
#define MOLVEX_BASES_PKT_PKT_TRANSIT_H_

#include <cstdint>
#include <string>

#include "platform/file_system.h"

class PacketReader;

enum class PktTransit : uint8_t {
  kNone,        // to be read and judged
  kLocked,      // another process holds a lock on it
  kUnfinished,  // no closing word yet, and changed a moment ago
};

/// How long after its last change a packet without its closing word is
/// taken for one still being written, in seconds.
inline constexpr int64_t kUnfinishedPacketAge = 60;

/// Whether another process holds a lock on the file: a record lock (fcntl,
/// lockf) on any byte, or a whole-file lock (flock).
bool PacketLocked(platform::File& file);
/// Whether the file changed less than kUnfinishedPacketAge seconds before
/// `now` (or as long after it: a clock set back).
bool ChangedRecently(platform::File& file, int64_t now);
/// Why the packet open in `file` is to be passed over this run, or kNone.
/// A packet that ends in two zero bytes is taken for finished without
/// being read through; any other one that changed recently is read up to
/// where it stops. `read`, a reader of the same file that has read its
/// first block, spares a read of the file's last bytes when it holds them.
PktTransit PacketInTransit(platform::File& file, int64_t now,
                           const PacketReader* read = nullptr);
/// Logs at level 101 that the packet is passed over, and why.
void LogPassedOver(const std::string& path, PktTransit why);

#endif  // MOLVEX_BASES_PKT_PKT_TRANSIT_H_
