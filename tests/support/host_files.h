// Molvex: netmail tracker and router for FidoNet-technology networks.
// The host's files by path, for the set-up and checks of tests: the
// program itself is always handed a FileSystem.
#ifndef MOLVEX_TESTS_SUPPORT_HOST_FILES_H_
#define MOLVEX_TESTS_SUPPORT_HOST_FILES_H_

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/file_ops.h"
#include "platform/file_system.h"

namespace platform {

// Every helper below works on the host file system itself. Wrappers a test builds, such as fault
// or journal file systems, never see these calls.
inline FileSystem& Host() { return HostFileSystem(); }
// A null pointer becomes an empty string, because building a std::string from a null pointer is
// undefined behaviour.
inline std::string S(const char* p) { return p ? p : ""; }

inline int StatPath(const char* path, FileStat* st) { return Host().Stat(S(path), st); }
// With neither read nor write requested, Access asks only whether the path exists. These three
// checks return a bool and drop the error code, while the other helpers return it (0 means
// success).
inline bool PathExists(const char* path) { return Host().Access(S(path), false, false) == 0; }
inline bool CanRead(const char* path) { return Host().Access(S(path), true, false) == 0; }
inline bool CanWrite(const char* path) { return Host().Access(S(path), false, true) == 0; }
inline int MakeDirectory(const char* path) { return Host().MakeDirectory(S(path)); }
inline int RemoveFile(const char* path) { return Host().Remove(S(path)); }
inline int RemoveDirectory(const char* path) { return Host().RemoveDirectory(S(path)); }
inline int RenamePath(const char* from, const char* to) { return Host().Rename(S(from), S(to)); }
// This calls the FileSystem& overload of the same name in platform, which overload resolution
// picks by the first argument. It does not recurse into itself, and the same holds for the similar
// wrappers below.
inline int ListDirectory(const char* dir, std::vector<std::string>* names) {
  return ListDirectory(Host(), S(dir), names);
}
inline std::string FindCaseBlind(const char* dir, const char* name) {
  return FindCaseBlind(Host(), S(dir), S(name));
}
inline int ForEachName(const char* dir, const std::function<void(const char*)>& fn) {
  return Host().ForEachName(S(dir), fn);
}
// The outputs, whether the file was opened and the size cap, are passed through untouched to the
// FileSystem& version.
inline int ReadFileInto(const char* path, std::string* out, bool* opened, size_t max_size) {
  return ReadFileInto(Host(), S(path), out, opened, max_size);
}
inline int SetFileTimes(const char* path, int64_t atime, int64_t mtime) {
  return Host().SetTimes(S(path), atime, mtime);
}
inline int CreateExclusive(const char* path, const std::string& content) {
  return CreateExclusive(Host(), S(path), content);
}
inline int ReadWholeFile(const char* path, std::string* out) {
  return ReadWholeFile(Host(), S(path), out);
}
inline int WriteFileAtomic(const char* path, const void* data, size_t size) {
  return WriteFileAtomic(Host(), S(path), data, size);
}
inline int WriteFileExclusive(const char* path, const void* data, size_t size) {
  return WriteFileExclusive(Host(), S(path), data, size);
}
inline int RenameNoReplace(const char* from, const char* to) {
  return Host().RenameNoReplace(S(from), S(to));
}
inline int CopyFileAtomic(const char* dst, const char* src) {
  return CopyFileAtomic(Host(), S(dst), S(src));
}

}  // namespace platform

#endif  // MOLVEX_TESTS_SUPPORT_HOST_FILES_H_
