// Molvex: netmail tracker and router for FidoNet-technology networks.
// Whole-file operations built on the FileSystem interface: reading a file
// whole, and the crash-safe writes (a temporary file in the same
// directory, synced, then given its name), so that a crash or a full disk
// never leaves a file half-written. Failures come back as errno values.
#ifndef MOLVEX_PLATFORM_FILE_OPS_H_
#define MOLVEX_PLATFORM_FILE_OPS_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"

namespace platform {

/// The directory part of a path as the file system takes it: "" for the
/// working directory, "/" for the root.
std::string DirectoryOf(const std::string& path);

bool PathExists(FileSystem& fs, const std::string& path);
/// Creates the directory and every missing one above it; 0 when it exists
/// afterwards, else the errno of the first level that could not be made.
int MakeDirectories(FileSystem& fs, const std::string& dir);
/// The names in a directory ("." and ".." left out); 0 or errno.
int ListDirectory(FileSystem& fs, const std::string& dir,
                  std::vector<std::string>* names);
/// The name in `dir` equal to `name` ignoring ASCII case: the exact name
/// when it exists, else the first case-blind match; empty when none.
std::string FindCaseBlind(FileSystem& fs, const std::string& dir,
                          const std::string& name);

/// Reads a whole regular file into *out, reusing its capacity: one open,
/// one status call and one read for a file that does not change meanwhile.
/// 0 or errno; *opened tells whether the open itself succeeded (EACCES and
/// ENOENT come from the open, so does EISDIR/ENODEV for a file that is not
/// a regular one); a file larger than `max_size` is not read (EFBIG).
int ReadFileInto(FileSystem& fs, const std::string& path, std::string* out,
                 bool* opened, size_t max_size, Links links = Links::kFollow);
/// Reads a whole regular file; 0 or errno.
int ReadWholeFile(FileSystem& fs, const std::string& path, std::string* out);

/// Writes the data to a temporary file in the target's directory, syncs it
/// and renames it over the target, so the target is either the old or the
/// new content, never a mix. An existing target keeps its permissions.
/// 0 or errno; on failure nothing is left behind.
int WriteFileAtomic(FileSystem& fs, const std::string& path, const void* data,
                    size_t size);
/// Creates the file with the data only when no file of that name exists:
/// the data goes to a synced temporary file that is then given the name
/// without replacing anything, so the name appears with its whole content
/// or not at all. 0, EEXIST when the name is taken, or errno.
int WriteFileExclusive(FileSystem& fs, const std::string& path,
                       const void* data, size_t size);
/// The data to a synced temporary file in the target's directory, renamed
/// to `path`: over an existing file with `replace`, else only while the
/// name is free (EEXIST). The directory is not synced. *made, when given,
/// describes the file written. 0 or errno; nothing is left behind on
/// failure.
int WriteViaTemporary(FileSystem& fs, const std::string& path, std::string_view data,
                      bool replace, FileStat* made);
/// Copies src over dst the same crash-safe way; dst gets src's
/// permissions. 0 or errno.
int CopyFileAtomic(FileSystem& fs, const std::string& dst, const std::string& src);
/// Creates the file with `content` only when it does not exist yet
/// (EEXIST then); not through a temporary file, so that two processes
/// racing for the name learn at once which one won. 0 or errno.
int CreateExclusive(FileSystem& fs, const std::string& path,
                    const std::string& content);

/// The names every temporary file of ours begins with.
inline constexpr char kTempPrefix[] = ".molvex-tmp-";

/// Removes the temporary files of ours in `dir` that no writer holds: the
/// leftovers of a run that was killed or lost its power while writing.
/// Their paths go to *removed; 0, or the error of listing the directory.
int RemoveLeftoverTemps(FileSystem& fs, const std::string& dir,
                        std::vector<std::string>* removed);
/// Removes `path`, a temporary file of ours, when no writer holds it; true
/// when it went. For a caller that lists the directory anyway.
bool RemoveIfLeftoverTemp(FileSystem& fs, const std::string& path);

}  // namespace platform

#endif  // MOLVEX_PLATFORM_FILE_OPS_H_
