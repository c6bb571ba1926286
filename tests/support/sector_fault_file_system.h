// Molvex: netmail tracker and router for FidoNet-technology networks.
// Test helper: a disk that fills up after so many bytes, as the in-memory
// file system's fault does, except for one thing real disks guarantee: a
// write over bytes a file already has, inside one 512-byte sector, is
// done whole or not at all (it needs no new space, and a sector is never
// half written). Appends and longer writes still stop at any byte.
#ifndef MOLVEX_TESTS_SUPPORT_SECTOR_FAULT_FILE_SYSTEM_H_
#define MOLVEX_TESTS_SUPPORT_SECTOR_FAULT_FILE_SYSTEM_H_

#include <cstddef>
#include <memory>
#include <string>

#include "platform/file_system.h"
#include "support/forwarding_file_system.h"

class SectorFaultFileSystem : public ForwardingFileSystem {
 public:
  explicit SectorFaultFileSystem(platform::FileSystem& base) : ForwardingFileSystem(base) {}

  /// Writes fail with `err` once `bytes` bytes were written in all; 0 turns
  /// the fault off.
  void FailWritesAfter(size_t bytes, int err) {
    active_ = bytes != 0;
    left_ = bytes;
    errno_ = err;
  }
  /// Bytes written since the start, faults or not.
  size_t written() const { return written_; }

  int Open(const std::string& path, platform::OpenMode mode,
           std::unique_ptr<platform::File>* out,
           platform::Links links = platform::Links::kFollow) override;
  int CreateTemp(const std::string& dir, std::unique_ptr<platform::File>* out,
                 std::string* path) override;

  /// How much of a write of `n` bytes at `offset` into a file of `size`
  /// bytes goes out, and the error it answers (0 when all of it).
  int Take(uint64_t offset, size_t n, uint64_t size, size_t* allowed);

 private:
  class FaultFile;
  bool active_ = false;
  size_t left_ = 0;
  int errno_ = 0;
  size_t written_ = 0;
};

#endif  // MOLVEX_TESTS_SUPPORT_SECTOR_FAULT_FILE_SYSTEM_H_
