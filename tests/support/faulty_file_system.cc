// Molvex: netmail tracker and router for FidoNet-technology networks.
#include "support/faulty_file_system.h"

#include <csignal>

namespace {

// Wraps a file opened by FaultyFileSystem: every call passes straight through except writes, which
// first ask the owning file system how many bytes may go out, so the fault budgets are counted
// across all files it opened.
class FaultyFile : public platform::File {
 public:
  FaultyFile(FaultyFileSystem* fs, std::unique_ptr<platform::File> f)
      : fs_(fs), f_(std::move(f)) {}

  int Read(void* buf, size_t n, size_t* got) override { return f_->Read(buf, n, got); }
  int ReadAt(uint64_t offset, void* buf, size_t n, size_t* got) override {
    return f_->ReadAt(offset, buf, n, got);
  }
  // Only the allowed prefix is written, and SIGKILL is raised after it reaches the file, so a kill
  // leaves a partly written file behind. An error from the inner write wins; otherwise the fault's
  // error is returned, which is 0 when nothing failed. For example, with 10 bytes left before the
  // fault, a 25-byte write stores 10 bytes and returns the fault's error.
  int Write(const void* data, size_t n) override {
    FaultyFileSystem::Outcome o = fs_->Take(n);
    int w = o.allowed ? f_->Write(data, o.allowed) : 0;
    if (o.kill) raise(SIGKILL);
    return w ? w : o.err;
  }
  int WriteAt(uint64_t offset, const void* data, size_t n) override {
    FaultyFileSystem::Outcome o = fs_->Take(n);
    int w = o.allowed ? f_->WriteAt(offset, data, o.allowed) : 0;
    if (o.kill) raise(SIGKILL);
    return w ? w : o.err;
  }
  int Seek(uint64_t offset) override { return f_->Seek(offset); }
  int Stat(platform::FileStat* st) override { return f_->Stat(st); }
  int Truncate(uint64_t size) override { return f_->Truncate(size); }
  int SetMode(uint32_t mode) override { return f_->SetMode(mode); }
  int Sync() override { return f_->Sync(); }
  int Lock(uint64_t offset, uint64_t length) override { return f_->Lock(offset, length); }
  int ProbeLock(uint64_t offset, uint64_t length) override {
    return f_->ProbeLock(offset, length);
  }
  int Unlock(uint64_t offset, uint64_t length) override {
    return f_->Unlock(offset, length);
  }
  int Close() override { return f_->Close(); }

 private:
  FaultyFileSystem* fs_;
  std::unique_ptr<platform::File> f_;
};

}  // namespace

// The kill budget is checked first, against the whole request. With 100 bytes left, a 150-byte
// write is cut to 100 and marked to kill; its budget is not reduced, because the process ends. The
// fail budget then applies to what is left of the write. Once that budget hits 0, every later
// non-empty write is cut to 0 bytes and gets the error. A write that exactly uses up the rest
// still succeeds.
FaultyFileSystem::Outcome FaultyFileSystem::Take(size_t n) {
  Outcome o{n, 0, false};
  if (kill_active_) {
    if (n >= kill_left_) {
      o.allowed = kill_left_;
      o.kill = true;
    } else {
      kill_left_ -= n;
    }
  }
  if (fail_active_) {
    if (o.allowed > fail_left_) {
      // The disk is full from here on.
      o.allowed = fail_left_;
      o.err = fail_errno_;
      fail_left_ = 0;
    } else {
      fail_left_ -= o.allowed;
    }
  }
  return o;
}

// The injected failure compares only the text after the last '/' or '\', or the whole path when
// there is none, and the comparison is exact and case-sensitive. It is checked before the base is
// called, so a failed open creates nothing.
int FaultyFileSystem::Open(const std::string& path, platform::OpenMode mode,
                           std::unique_ptr<platform::File>* out, platform::Links links) {
  if (!open_name_.empty()) {
    size_t slash = path.find_last_of("/\\");
    if (path.compare(slash == std::string::npos ? 0 : slash + 1, std::string::npos,
                     open_name_) == 0)
      return open_errno_;
  }
  std::unique_ptr<platform::File> f;
  int err = base_.Open(path, mode, &f, links);
  if (!err) *out = std::make_unique<FaultyFile>(this, std::move(f));
  return err;
}

// FailOpen does not apply to temporary files, but their writes still draw on the same fault
// budgets.
int FaultyFileSystem::CreateTemp(const std::string& dir,
                                 std::unique_ptr<platform::File>* out,
                                 std::string* path) {
  std::unique_ptr<platform::File> f;
  int err = base_.CreateTemp(dir, &f, path);
  if (!err) *out = std::make_unique<FaultyFile>(this, std::move(f));
  return err;
}
