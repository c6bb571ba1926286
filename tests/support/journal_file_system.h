// Molvex: netmail tracker and router for FidoNet-technology networks.
// Test helper: a file system that notes the steps that decide durability
// (renames, removals, directory syncs, and on request the syncs of files)
// in their order, over another one, and can fail the directory syncs.
#ifndef MOLVEX_TESTS_SUPPORT_JOURNAL_FILE_SYSTEM_H_
#define MOLVEX_TESTS_SUPPORT_JOURNAL_FILE_SYSTEM_H_

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "support/forwarding_file_system.h"

class JournalFileSystem : public ForwardingFileSystem {
 public:
  explicit JournalFileSystem(platform::FileSystem& base) : ForwardingFileSystem(base) {}

  /// "rename A B", "remove P", "sync D", in the order done.
  std::vector<std::string> journal;
  /// Directory syncs fail with this error (0: they succeed).
  int syncError = 0;
  /// Files opened from now on note "fsync P" when synced.
  bool fileSyncs = false;

  int Open(const std::string& path, platform::OpenMode mode,
           std::unique_ptr<platform::File>* out,
           platform::Links links = platform::Links::kFollow) override {
    const int err = base_.Open(path, mode, out, links);
    if (err == 0 && fileSyncs) *out = std::make_unique<Noted>(std::move(*out), path, journal);
    return err;
  }
  int CreateTemp(const std::string& dir, std::unique_ptr<platform::File>* out,
                 std::string* path) override {
    const int err = base_.CreateTemp(dir, out, path);
    if (err == 0 && fileSyncs) *out = std::make_unique<Noted>(std::move(*out), *path, journal);
    return err;
  }

  int Rename(const std::string& from, const std::string& to) override {
    journal.push_back("rename " + from + " " + to);
    return base_.Rename(from, to);
  }
  int RenameNoReplace(const std::string& from, const std::string& to) override {
    journal.push_back("rename " + from + " " + to);
    return base_.RenameNoReplace(from, to);
  }
  int Remove(const std::string& path) override {
    journal.push_back("remove " + path);
    return base_.Remove(path);
  }
  int SyncDirectory(const std::string& dir) override {
    journal.push_back("sync " + dir);
    return syncError ? syncError : base_.SyncDirectory(dir);
  }

 private:
  // A file whose syncs go into the journal under the path it was opened by.
  class Noted : public platform::File {
   public:
    Noted(std::unique_ptr<platform::File> f, std::string path, std::vector<std::string>& j)
        : f_(std::move(f)), path_(std::move(path)), journal_(j) {}
    int Read(void* buf, size_t n, size_t* got) override { return f_->Read(buf, n, got); }
    int ReadAt(uint64_t o, void* buf, size_t n, size_t* got) override {
      return f_->ReadAt(o, buf, n, got);
    }
    int Write(const void* d, size_t n) override { return f_->Write(d, n); }
    int WriteAt(uint64_t o, const void* d, size_t n) override { return f_->WriteAt(o, d, n); }
    int Seek(uint64_t o) override { return f_->Seek(o); }
    int Stat(platform::FileStat* st) override { return f_->Stat(st); }
    int Truncate(uint64_t size) override { return f_->Truncate(size); }
    int SetMode(uint32_t mode) override { return f_->SetMode(mode); }
    int Sync() override {
      journal_.push_back("fsync " + path_);
      return f_->Sync();
    }
    int Lock(uint64_t o, uint64_t l) override { return f_->Lock(o, l); }
    int Unlock(uint64_t o, uint64_t l) override { return f_->Unlock(o, l); }
    int ProbeLock(uint64_t o, uint64_t l) override { return f_->ProbeLock(o, l); }
    int ProbeAnyLock() override { return f_->ProbeAnyLock(); }
    int Close() override { return f_->Close(); }

   private:
    std::unique_ptr<platform::File> f_;
    std::string path_;
    std::vector<std::string>& journal_;
  };
};

#endif  // MOLVEX_TESTS_SUPPORT_JOURNAL_FILE_SYSTEM_H_
