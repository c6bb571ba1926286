// Molvex: netmail tracker and router for FidoNet-technology networks.
// The walk over a subject's file names and what is learnt from the names
// without changing any file.
#include "message/attach_names.h"

#include <cerrno>
#include <cstring>
#include <memory>

#include "core/checkpoint.h"
#include "core/file_utils.h"
#include "core/log.h"
#include "core/own_addresses.h"
#include "message/message.h"
#include "platform/file_ops.h"
#include "platform/files.h"

namespace {

// A FileInbound that is set ends in a separator, so appending a bare name to it gives the file's
// path directly.
std::string Inbound(const AttachScope& scope) { return std::string(scope.fileInbound); }

// Adds one file's size to *total; false (logged) when it cannot be read.
bool AddFileSize(const char* name, bool local, const AttachScope& scope,
                 uint64_t* total) {
  std::string path = FindAttachPath(name, local, scope);
  // Only a name refused by AttachPath comes back empty; it adds nothing and does not stop the
  // walk.
  if (path.empty()) return true;  // refused: counts as missing
  std::unique_ptr<platform::File> f;
  int err = scope.fs->Open(path, platform::OpenMode::kRead, &f);
  // A missing file adds 0 and the walk goes on.
  if (err == ENOENT || err == ENOTDIR) return true;
  // A directory (EISDIR) is not logged here: it skips Stat below, is logged as an unreadable size,
  // and makes AttachSize answer kAttachSizeUnknown.
  if (err && err != EISDIR) {
    TheLog.SetMsgLevel(100) << "   Unable to open file: '" << path
                            << "', Errno: " << err << "\n";
    return false;
  }
  platform::FileStat st;
  if (!err) err = f->Stat(&st);
  if (err != 0) {
    TheLog.SetMsgLevel(100) << "   Unable to get size of file: '" << path
                            << "', Errno: " << err << "\n";
    return false;
  }
  *total += static_cast<uint64_t>(st.size);
  return true;
}

}  // namespace

bool WrittenHere(const Message& msg, const AttachScope& scope) {
  // Without `own`, no message counts as local, however it is flagged.
  return msg.Has(Message::kLoc) && !msg.Has(Message::kFromPacket) && scope.own &&
         scope.own->IsOurAddress(msg.fromAddr);
}

std::string AttachPath(const char* name, bool local, const AttachScope& scope) {
  // Refusing "", "." and ".." as well keeps the result strictly a file inside the inbound, not the
  // inbound itself or its parent.
  if (!local) {
    // A subject from outside names a file that came in with the message,
    // into the file inbound: "/etc/passwd", "../x" or "x/y" would reach
    // files beyond it.
    if (scope.fileInbound.empty() || !*name || strpbrk(name, "\\/:") ||
        strcmp(name, ".") == 0 || strcmp(name, "..") == 0)
      return "";
    return Inbound(scope) + name;
  }
  // With inbound "/in/", "a.zip" gives "/in/a.zip", while "C:\out\a.zip" stays as it is.
  if (strpbrk(name, "\\/:") || scope.fileInbound.empty()) return name;
  return Inbound(scope) + name;
}

std::string ForeignNameRefused(const Message& msg, const AttachScope& scope) {
  if (WrittenHere(msg, scope)) return std::string();
  std::string refused;
  ForEachAttach(
      [&](const char* name) {
        // Returning false ends the walk, so only the first refused name is reported.
        if (!AttachPath(name, false, scope).empty()) return true;
        refused = name;
        return false;
      },
      msg);
  return refused;
}

std::string RefusalReason(const std::string& name, const AttachScope& scope) {
  // With no inbound set, AttachPath refuses every foreign name, so the reason names no file.
  if (scope.fileInbound.empty())
    return "a message from another system may attach files only from the file inbound, "
           "and no FileInbound: is set";
  return "'" + name + "' is not a file name in the file inbound";
}

std::string FindAttachPath(const char* name, bool local, const AttachScope& scope) {
  std::string path = AttachPath(name, local, scope);
  if (path.empty()) return path;
  // The case-blind directory search runs only when the exact path is missing.
  if (platform::PathExists(*scope.fs, path)) return path;
  std::string dir, base;
  if (!NamePart(path.c_str(), &base)) return path;
  DirPart(path.c_str(), &dir);
  std::string found = platform::FindCaseBlind(*scope.fs, dir, base);
  // Only the spelling of the file name changes; the directory part is the one AttachPath built.
  return found.empty() ? path : dir + found;
}

std::string AttachBaseName(const char* word) {
  const char* base = word;
  for (const char* p = word; *p; ++p)
    if (platform::IsSeparator(*p)) base = p + 1;
  // A colon counts only when there is no separator: "C:a.zip" gives "a.zip".
  if (base == word) {
    const char* colon = strrchr(word, ':');
    if (colon) base = colon + 1;
  }
  return base;
}

bool ForEachAttach(const std::function<bool(const char* name)>& fn,
                   const Message& msg) {
  // A full subject field may lack its NUL, so strnlen bounds the copy.
  std::string list(msg.subject, strnlen(msg.subject, sizeof msg.subject));
  size_t i = list.find_first_not_of(' ');
  // An all-blank subject answers false, which AttachSize reports as kAttachSizeUnknown and
  // AllAttachesExist as false.
  if (i == std::string::npos) return false;
  while (i < list.size()) {
    if (list[i] == ' ') {
      ++i;
      continue;
    }
    size_t end = list.find(' ', i);
    if (end == std::string::npos) end = list.size();
    std::string word = list.substr(i, end - i);
    if (!fn(word.c_str())) return false;
    i = end;
  }
  return true;
}

uint32_t AttachSize(const Message& msg, const AttachScope& scope) {
  CrashCheckpoint = 236;
  uint64_t total = 0;
  bool ok = ForEachAttach(
      [&total, &scope, local = WrittenHere(msg, scope)](const char* name) {
        return AddFileSize(name, local, scope, &total);
      },
      msg);
  if (!ok) return kAttachSizeUnknown;
  // For example, a total of 5,000,000,000 gives 0xFFFFFFFE, so a large sum is never mistaken for
  // kAttachSizeUnknown.
  return total >= kAttachSizeUnknown ? kAttachSizeUnknown - 1
                                     : static_cast<uint32_t>(total);
}

bool AllAttachesExist(const Message& msg, const AttachScope& scope) {
  CrashCheckpoint = 88001;
  return ForEachAttach(
      [&scope, local = WrittenHere(msg, scope)](const char* name) {
        // Returning false ends the walk: one hidden name makes the whole answer false.
        if (scope.skipHiddenFiles && AttachBaseName(name)[0] == '.') return false;
        platform::FileStat st;
        std::string path = FindAttachPath(name, local, scope);
        // A refused name, a directory or a failed Stat each count as a missing file.
        return !path.empty() && scope.fs->Stat(path, &st) == 0 && st.is_regular;
      },
      msg);
}
