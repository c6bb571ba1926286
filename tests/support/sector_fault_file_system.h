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

class SectorFaultFileSystem : public platform::FileSystem {
 public:
  explicit SectorFaultFileSystem(platform::FileSystem& base) : base_(base) {}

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
  int Stat(const std::string& path, platform::FileStat* st) override {
    return base_.Stat(path, st);
  }
  int LinkStat(const std::string& path, platform::FileStat* st) override {
    return base_.LinkStat(path, st);
  }
  int Access(const std::string& path, bool read, bool write) override {
    return base_.Access(path, read, write);
  }
  int Rename(const std::string& from, const std::string& to) override {
    return base_.Rename(from, to);
  }
  int RenameNoReplace(const std::string& from, const std::string& to) override {
    return base_.RenameNoReplace(from, to);
  }
  int Remove(const std::string& path) override { return base_.Remove(path); }
  int MakeDirectory(const std::string& path) override { return base_.MakeDirectory(path); }
  int RemoveDirectory(const std::string& path) override { return base_.RemoveDirectory(path); }
  int ForEachName(const std::string& dir,
                  const std::function<void(const char*)>& fn) override {
    return base_.ForEachName(dir, fn);
  }
  int SyncDirectory(const std::string& dir) override { return base_.SyncDirectory(dir); }
  int SetTimes(const std::string& path, int64_t atime, int64_t mtime) override {
    return base_.SetTimes(path, atime, mtime);
  }

  /// How much of a write of `n` bytes at `offset` into a file of `size`
  /// bytes goes out, and the error it answers (0 when all of it).
  int Take(uint64_t offset, size_t n, uint64_t size, size_t* allowed);

 private:
  class FaultFile;
  platform::FileSystem& base_;
  bool active_ = false;
  size_t left_ = 0;
  int errno_ = 0;
  size_t written_ = 0;
};

#endif  // MOLVEX_TESTS_SUPPORT_SECTOR_FAULT_FILE_SYSTEM_H_
