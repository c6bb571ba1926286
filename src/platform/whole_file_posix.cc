// Molvex: netmail tracker and router for FidoNet-technology networks.
// The unnamed file is Linux's O_TMPFILE, given its name by linkat through
// /proc/self/fd, which unlike a link by descriptor needs no privilege.
#include "platform/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/file_ops.h"
#include "platform/files.h"
#include "platform/posix_file.h"

namespace platform {
namespace {

// The host cannot make or name an unnamed file here: the temporary file
// serves instead.
constexpr int kNotHere = -1;

int ViaUnnamed(const std::string& path, std::string_view data, FileStat* made) {
  const std::string native = NativePath(path);
  std::string dir = DirectoryOf(native);
  if (dir.empty()) dir = ".";
  const int fd = open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
  if (fd < 0) {
    // A file system without unnamed files answers EOPNOTSUPP; a kernel
    // that does not know them, EISDIR or EINVAL.
    const int err = errno;
    return err == EOPNOTSUPP || err == EISDIR || err == EINVAL ? kNotHere : err;
  }
  PosixFile f(fd);
  int err = f.Write(data.data(), data.size());
  if (!err) err = f.Sync();
  if (!err && made) err = f.Stat(made);
  if (!err) {
    char self[48];
    snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
    if (linkat(AT_FDCWD, self, AT_FDCWD, native.c_str(), AT_SYMLINK_FOLLOW) != 0) {
      err = errno;
      // No /proc to name it through (the directory itself was there a
      // moment ago): the temporary file tells the real story.
      if (err == ENOENT) err = kNotHere;
    }
  }
  return err;
}

}  // namespace

int CreateWholeFile(FileSystem& fs, const std::string& path, std::string_view data,
                    FileStat* made) {
  if (&fs == &HostFileSystem()) {
    const int err = ViaUnnamed(path, data, made);
    if (err != kNotHere) return err;
  }
  return WriteViaTemporary(fs, path, data, false, made);
}

}  // namespace platform
