// Molvex: netmail tracker and router for FidoNet-technology networks.
// Test helper: the host's file system with faults on demand, so that what
// a full disk, a file held by another program or a crash mid-write leaves
// behind is seen on a real disk.
#ifndef MOLVEX_TESTS_SUPPORT_FAULTY_FILE_SYSTEM_H_
#define MOLVEX_TESTS_SUPPORT_FAULTY_FILE_SYSTEM_H_

#include <cstddef>
#include <memory>
#include <string>

#include "platform/file_system.h"
#include "support/forwarding_file_system.h"

class FaultyFileSystem : public ForwardingFileSystem {
 public:
  explicit FaultyFileSystem(platform::FileSystem& base = platform::HostFileSystem())
      : ForwardingFileSystem(base) {}

  /// Writes fail with `err` once `bytes` bytes were written in all; 0 turns
  /// the fault off.
  void FailWritesAfter(size_t bytes, int err) {
    fail_active_ = bytes != 0;
    fail_left_ = bytes;
    fail_errno_ = err;
  }
  /// The process dies (SIGKILL) once `bytes` bytes were written in all, as
  /// a power cut would stop it; 0 turns it off.
  void KillAfter(size_t bytes) {
    kill_active_ = bytes != 0;
    kill_left_ = bytes;
  }
  /// Opening a file whose last path component is `name` fails with `err`;
  /// an empty name turns it off.
  void FailOpen(const std::string& name, int err) {
    open_name_ = name;
    open_errno_ = err;
  }

  int Open(const std::string& path, platform::OpenMode mode,
           std::unique_ptr<platform::File>* out,
           platform::Links links = platform::Links::kFollow) override;
  int CreateTemp(const std::string& dir, std::unique_ptr<platform::File>* out,
                 std::string* path) override;

  /// What becomes of a write of `n` bytes: how many go out, then the error
  /// it answers, or the death of the process.
  struct Outcome {
    size_t allowed;
    int err;
    bool kill;
  };
  Outcome Take(size_t n);

 private:
  bool fail_active_ = false;
  size_t fail_left_ = 0;
  int fail_errno_ = 0;
  bool kill_active_ = false;
  size_t kill_left_ = 0;
  std::string open_name_;
  int open_errno_ = 0;
};

#endif  // MOLVEX_TESTS_SUPPORT_FAULTY_FILE_SYSTEM_H_
