// Molvex: netmail tracker and router for FidoNet-technology networks.
// POSIX paths, errors and stdio files; the host-file forwarders.
#include "platform/files.h"

#include <limits.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "platform/file_ops.h"

namespace platform {

// Only separators change: "C:\mail\in" becomes "C:/mail/in" and keeps its drive letter. A null
// path gives "".
std::string NativePath(const char* path) {
  std::string s = path ? path : "";
  for (char& c : s)
    if (c == '\\') c = '/';
  return s;
}

bool IsAbsolutePath(const char* path) {
  if (!path || !*path) return false;
  if (IsSeparator(path[0])) return true;
  // A drive letter counts only when the colon is the second character: "C:x" is absolute, "ab:c"
  // is not. path[1] exists because the string is not empty.
  return strchr(path, ':') != nullptr && path[1] == ':';
}

int LastErrno() { return errno; }

std::string ErrnoText(int err) { return "Errno: " + std::to_string(err); }

std::string SystemErrorText(int err) {
  char buf[256];
  // The GNU strerror_r may answer with a static text instead of filling buf.
  auto pick = [&](auto r) -> const char* {
    if constexpr (std::is_same_v<decltype(r), char*>)
      return r;
    else
      return r == 0 ? buf : nullptr;
  };
  // The XSI form returns 0 and fills buf. Any failure falls back to the same text ErrnoText gives.
  const char* text = pick(strerror_r(err, buf, sizeof buf));
  return text ? text : "Errno: " + std::to_string(err);
}

FILE* OpenFile(const char* path, const char* mode) {
  char m[8];
  size_t j = 0;
  // At most 7 mode characters are kept, which leaves room for the terminator: "rt" becomes "r" and
  // "w+t" becomes "w+".
  for (size_t i = 0; mode[i] && j + 1 < sizeof m; ++i)
    if (mode[i] != 't') m[j++] = mode[i];
  m[j] = '\0';
  return fopen(NativePath(path).c_str(), m);
}

// Calls unlink directly without NativePath, so nothing allocates.
void RemoveFileNow(const char* path) { unlink(path); }

std::string CurrentDirectory() {
  char buf[PATH_MAX];
  // getcwd returns null when the directory does not fit in PATH_MAX, which gives "".
  return getcwd(buf, sizeof buf) ? std::string(buf) : std::string();
}

std::string FullPath(const std::string& path) {
  std::string p = NativePath(path);
  if (!p.empty() && p[0] == '/') return p;
  while (p.rfind("./", 0) == 0) p.erase(0, 2);
  // Leading "./" pieces are dropped one after another ("././a" gives "a"), and ".." stays as
  // written. With no known working directory the relative path comes back as it is. A cwd of "/"
  // avoids a doubled slash.
  const std::string cwd = CurrentDirectory();
  if (cwd.empty()) return p;
  if (p.empty() || p == ".") return cwd;
  return cwd == "/" ? "/" + p : cwd + "/" + p;
}

int MakeScratchDirectory(std::string* path) {
  const char* tmp = getenv("TMPDIR");
  // TMPDIR is used only when it is absolute. mkdtemp replaces the XXXXXX in place and creates the
  // directory for the owner only. *path is left untouched on failure.
  std::string pattern = (tmp && *tmp == '/') ? tmp : "/tmp";
  pattern += "/molvex-XXXXXX";
  if (!mkdtemp(pattern.data())) return errno;
  *path = pattern;
  return 0;
}

void RemoveScratchDirectory(const std::string& path) {
  // Only entries directly inside are unlinked and no error is reported. rmdir leaves the directory
  // in place if anything remains.
  if (path.empty()) return;
  std::vector<std::string> names;
  ListDirectory(HostFileSystem(), path, &names);
  for (const std::string& name : names) unlink((path + "/" + name).c_str());
  rmdir(path.c_str());
}

}  // namespace platform
