// Molvex: netmail tracker and router for FidoNet-technology networks.
// A File over a POSIX descriptor, and the host's status as a FileStat:
// shared by the host file system and the writers that open a descriptor
// of their own (an unnamed file).
#ifndef MOLVEX_PLATFORM_POSIX_FILE_H_
#define MOLVEX_PLATFORM_POSIX_FILE_H_

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/file_system.h"

namespace platform {

/// 0 for a call that answered 0, the call's errno otherwise.
inline int ErrnoOr(int r) { return r == 0 ? 0 : errno; }

void FillStat(const struct stat& s, FileStat* st);
/// Counts one sync for HostSyncCount.
void CountSync();

class PosixFile : public File {
 public:
  explicit PosixFile(int fd) : fd_(fd) {}
  /// A file whose status was taken as it was opened: the first Stat answers
  /// from it, which saves a system call on every message a scan reads.
  PosixFile(int fd, const struct stat& opened) : fd_(fd), opened_(opened), fresh_(true) {}
  ~PosixFile() override {
    if (fd_ >= 0) close(fd_);
  }

  int Read(void* buf, size_t n, size_t* got) override {
    *got = 0;
    char* p = static_cast<char*>(buf);
    while (*got < n) {
      ssize_t r = read(fd_, p + *got, n - *got);
      if (r < 0) {
        if (errno == EINTR) continue;
        return errno;
      }
      if (r == 0) break;
      *got += static_cast<size_t>(r);
    }
    return 0;
  }
  int ReadAt(uint64_t offset, void* buf, size_t n, size_t* got) override {
    *got = 0;
    char* p = static_cast<char*>(buf);
    while (*got < n) {
      ssize_t r = pread(fd_, p + *got, n - *got, static_cast<off_t>(offset + *got));
      if (r < 0) {
        if (errno == EINTR) continue;
        return errno;
      }
      if (r == 0) break;
      *got += static_cast<size_t>(r);
    }
    return 0;
  }
  int Write(const void* data, size_t n) override {
    fresh_ = false;
    const char* p = static_cast<const char*>(data);
    size_t done = 0;
    while (done < n) {
      ssize_t r = write(fd_, p + done, n - done);
      if (r < 0) {
        if (errno == EINTR) continue;
        return errno;
      }
      done += static_cast<size_t>(r);
    }
    return 0;
  }
  int WriteAt(uint64_t offset, const void* data, size_t n) override {
    fresh_ = false;
    const char* p = static_cast<const char*>(data);
    size_t done = 0;
    while (done < n) {
      ssize_t r = pwrite(fd_, p + done, n - done, static_cast<off_t>(offset + done));
      if (r < 0) {
        if (errno == EINTR) continue;
        return errno;
      }
      done += static_cast<size_t>(r);
    }
    return 0;
  }
  int Seek(uint64_t offset) override {
    return lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0 ? errno : 0;
  }
  int Stat(FileStat* st) override {
    if (fresh_) {
      fresh_ = false;
      FillStat(opened_, st);
      return 0;
    }
    struct stat s;
    if (fstat(fd_, &s) != 0) return errno;
    FillStat(s, st);
    return 0;
  }
  int Truncate(uint64_t size) override {
    fresh_ = false;
    return ErrnoOr(ftruncate(fd_, static_cast<off_t>(size)));
  }
  int SetMode(uint32_t mode) override {
    fresh_ = false;
    return ErrnoOr(fchmod(fd_, static_cast<mode_t>(mode)));
  }
  int Sync() override {
    CountSync();
    return ErrnoOr(fsync(fd_));
  }
  int Lock(uint64_t offset, uint64_t length) override {
    return SetLock(F_WRLCK, offset, length);
  }
  int Unlock(uint64_t offset, uint64_t length) override {
    return SetLock(F_UNLCK, offset, length);
  }
  // One call that takes nothing, so a scan asking before every message
  // never makes another program's lock attempt fail.
  int ProbeLock(uint64_t offset, uint64_t length) override {
    struct flock fl = Range(F_WRLCK, offset, length);
#ifdef F_OFD_GETLK
    if (fcntl(fd_, F_OFD_GETLK, &fl) != 0) return errno;
#else
    if (fcntl(fd_, F_GETLK, &fl) != 0) return errno;
#endif
    return fl.l_type == F_UNLCK ? 0 : EAGAIN;
  }
  // Whole-file locks are apart from record locks here: each kind is asked.
  // A shared one is taken for the moment of the question, which only an
  // exclusive holder refuses; it is given back at once.
  int ProbeAnyLock() override {
    if (int err = ProbeLock(0, 0)) return err;
    if (flock(fd_, LOCK_SH | LOCK_NB) != 0)
      return errno == EWOULDBLOCK || errno == EAGAIN ? EAGAIN : errno;
    flock(fd_, LOCK_UN);
    return 0;
  }
  int Close() override {
    if (fd_ < 0) return EBADF;
    int r = close(fd_);
    fd_ = -1;
    return ErrnoOr(r);
  }

 private:
  static struct flock Range(short type, uint64_t offset, uint64_t length) {
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = static_cast<off_t>(offset);
    fl.l_len = static_cast<off_t>(length);
    return fl;
  }
  int SetLock(short type, uint64_t offset, uint64_t length) {
    struct flock fl = Range(type, offset, length);
#ifdef F_OFD_SETLK
    // Locks of the open file, not of the process: a second open of the
    // same file in this process sees them too, and closing it does not
    // drop them (as it would a process's lock).
    if (fcntl(fd_, F_OFD_SETLK, &fl) == 0) return 0;
#else
    if (fcntl(fd_, F_SETLK, &fl) == 0) return 0;
#endif
    return errno == EACCES ? EAGAIN : errno;
  }

  int fd_;
  struct stat opened_ {};
  bool fresh_ = false;
};

}  // namespace platform

#endif  // MOLVEX_PLATFORM_POSIX_FILE_H_
