// Molvex: netmail tracker and router for FidoNet-technology networks.
// Test helper: a file system that hands every call to another one, so a
// fault or a journal is one override instead of a copy of the interface.
#ifndef MOLVEX_TESTS_SUPPORT_FORWARDING_FILE_SYSTEM_H_
#define MOLVEX_TESTS_SUPPORT_FORWARDING_FILE_SYSTEM_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/file_system.h"

// Every call goes to base_ with the same arguments, and its result comes back unchanged. A
// subclass overrides only the calls it alters and reaches the real behaviour through base_.
class ForwardingFileSystem : public platform::FileSystem {
 public:
  // Only a reference is held, so the wrapped file system must outlive this object.
  explicit ForwardingFileSystem(platform::FileSystem& base) : base_(base) {}

  // Default arguments follow the static type. A call made through a platform::FileSystem reference
  // takes that declaration's default for links, not this one.
  int Open(const std::string& path, platform::OpenMode mode,
           std::unique_ptr<platform::File>* out,
           platform::Links links = platform::Links::kFollow) override {
    return base_.Open(path, mode, out, links);
  }
  // Files come back unwrapped. A subclass that wants to see file I/O must override both Open and
  // CreateTemp, or temporary files would escape it.
  int CreateTemp(const std::string& dir, std::unique_ptr<platform::File>* out,
                 std::string* path) override {
    return base_.CreateTemp(dir, out, path);
  }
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
  // This is forwarded so that a wrapper over the host file system reports host names just as the
  // host does.
  bool NamesHostFiles() const override { return base_.NamesHostFiles(); }
  int SetTimes(const std::string& path, int64_t atime, int64_t mtime) override {
    return base_.SetTimes(path, atime, mtime);
  }

 protected:
  // It is protected so that overrides can call the wrapped system directly, after or instead of
  // their own steps.
  platform::FileSystem& base_;
};

#endif  // MOLVEX_TESTS_SUPPORT_FORWARDING_FILE_SYSTEM_H_
