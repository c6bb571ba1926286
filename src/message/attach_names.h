// Molvex: netmail tracker and router for FidoNet-technology networks.
// The files a file-attach message names in its subject: walking the names,
// resolving each against the file inbound, their sizes and whether they
// exist. Only reads the file system; the actions that delete, move or copy
// the files build on it.
#ifndef MOLVEX_MESSAGE_ATTACH_NAMES_H_
#define MOLVEX_MESSAGE_ATTACH_NAMES_H_

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/file_system.h"

struct Message;

/// AttachSize's answer when the sum cannot be formed.
constexpr uint32_t kAttachSizeUnknown = 0xFFFFFFFFu;

/// Where attached files are looked for.
struct AttachScope {
  platform::FileSystem* fs = &platform::HostFileSystem();
  /// The `FileInbound:` in force (the block's, else the global one), ending
  /// in a separator; empty when there is none.
  std::string_view fileInbound;
  /// `SkipHiddenFiles`.
  bool skipHiddenFiles = false;
};

/// The path of an attached file. For a `local` message (the sysop's own,
/// Loc attribute): a name with a directory or drive part ("\", "/" or ":")
/// as it is, a bare name inside the file inbound (the name itself when
/// there is none). For any other message only the name part counts, always
/// inside the file inbound, so that a subject from outside reaches no file
/// beyond it; an empty name part, "." or ".." gives "" (refused). Every
/// operation below treats a refused name as a missing file.
std::string AttachPath(const char* name, bool local, const AttachScope& scope);
/// AttachPath; when nothing exists there but its directory holds a name
/// that equals it without regard to case (a DOS name written in other
/// case by the sender or the mailer), that entry. "" when refused.
std::string FindAttachPath(const char* name, bool local, const AttachScope& scope);
/// Calls `fn` with each blank-separated word of the subject; false as soon
/// as `fn` answers false, and for an empty or all-blank subject.
bool ForEachAttach(const std::function<bool(const char* name)>& fn,
                   const Message& msg);
/// The file name of a subject word: after its last separator, else after
/// its last colon, else the whole word.
std::string AttachBaseName(const char* word);
/// Sum of the attached files' sizes in bytes (a missing file counts 0);
/// kAttachSizeUnknown when the subject names no file or a size cannot be
/// read (logged). A sum beyond 32 bits stays at 0xFFFFFFFE.
uint32_t AttachSize(const Message& msg, const AttachScope& scope);
/// True when the subject names at least one file and every one is an
/// existing regular file. With SkipHiddenFiles, a file whose name starts
/// with "." (hidden on this system) counts as missing.
bool AllAttachesExist(const Message& msg, const AttachScope& scope);

#endif  // MOLVEX_MESSAGE_ATTACH_NAMES_H_
