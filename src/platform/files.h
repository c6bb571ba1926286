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

// The host file system for callers that are not handed one.
int StatPath(const char* path, FileStat* st);
bool PathExists(const char* path);
bool CanRead(const char* path);
bool CanWrite(const char* path);
int MakeDirectory(const char* path);
int RemoveFile(const char* path);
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
int RemoveDirectory(const char* path);
int RenamePath(const char* from, const char* to);
int ListDirectory(const char* dir, std::vector<std::string>* names);
std::string FindCaseBlind(const char* dir, const char* name);
int ForEachName(const char* dir, const std::function<void(const char*)>& fn);
int ReadFileInto(const char* path, std::string* out, bool* opened,
                 size_t max_size);
int SetFileTimes(const char* path, int64_t atime, int64_t mtime);
int CreateExclusive(const char* path, const std::string& content);
int ReadWholeFile(const char* path, std::string* out);
int WriteFileAtomic(const char* path, const void* data, size_t size);
int WriteFileExclusive(const char* path, const void* data, size_t size);
int RenameNoReplace(const char* from, const char* to);
int CopyFileAtomic(const char* dst, const char* src);

}  // namespace platform

#endif  // MOLVEX_PLATFORM_FILES_H_
