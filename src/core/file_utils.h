// Molvex: netmail tracker and router for FidoNet-technology networks.
// Memory checks, paths, files and the local time zone. Paths accept both
// "\" and "/" as separators; paths built here use "/".
#ifndef MOLVEX_CORE_FILE_UTILS_H_
#define MOLVEX_CORE_FILE_UTILS_H_

#include <cstdio>
#include <string>

#include "platform/file_system.h"

/// True when the path names an existing directory; reasons at level 105.
bool DirExists(const char* path, platform::FileSystem& fs);
/// Every character a decimal digit; the empty string yields true.
bool IsDigits(const char* s);
bool IsHexDigits(const char* s);
/// Copies src over dst through a temporary file beside dst, so a failed copy
/// never leaves a partial dst. Destination first. 0, or the system's error;
/// 0 at once when both name the same file.
int FileCopy(const char* dst, const char* src, platform::FileSystem& fs);
/// FileCopy, then deletes the source: 0 when both were done, else the error
/// of the step that failed (after a failed copy the source stays). When
/// both name the same file nothing happens and the answer is 0.
int FileMove(const char* dst, const char* src, platform::FileSystem& fs);
/// Creates every missing directory on the way, then the file, empty (an
/// existing one is emptied). 0 or the system's error.
int CreateEmptyWithPath(platform::FileSystem& fs, const char* path);
/// Runs the command line through the command interpreter; its exit status.
int RunCommand(const char* command);
/// The directory part with its separator (or "C:"); false and empty when
/// the path has none.
bool DirPart(const char* path, std::string* out);
/// The file-name part; false and empty when the path is empty or ends in a
/// separator.
bool NamePart(const char* path, std::string* out);
/// Local time's offset from UTC in whole hours (local minus UTC).
int UtcOffsetHours();
/// The path without one trailing separator; a lone separator stays.
std::string StripSlash(const char* path);
/// The path with a "/" appended unless it already ends in a separator.
std::string WithSlash(const char* path);

#endif  // MOLVEX_CORE_FILE_UTILS_H_
