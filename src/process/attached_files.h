// Molvex: netmail tracker and router for FidoNet-technology networks.
// Attached files: the file names listed in a file-attach subject, resolved
// against the file inbound, and what is done with them. So far the walk
// and the total size; deleting, moving, copying and re-pathing join later.
#ifndef MOLVEX_PROCESS_ATTACHED_FILES_H_
#define MOLVEX_PROCESS_ATTACHED_FILES_H_

#include <cstdint>
#include <functional>
#include <string>

struct Message;

/// AttachSize's answer when the sum cannot be formed.
constexpr uint32_t kAttachSizeUnknown = 0xFFFFFFFFu;

/// The path of an attached file: a name with a directory or drive part
/// ("\", "/" or ":") as it is, a bare name inside `FileInbound:` (the name
/// itself when that is not set).
std::string AttachPath(const char* name);
/// Calls `fn` with each blank-separated word of the subject; false as soon
/// as `fn` answers false, and for an empty or all-blank subject.
bool ForEachAttach(const std::function<bool(const char* name)>& fn,
                   const Message& msg);
/// Sum of the attached files' sizes in bytes (a missing file counts 0);
/// kAttachSizeUnknown when the subject names no file or a size cannot be
/// read (logged). A sum beyond 32 bits stays at 0xFFFFFFFE.
uint32_t AttachSize(const Message& msg);

#endif  // MOLVEX_PROCESS_ATTACHED_FILES_H_
