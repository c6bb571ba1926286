// Molvex: netmail tracker and router for FidoNet-technology networks.
// The file-system seam: the only code that calls the host's file and
// directory functions. Every path accepts both "\" and "/" and is handed to
// the host through NativePath. Failures come back as errno values.
#ifndef MOLVEX_PLATFORM_FILES_H_
#define MOLVEX_PLATFORM_FILES_H_

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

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

struct FileStat {
  bool is_dir = false;
  bool is_regular = false;
  uint32_t mode = 0;
  int64_t size = 0;
  int64_t mtime = 0;
  int64_t atime = 0;
  /// Device and inode: two paths with the same pair name the same file.
  uint64_t dev = 0;
  uint64_t ino = 0;
};

/// 0 on success, else the errno of the failed call.
int StatPath(const char* path, FileStat* st);
bool PathExists(const char* path);
bool CanRead(const char* path);
bool CanWrite(const char* path);

/// fopen on the native path; "t" in the mode is ignored (no text mode here).
FILE* OpenFile(const char* path, const char* mode);
/// Creates one directory; 0 or errno (EEXIST included).
int MakeDirectory(const char* path);
/// Removes a file; 0 or errno.
int RemoveFile(const char* path);
int RemoveDirectory(const char* path);
/// Renames, replacing an existing target atomically; 0 or errno.
int RenamePath(const char* from, const char* to);
/// The names in a directory (without "." and ".."); 0 or errno.
int ListDirectory(const char* dir, std::vector<std::string>* names);
/// The name in `dir` equal to `name` ignoring ASCII case: the exact name
/// when it exists, else the first case-blind match; empty when none.
std::string FindCaseBlind(const char* dir, const char* name);
/// Calls `fn` with each name in a directory (without "." and ".."), as the
/// listing yields them, without collecting them first; 0 or the errno of
/// opening the directory.
int ForEachName(const char* dir, const std::function<void(const char*)>& fn);
/// Reads a whole file into *out, reusing its capacity: one open, one status
/// call and one read for a file that does not change meanwhile. 0 or errno;
/// *opened tells whether the open itself succeeded (EACCES and ENOENT come
/// from the open); a file larger than `max_size` is not read (EFBIG).
int ReadFileInto(const char* path, std::string* out, bool* opened,
                 size_t max_size);
/// Sets access and modification times (seconds); 0 or errno.
int SetFileTimes(const char* path, int64_t atime, int64_t mtime);
/// Creates the file only when it does not exist yet (O_EXCL); 0 or errno.
int CreateExclusive(const char* path, const std::string& content);
/// Reads a whole file; 0 or errno.
int ReadWholeFile(const char* path, std::string* out);
/// Writes the data to a temporary file in the target's directory, syncs it
/// and renames it over the target, so the target is either the old or the
/// new content, never a mix. 0 or errno; on failure nothing is left behind.
int WriteFileAtomic(const char* path, const void* data, size_t size);
/// Creates the file with the data only when no file of that name exists:
/// the data goes to a temporary file that is synced and then given the name
/// without replacing anything, so the name appears with its whole content or
/// not at all. 0, EEXIST when the name is taken, or errno.
int WriteFileExclusive(const char* path, const void* data, size_t size);
/// Renames without replacing an existing target (EEXIST then); 0 or errno.
int RenameNoReplace(const char* from, const char* to);
/// Copies src to dst the same crash-safe way (temporary file, then rename);
/// an existing dst is replaced. 0 or errno.
int CopyFileAtomic(const char* dst, const char* src);
/// Clears the process's file-creation mask (created files get full rights).
void ClearUmask();

/// Makes WriteFileAtomic and CopyFileAtomic fail with `err` after writing
/// `after_bytes` bytes (0 turns the fault off). Tests only.
void SetWriteFaultForTesting(size_t after_bytes, int err);
/// Makes ReadFileInto fail to open files of that name (last path component)
/// with `err`, as a file held by another program would; null turns it off.
/// Tests only: permissions cannot keep root out.
void SetOpenFaultForTesting(const char* name, int err);
/// Makes the same writes kill the process (SIGKILL) after `after_bytes`
/// bytes, as a power cut would stop it (0 turns it off). Tests only.
void SetWriteCrashForTesting(size_t after_bytes);

}  // namespace platform

#endif  // MOLVEX_PLATFORM_FILES_H_
