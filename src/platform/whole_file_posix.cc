// Molvex: netmail tracker and router for FidoNet-technology networks.
// The unnamed file is Linux's O_TMPFILE, given its name by linkat through
// /proc/self/fd, which unlike a link by descriptor needs no privilege.
#include "platform/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>

#include "platform/file_ops.h"

namespace platform {
namespace {

// The host cannot make or name an unnamed file here: the temporary file
// serves instead.
constexpr int kNotHere = -1;

int WriteAll(int fd, const char* p, size_t n) {
  while (n > 0) {
    const ssize_t w = write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    p += w;
    n -= static_cast<size_t>(w);
  }
  return 0;
}

void Describe(const struct stat& s, FileStat* st) {
  *st = FileStat();
  st->is_dir = S_ISDIR(s.st_mode);
  st->is_regular = S_ISREG(s.st_mode);
  st->mode = s.st_mode;
  st->size = s.st_size;
  st->mtime = s.st_mtime;
  st->atime = s.st_atime;
  st->dev = static_cast<uint64_t>(s.st_dev);
  st->ino = static_cast<uint64_t>(s.st_ino);
}

int ViaUnnamed(const std::string& path, std::string_view data, FileStat* made) {
  std::string dir = DirectoryOf(path);
  if (dir.empty()) dir = ".";
  const int fd = open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
  if (fd < 0) {
    // A file system without unnamed files answers EOPNOTSUPP; a kernel
    // that does not know them, EISDIR or EINVAL.
    const int err = errno;
    return err == EOPNOTSUPP || err == EISDIR || err == EINVAL ? kNotHere : err;
  }
  int err = WriteAll(fd, data.data(), data.size());
  if (!err && fsync(fd) != 0) err = errno;
  struct stat s;
  if (!err && made) {
    if (fstat(fd, &s) == 0)
      Describe(s, made);
    else
      err = errno;
  }
  if (!err) {
    char self[48];
    snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
    if (linkat(AT_FDCWD, self, AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) != 0) {
      err = errno;
      // No /proc to name it through (the directory itself was there a
      // moment ago): the temporary file tells the real story.
      if (err == ENOENT) err = kNotHere;
    }
  }
  close(fd);
  return err;
}

int ViaTemporary(FileSystem& fs, const std::string& path, std::string_view data,
                 FileStat* made) {
  std::unique_ptr<File> f;
  std::string tmp;
  int err = fs.CreateTemp(DirectoryOf(path), &f, &tmp);
  if (err) return err;
  err = f->Write(data.data(), data.size());
  if (!err) err = f->Sync();
  if (!err && made) err = f->Stat(made);
  // Renamed while still open: its lock keeps a cleaner of leftovers away
  // until it has its name.
  if (!err) err = fs.RenameNoReplace(tmp, path);
  if (err) fs.Remove(tmp);
  f->Close();
  return err;
}

}  // namespace

int CreateWholeFile(FileSystem& fs, const std::string& path, std::string_view data,
                    FileStat* made) {
  if (&fs == &HostFileSystem() && path.find('\\') == std::string::npos) {
    const int err = ViaUnnamed(path, data, made);
    if (err != kNotHere) return err;
  }
  return ViaTemporary(fs, path, data, made);
}

}  // namespace platform
