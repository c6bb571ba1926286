// Molvex: netmail tracker and router for FidoNet-technology networks.
// Paths and system errors of the host, and the host's files for the code
// that needs no seam (the log, the crash report). Every path accepts both
// "\" and "/" and is handed to the host through NativePath.
#ifndef MOLVEX_PLATFORM_FILES_H_
#define MOLVEX_PLATFORM_FILES_H_

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace platform {

/// The path as the host wants it: every "\" becomes "/".
std::string NativePath(const char* path);
inline std::string NativePath(const std::string& path) {
  return NativePath(path.c_str());
}
inline bool IsSeparator(char c) { return c == '/' || c == '\\'; }
/// Starts with a separator or carries a drive colon ("C:").
bool IsAbsolutePath(const char* path);

/// The error number of the last failed host call.
int LastErrno();
/// "Errno: N", the form in which log lines carry a system error.
std::string ErrnoText(int err);
/// The system's own words for the error ("No space left on device").
std::string SystemErrorText(int err);

/// fopen on the native path; "t" in the mode is ignored (no text mode here).
FILE* OpenFile(const char* path, const char* mode);

/// Removes the file with one system call and nothing else: safe in a
/// signal handler. The path must use "/" separators.
void RemoveFileNow(const char* path);
/// The process's working directory ("" when it cannot be learnt).
std::string CurrentDirectory();
/// The native path, made absolute against the working directory.
std::string FullPath(const std::string& path);
/// A new private directory under $TMPDIR (or /tmp) for files a run must
/// not leave anywhere else; its path to *path. 0 or errno.
int MakeScratchDirectory(std::string* path);
/// Removes the files directly in the directory, then the directory.
void RemoveScratchDirectory(const std::string& path);
}  // namespace platform

#endif  // MOLVEX_PLATFORM_FILES_H_
