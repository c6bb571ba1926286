// Molvex: netmail tracker and router for FidoNet-technology networks.
// Attached files: the file names listed in a file-attach subject, resolved
// against the file inbound, and what is done with them: size, existence,
// deleting, moving, copying and re-pathing. None of these stores the
// message; the callers do.
#ifndef MOLVEX_PROCESS_ATTACHED_FILES_H_
#define MOLVEX_PROCESS_ATTACHED_FILES_H_

#include <cstdint>
#include <functional>
#include <string>

struct Message;
struct ScanDir;

/// AttachSize's answer when the sum cannot be formed.
constexpr uint32_t kAttachSizeUnknown = 0xFFFFFFFFu;

/// Puts a block's own `FileInbound:` in force for the life of the object
/// (when the block has one; a null block changes nothing) and puts the
/// global value back when it ends, on every way out.
class FileInboundScope {
 public:
  explicit FileInboundScope(const ScanDir* block);
  ~FileInboundScope();
  FileInboundScope(const FileInboundScope&) = delete;
  FileInboundScope& operator=(const FileInboundScope&) = delete;

 private:
  std::string saved_;
};

/// The path of an attached file. For a `local` message (the sysop's own,
/// Loc attribute): a name with a directory or drive part ("\", "/" or ":")
/// as it is, a bare name inside `FileInbound:` (the name itself when that
/// is not set). For any other message only the name part counts, always
/// inside `FileInbound:`, so that a subject from outside reaches no file
/// beyond it; an empty name part, "." or ".." gives "" (refused). Every
/// operation below treats a refused name as a missing file.
std::string AttachPath(const char* name, bool local);
/// AttachPath; when nothing exists there but its directory holds a name
/// that equals it without regard to case (a DOS name written in other
/// case by the sender or the mailer), that entry. "" when refused.
std::string FindAttachPath(const char* name, bool local);
/// Calls `fn` with each blank-separated word of the subject; false as soon
/// as `fn` answers false, and for an empty or all-blank subject.
bool ForEachAttach(const std::function<bool(const char* name)>& fn,
                   const Message& msg);
/// Sum of the attached files' sizes in bytes (a missing file counts 0);
/// kAttachSizeUnknown when the subject names no file or a size cannot be
/// read (logged). A sum beyond 32 bits stays at 0xFFFFFFFE.
uint32_t AttachSize(const Message& msg);

/// True when the subject names at least one file and every one is an
/// existing regular file. With SkipHiddenFiles, a file whose name starts
/// with "." (hidden on this system) counts as missing.
bool AllAttachesExist(const Message& msg);
/// Deletes the attached files; a missing one is logged and passed over.
/// False at the first file that cannot be deleted (earlier ones stay
/// deleted), and for a subject without names.
bool DeleteAttachedFiles(const Message& msg);
/// Rewrites the subject so that every file name stands in `dir` (an empty
/// `dir` leaves bare names); the files are not touched. False, with the
/// subject unchanged, when the new subject would not fit (72 characters or
/// more; logged) or the subject names no file.
bool ChangeAttachPath(Message& msg, const char* dir);
/// Moves the attached files into `dir` and, when every move succeeded,
/// rewrites the subject as ChangeAttachPath does. A missing file is logged
/// and passed over. False at the first failure, with the subject unchanged
/// (files moved before stay moved); nothing moves when the new subject
/// would not fit.
bool MoveAttachedFiles(Message& msg, const char* dir);
/// Copies the attached files into `dir`; the subject stays. A missing file
/// is logged and passed over; false at the first failure.
bool CopyAttachedFiles(const Message& msg, const char* dir);

#endif  // MOLVEX_PROCESS_ATTACHED_FILES_H_
