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
class OwnAddresses;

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
  /// Our addresses, for WrittenHere; without them no message counts as
  /// written here.
  const OwnAddresses* own = nullptr;
};

/// Whether the message was written on this system, so that its subject may
/// name files anywhere: it has the Local attribute, comes from one of our
/// addresses and was not read from a packet. Both the attribute and the
/// address are the sender's claims; a tosser takes Local off what it
/// imports, and a packet is always another system's.
bool WrittenHere(const Message& msg, const AttachScope& scope);
/// The path of an attached file. For a `local` message (WrittenHere): a
/// name with a directory or drive part ("\", "/" or ":") as it is, a bare
/// name inside the file inbound (the name itself when there is none). For
/// any other message only a bare name inside the file inbound: a name with
/// a directory or drive part, "." or "..", and any name when no file
/// inbound is in force, give "" (refused), so that a subject from outside
/// reaches no file beyond the file inbound. Every operation below treats a
/// refused name as a missing file.
std::string AttachPath(const char* name, bool local, const AttachScope& scope);
/// For a message not written here, the first name of its subject that
/// AttachPath refuses; empty when there is none, and always for the
/// sysop's own messages. The actions that send, delete, move or copy
/// attached files leave a message with such a name alone.
std::string ForeignNameRefused(const Message& msg, const AttachScope& scope);
/// Why ForeignNameRefused gave `name`, for the log line naming the message.
std::string RefusalReason(const std::string& name, const AttachScope& scope);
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
