// Molvex: netmail tracker and router for FidoNet-technology networks.
// The host's file system through POSIX calls.
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <vector>

#include "platform/file_system.h"
#include "platform/posix_file.h"

namespace platform {

namespace {

// The path as the host wants it. Most paths hold no "\", and then the
// caller's string serves as it is.
class Native {
 public:
  explicit Native(const std::string& path) : path_(path) {
    if (path.find('\\') != std::string::npos) {
      copy_ = path;
      for (char& c : copy_)
        if (c == '\\') c = '/';
      use_copy_ = true;
    }
  }
  const char* c_str() const { return use_copy_ ? copy_.c_str() : path_.c_str(); }
  const std::string& str() const { return use_copy_ ? copy_ : path_; }

 private:
  const std::string& path_;
  std::string copy_;
  bool use_copy_ = false;
};

class PosixFileSystem : public FileSystem {
 public:
  int Open(const std::string& path, OpenMode mode, std::unique_ptr<File>* out,
           Links links) override {
    int flags = O_CLOEXEC | O_NONBLOCK;
    switch (mode) {
      case OpenMode::kRead: flags |= O_RDONLY; break;
      case OpenMode::kReadWrite: flags |= O_RDWR; break;
      case OpenMode::kCreate: flags |= O_RDWR | O_CREAT; break;
      case OpenMode::kCreateExclusive: flags |= O_RDWR | O_CREAT | O_EXCL; break;
      case OpenMode::kTruncate: flags |= O_WRONLY | O_CREAT | O_TRUNC; break;
      case OpenMode::kAppend: flags |= O_WRONLY | O_CREAT | O_APPEND; break;
    }
    if (links == Links::kRefuse) flags |= O_NOFOLLOW;
    Native native(path);
    int fd = open(native.c_str(), flags, 0666);
    if (fd < 0) return errno;
    // A file this call created is a regular one: no need to ask.
    if (mode == OpenMode::kCreateExclusive) {
      *out = std::make_unique<PosixFile>(fd);
      return 0;
    }
    struct stat s;
    if (fstat(fd, &s) != 0) {
      int err = errno;
      close(fd);
      return err;
    }
    if (!S_ISREG(s.st_mode)) {
      close(fd);
      return S_ISDIR(s.st_mode) ? EISDIR : ENODEV;
    }
    // Non-blocking mattered only for the open itself (a FIFO must not stop
    // the run); it changes nothing for a regular file, so it stays.
    *out = std::make_unique<PosixFile>(fd, s);
    return 0;
  }

  // An exclusive create under a name made of the process id, a counter and
  // the time: the file gets the permissions any new file gets, without the
  // private mode mkstemp gives and the calls it takes to undo it. The file
  // is locked while it is written: an unlocked one is a leftover of a run
  // that died, which the next run may remove. A cleaner may catch a new
  // file before its lock; then the file is gone or held, and another name
  // is tried, as it is for a name a process with the same id left behind.
  int CreateTemp(const std::string& dir, std::unique_ptr<File>* out,
                 std::string* path) override {
    std::string d = Native(dir).str();
    if (d.empty()) d = ".";
    const std::string prefix = d + (d.back() == '/' ? "" : "/") + ".molvex-tmp-";
    static uint64_t counter = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
      char suffix[64];
      snprintf(suffix, sizeof suffix, "%d-%llx-%llx", static_cast<int>(getpid()),
               static_cast<unsigned long long>(++counter),
               static_cast<unsigned long long>(time(nullptr)));
      const std::string name = prefix + suffix;
      int fd = open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fd < 0) {
        if (errno == EEXIST) continue;
        return errno;
      }
      auto file = std::make_unique<PosixFile>(fd);
      struct stat mine, named;
      if (file->Lock(0, 0) != 0 || fstat(fd, &mine) != 0 ||
          stat(name.c_str(), &named) != 0 || mine.st_ino != named.st_ino ||
          mine.st_dev != named.st_dev)
        continue;
      *path = name;
      *out = std::move(file);
      return 0;
    }
    return EAGAIN;
  }

  int Stat(const std::string& path, FileStat* st) override {
    struct stat s;
    if (stat(Native(path).c_str(), &s) != 0) return errno;
    FillStat(s, st);
    return 0;
  }

  int LinkStat(const std::string& path, FileStat* st) override {
    struct stat s;
    if (lstat(Native(path).c_str(), &s) != 0) return errno;
    FillStat(s, st);
    return 0;
  }

  int Access(const std::string& path, bool read, bool write) override {
    int mode = (read ? R_OK : 0) | (write ? W_OK : 0);
    return ErrnoOr(access(Native(path).c_str(), mode ? mode : F_OK));
  }

  int Rename(const std::string& from, const std::string& to) override {
    return ErrnoOr(rename(Native(from).c_str(), Native(to).c_str()));
  }

  // The kernel does it in one step where the file system can; otherwise a
  // hard link claims the name; on file systems with neither, a test just
  // before the rename has to do.
  int RenameNoReplace(const std::string& from, const std::string& to) override {
    Native f(from), t(to);
    if (renameat2(AT_FDCWD, f.c_str(), AT_FDCWD, t.c_str(), RENAME_NOREPLACE) == 0)
      return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return errno;
    if (link(f.c_str(), t.c_str()) == 0) {
      unlink(f.c_str());
      return 0;
    }
    if (errno != EPERM && errno != ENOTSUP && errno != EOPNOTSUPP && errno != EMLINK)
      return errno;
    if (access(t.c_str(), F_OK) == 0) return EEXIST;
    return ErrnoOr(rename(f.c_str(), t.c_str()));
  }

  int Remove(const std::string& path) override {
    return ErrnoOr(unlink(Native(path).c_str()));
  }
  int MakeDirectory(const std::string& path) override {
    return ErrnoOr(mkdir(Native(path).c_str(), 0777));
  }
  int RemoveDirectory(const std::string& path) override {
    return ErrnoOr(rmdir(Native(path).c_str()));
  }

  int ForEachName(const std::string& dir,
                  const std::function<void(const char*)>& fn) override {
    std::string d = Native(dir).str();
    if (d.empty()) d = ".";
    DIR* h = opendir(d.c_str());
    if (!h) return errno;
    while (struct dirent* e = readdir(h)) {
      if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0) continue;
      fn(e->d_name);
    }
    closedir(h);
    return 0;
  }

  int SyncDirectory(const std::string& dir) override {
    std::string d = Native(dir).str();
    if (d.empty()) d = ".";
    int fd = open(d.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    CountSync();
    int err = ErrnoOr(fsync(fd));
    close(fd);
    return err;
  }

  bool NamesHostFiles() const override { return true; }
  int SetTimes(const std::string& path, int64_t atime, int64_t mtime) override {
    struct timeval tv[2];
    tv[0].tv_sec = static_cast<time_t>(atime);
    tv[0].tv_usec = 0;
    tv[1].tv_sec = static_cast<time_t>(mtime);
    tv[1].tv_usec = 0;
    return ErrnoOr(utimes(Native(path).c_str(), tv));
  }
};

}  // namespace

FileSystem& HostFileSystem() {
  // Never destroyed: the exit handlers and the crash handler still reach
  // files after static objects are gone.
  static PosixFileSystem* fs = new PosixFileSystem;
  return *fs;
}

}  // namespace platform
