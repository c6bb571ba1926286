// Molvex: netmail tracker and router for FidoNet-technology networks.
// POSIX implementation of the file-system seam.
#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {

namespace {

size_t g_fault_after = 0;
int g_fault_errno = 0;
size_t g_crash_after = 0;
std::string g_open_fault_name;
int g_open_fault_errno = 0;

std::string DirOf(const std::string& native) {
  size_t slash = native.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return native.substr(0, slash);
}

// Writes all bytes, honouring the test fault; 0 or errno.
int WriteAll(int fd, const void* data, size_t size) {
  const char* p = static_cast<const char*>(data);
  size_t done = 0;
  while (done < size) {
    size_t chunk = size - done;
    if (g_crash_after) {
      if (done >= g_crash_after) kill(getpid(), SIGKILL);
      if (chunk > g_crash_after - done) chunk = g_crash_after - done;
    }
    if (g_fault_after) {
      if (done >= g_fault_after) return g_fault_errno;
      if (chunk > g_fault_after - done) chunk = g_fault_after - done;
    }
    ssize_t n = write(fd, p + done, chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    done += static_cast<size_t>(n);
  }
  return 0;
}

// Opens a fresh temporary file beside `native`; returns fd or -1 (errno set).
int OpenTempBeside(const std::string& native, std::string* tmp_name) {
  std::string dir = DirOf(native);
  std::string tmpl = dir + "/.molvex-tmp-XXXXXX";
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  int fd = mkstemp(buf.data());
  if (fd >= 0) *tmp_name = buf.data();
  return fd;
}

// Finishes a temporary file: sync, close, rename; removes it on failure.
int CommitTemp(int fd, const std::string& tmp, const std::string& native,
               int write_err, mode_t mode) {
  int err = write_err;
  if (!err && fchmod(fd, mode) != 0) err = errno;
  if (!err && fsync(fd) != 0) err = errno;
  if (close(fd) != 0 && !err) err = errno;
  if (!err && rename(tmp.c_str(), native.c_str()) != 0) err = errno;
  if (err) unlink(tmp.c_str());
  return err;
}

// Gives `tmp` the name `target` unless that name exists. The kernel does it
// in one step where the file system can; otherwise a hard link claims the
// name; on file systems with neither, a test just before the rename has to
// do (the window is as small as it gets there).
int ClaimName(const std::string& tmp, const std::string& target) {
  if (renameat2(AT_FDCWD, tmp.c_str(), AT_FDCWD, target.c_str(),
                RENAME_NOREPLACE) == 0)
    return 0;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return errno;
  if (link(tmp.c_str(), target.c_str()) == 0) {
    unlink(tmp.c_str());
    return 0;
  }
  if (errno != EPERM && errno != ENOTSUP && errno != EOPNOTSUPP &&
      errno != EMLINK)
    return errno;
  if (access(target.c_str(), F_OK) == 0) return EEXIST;
  return rename(tmp.c_str(), target.c_str()) == 0 ? 0 : errno;
}

mode_t CreationMode() {
  mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

}  // namespace

std::string NativePath(const char* path) {
  std::string s = path ? path : "";
  for (char& c : s)
    if (c == '\\') c = '/';
  return s;
}

bool IsAbsolutePath(const char* path) {
  if (!path || !*path) return false;
  if (IsSeparator(path[0])) return true;
  return strchr(path, ':') != nullptr && path[1] == ':';
}

int LastErrno() { return errno; }

std::string ErrnoText(int err) { return "Errno: " + std::to_string(err); }

int StatPath(const char* path, FileStat* st) {
  struct stat s;
  if (stat(NativePath(path).c_str(), &s) != 0) return errno;
  st->is_dir = S_ISDIR(s.st_mode);
  st->is_regular = S_ISREG(s.st_mode);
  st->mode = s.st_mode;
  st->size = s.st_size;
  st->mtime = s.st_mtime;
  st->atime = s.st_atime;
  st->dev = static_cast<uint64_t>(s.st_dev);
  st->ino = static_cast<uint64_t>(s.st_ino);
  return 0;
}

bool PathExists(const char* path) {
  return access(NativePath(path).c_str(), F_OK) == 0;
}
bool CanRead(const char* path) {
  return access(NativePath(path).c_str(), R_OK) == 0;
}
bool CanWrite(const char* path) {
  return access(NativePath(path).c_str(), W_OK) == 0;
}

FILE* OpenFile(const char* path, const char* mode) {
  char m[8];
  size_t j = 0;
  for (size_t i = 0; mode[i] && j + 1 < sizeof m; ++i)
    if (mode[i] != 't') m[j++] = mode[i];
  m[j] = '\0';
  return fopen(NativePath(path).c_str(), m);
}

int MakeDirectory(const char* path) {
  return mkdir(NativePath(path).c_str(), 0777) == 0 ? 0 : errno;
}

int RemoveFile(const char* path) {
  return unlink(NativePath(path).c_str()) == 0 ? 0 : errno;
}

int RemoveDirectory(const char* path) {
  return rmdir(NativePath(path).c_str()) == 0 ? 0 : errno;
}

int RenamePath(const char* from, const char* to) {
  return rename(NativePath(from).c_str(), NativePath(to).c_str()) == 0 ? 0
                                                                      : errno;
}

int ListDirectory(const char* dir, std::vector<std::string>* names) {
  std::string d = NativePath(dir);
  if (d.empty()) d = ".";
  DIR* h = opendir(d.c_str());
  if (!h) return errno;
  names->clear();
  while (struct dirent* e = readdir(h)) {
    if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0) continue;
    names->emplace_back(e->d_name);
  }
  closedir(h);
  return 0;
}

std::string FindCaseBlind(const char* dir, const char* name) {
  std::string d = NativePath(dir);
  if (d.empty()) d = ".";
  std::string exact = d + "/" + name;
  if (access(exact.c_str(), F_OK) == 0) return name;
  std::vector<std::string> names;
  if (ListDirectory(d.c_str(), &names) != 0) return "";
  for (const std::string& n : names)
    if (strcasecmp(n.c_str(), name) == 0) return n;
  return "";
}

int ForEachName(const char* dir, const std::function<void(const char*)>& fn) {
  std::string d = NativePath(dir);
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

int ReadFileInto(const char* path, std::string* out, bool* opened,
                 size_t max_size) {
  // The native name is built in a buffer kept between calls: this runs once
  // for every message of a scan.
  static std::string native;
  native.assign(path ? path : "");
  for (char& c : native)
    if (c == '\\') c = '/';
  *opened = false;
  out->clear();
  if (!g_open_fault_name.empty()) {
    size_t slash = native.rfind('/');
    if (native.compare(slash == std::string::npos ? 0 : slash + 1, std::string::npos,
                       g_open_fault_name) == 0)
      return g_open_fault_errno;
  }
  int fd = open(native.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  *opened = true;
  struct stat st;
  if (fstat(fd, &st) != 0) {
    int err = errno;
    close(fd);
    return err;
  }
  // The size taken once decides how much is read: one read for the whole
  // file, as a message that changes while it is read is damaged anyway.
  size_t want = st.st_size > 0 ? static_cast<size_t>(st.st_size) : 0;
  if (want > max_size) {
    close(fd);
    return EFBIG;
  }
  out->resize(want);
  size_t have = 0;
  int err = 0;
  while (have < want) {
    ssize_t n = read(fd, out->data() + have, want - have);
    if (n < 0) {
      if (errno == EINTR) continue;
      err = errno;
      break;
    }
    if (n == 0) break;
    have += static_cast<size_t>(n);
  }
  close(fd);
  out->resize(err ? 0 : have);
  return err;
}

int SetFileTimes(const char* path, int64_t atime, int64_t mtime) {
  struct timeval tv[2];
  tv[0].tv_sec = static_cast<time_t>(atime);
  tv[0].tv_usec = 0;
  tv[1].tv_sec = static_cast<time_t>(mtime);
  tv[1].tv_usec = 0;
  return utimes(NativePath(path).c_str(), tv) == 0 ? 0 : errno;
}

int CreateExclusive(const char* path, const std::string& content) {
  int fd = open(NativePath(path).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
  if (fd < 0) return errno;
  int err = WriteAll(fd, content.data(), content.size());
  if (close(fd) != 0 && !err) err = errno;
  return err;
}

int ReadWholeFile(const char* path, std::string* out) {
  int fd = open(NativePath(path).c_str(), O_RDONLY);
  if (fd < 0) return errno;
  out->clear();
  // Read straight into a buffer of the file's size; a file that grows
  // meanwhile is still read to its end.
  struct stat st;
  size_t want = 65536;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
    want = static_cast<size_t>(st.st_size) + 1;
  size_t have = 0;
  for (;;) {
    if (have == out->size()) out->resize(have + want);
    ssize_t n = read(fd, out->data() + have, out->size() - have);
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      close(fd);
      out->clear();
      return err;
    }
    if (n == 0) break;
    have += static_cast<size_t>(n);
    want = 65536;
  }
  out->resize(have);
  close(fd);
  return 0;
}

int WriteFileAtomic(const char* path, const void* data, size_t size) {
  std::string native = NativePath(path);
  std::string tmp;
  int fd = OpenTempBeside(native, &tmp);
  if (fd < 0) return errno;
  struct stat old;
  mode_t mode = stat(native.c_str(), &old) == 0 ? (old.st_mode & 07777)
                                                 : CreationMode();
  return CommitTemp(fd, tmp, native, WriteAll(fd, data, size), mode);
}

int WriteFileExclusive(const char* path, const void* data, size_t size) {
  std::string native = NativePath(path);
  if (access(native.c_str(), F_OK) == 0) return EEXIST;
  std::string tmp;
  int fd = OpenTempBeside(native, &tmp);
  if (fd < 0) return errno;
  int err = WriteAll(fd, data, size);
  if (!err && fchmod(fd, CreationMode()) != 0) err = errno;
  if (!err && fsync(fd) != 0) err = errno;
  if (close(fd) != 0 && !err) err = errno;
  if (!err) err = ClaimName(tmp, native);
  if (err) unlink(tmp.c_str());
  return err;
}

int RenameNoReplace(const char* from, const char* to) {
  return ClaimName(NativePath(from), NativePath(to));
}

int CopyFileAtomic(const char* dst, const char* src) {
  std::string native_src = NativePath(src);
  int in = open(native_src.c_str(), O_RDONLY);
  if (in < 0) return errno;
  struct stat st;
  if (fstat(in, &st) != 0) {
    int err = errno;
    close(in);
    return err;
  }
  std::string native = NativePath(dst);
  std::string tmp;
  int fd = OpenTempBeside(native, &tmp);
  if (fd < 0) {
    int err = errno;
    close(in);
    return err;
  }
  int err = 0;
  char buf[65536];
  size_t total = 0;
  for (;;) {
    ssize_t n = read(in, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      err = errno;
      break;
    }
    if (n == 0) break;
    size_t chunk = static_cast<size_t>(n);
    if (g_fault_after) {
      // Honour the fault across chunks.
      if (total + chunk > g_fault_after) {
        err = WriteAll(fd, buf, g_fault_after - total);
        if (!err) err = g_fault_errno;
        break;
      }
    }
    size_t saved = g_fault_after;
    g_fault_after = 0;
    err = WriteAll(fd, buf, chunk);
    g_fault_after = saved;
    if (err) break;
    total += chunk;
  }
  close(in);
  return CommitTemp(fd, tmp, native, err, st.st_mode & 07777);
}

void ClearUmask() { umask(0); }

void SetWriteFaultForTesting(size_t after_bytes, int err) {
  g_fault_after = after_bytes;
  g_fault_errno = err;
}

void SetWriteCrashForTesting(size_t after_bytes) { g_crash_after = after_bytes; }

void SetOpenFaultForTesting(const char* name, int err) {
  g_open_fault_name = name ? name : "";
  g_open_fault_errno = err;
}

}  // namespace platform
