// Molvex: netmail tracker and router for FidoNet-technology networks.
// A new file that appears under its name with its whole content or not at
// all. Where the host allows it the content goes into an unnamed file in
// the target's directory, linked under the name once synced: no temporary
// name to make, lock, rename or clean up after a crash.
#ifndef MOLVEX_PLATFORM_WHOLE_FILE_H_
#define MOLVEX_PLATFORM_WHOLE_FILE_H_

#include <string>
#include <string_view>

#include "platform/file_system.h"

namespace platform {

/// Creates `path` holding `data`, synced, only when no file has that name
/// (EEXIST then, and nothing is written under it). The directory is not
/// synced: the caller does that before it relies on the name. *made, when
/// given, describes the new file. On the host's file system the data goes
/// into an unnamed file that is then linked under the name; on any other,
/// or where the host cannot make one, into a temporary file renamed
/// without replacing. 0 or errno; nothing is left behind on failure.
int CreateWholeFile(FileSystem& fs, const std::string& path, std::string_view data,
                    FileStat* made);

}  // namespace platform

#endif  // MOLVEX_PLATFORM_WHOLE_FILE_H_
