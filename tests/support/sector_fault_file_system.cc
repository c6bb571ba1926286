// Molvex: netmail tracker and router for FidoNet-technology networks.
#include "support/sector_fault_file_system.h"

namespace {
constexpr uint64_t kSector = 512;
}

class SectorFaultFileSystem::FaultFile : public platform::File {
 public:
  FaultFile(SectorFaultFileSystem* fs, std::unique_ptr<platform::File> f)
      : fs_(fs), f_(std::move(f)) {}

  int Read(void* buf, size_t n, size_t* got) override { return f_->Read(buf, n, got); }
  int ReadAt(uint64_t offset, void* buf, size_t n, size_t* got) override {
    return f_->ReadAt(offset, buf, n, got);
  }
  int Write(const void* data, size_t n) override {
    // Sequential writes here only ever fill new files.
    size_t allowed = n;
    const int err = fs_->Take(~uint64_t{0}, n, 0, &allowed);
    const int w = allowed ? f_->Write(data, allowed) : 0;
    // A nonzero result from the wrapped write is passed on; otherwise the caller gets Take's
    // error, which is 0 when the whole write was allowed.
    return w ? w : err;
  }
  // The file's current length decides whether this write only overwrites bytes the file already
  // has; if Stat fails the length counts as 0, so the write is treated as new data.
  int WriteAt(uint64_t offset, const void* data, size_t n) override {
    platform::FileStat st;
    const uint64_t size = f_->Stat(&st) == 0 ? static_cast<uint64_t>(st.size) : 0;
    size_t allowed = n;
    const int err = fs_->Take(offset, n, size, &allowed);
    const int w = allowed ? f_->WriteAt(offset, data, allowed) : 0;
    return w ? w : err;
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
  int Unlock(uint64_t offset, uint64_t length) override { return f_->Unlock(offset, length); }
  int Close() override { return f_->Close(); }

 private:
  SectorFaultFileSystem* fs_;
  std::unique_ptr<platform::File> f_;
};

// Every request counts toward written_ at its full length, even when the fault cuts it short or
// blocks it.
int SectorFaultFileSystem::Take(uint64_t offset, size_t n, uint64_t size, size_t* allowed) {
  written_ += n;
  *allowed = n;
  if (!active_) return 0;
  // Within the budget, the whole write goes through and the budget shrinks by its length.
  if (n <= left_) {
    left_ -= n;
    return 0;
  }
  // Example with a 2048-byte file: 10 bytes at 1030 lie in sector 2 (1030/512 = 1039/512 = 2), so
  // nothing is written; 10 bytes at 1020 span sectors 1 and 2, so only the remaining budget is
  // written.
  const bool in_place = n > 0 && offset + n <= size && offset / kSector == (offset + n - 1) / kSector;
  *allowed = in_place ? 0 : left_;
  // The budget stays at 0 afterwards, so every later nonempty write while active writes nothing
  // and gets errno_.
  left_ = 0;
  return errno_;
}

int SectorFaultFileSystem::Open(const std::string& path, platform::OpenMode mode,
                                std::unique_ptr<platform::File>* out, platform::Links links) {
  std::unique_ptr<platform::File> f;
  const int err = base_.Open(path, mode, &f, links);
  // Only files that opened without error are wrapped, so their writes draw on this object's
  // budget; on error *out is left as it was.
  if (!err) *out = std::make_unique<FaultFile>(this, std::move(f));
  return err;
}

int SectorFaultFileSystem::CreateTemp(const std::string& dir,
                                      std::unique_ptr<platform::File>* out, std::string* path) {
  std::unique_ptr<platform::File> f;
  const int err = base_.CreateTemp(dir, &f, path);
  if (!err) *out = std::make_unique<FaultFile>(this, std::move(f));
  return err;
}
