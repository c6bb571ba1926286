// Molvex: netmail tracker and router for FidoNet-technology networks.
// The walk over a subject's file names, the attach-size sum, and deleting,
// moving, copying and re-pathing the attached files.
#include "process/attached_files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "config/settings.h"
#include "core/checkpoint.h"
#include "core/file_utils.h"
#include "core/log.h"
#include "message/message.h"
#include "platform/files.h"
#include "process/scan_dir.h"

namespace {

// Whether the message is the sysop's own, whose file names count as written.
bool IsLocal(const Message& msg) { return msg.Has(Message::kLoc); }

// Adds one file's size to *total; false (logged) when it cannot be read.
bool AddFileSize(const char* name, bool local, uint64_t* total) {
  std::string path = FindAttachPath(name, local);
  if (path.empty()) return true;  // refused: counts as missing
  FILE* f = platform::OpenFile(path.c_str(), "rb");
  if (!f) {
    int err = platform::LastErrno();
    if (err == ENOENT || err == ENOTDIR) return true;
    TheLog.SetMsgLevel(100) << "   Unable to open file: '" << path
                            << "', Errno: " << err << "\n";
    return false;
  }
  fclose(f);
  platform::FileStat st;
  int err = platform::StatPath(path.c_str(), &st);
  if (err == 0 && st.is_dir) err = EISDIR;
  if (err != 0) {
    TheLog.SetMsgLevel(100) << "   Unable to get size of file: '" << path
                            << "', Errno: " << err << "\n";
    return false;
  }
  *total += static_cast<uint64_t>(st.size);
  return true;
}

// The file name of a subject word: after its last separator, else after
// its last colon, else the whole word.
std::string BaseName(const char* word) {
  const char* base = word;
  for (const char* p = word; *p; ++p)
    if (platform::IsSeparator(*p)) base = p + 1;
  if (base == word) {
    const char* colon = strrchr(word, ':');
    if (colon) base = colon + 1;
  }
  return base;
}

// The target directory as the operations use it: with a separator at the
// end unless it is empty.
std::string TargetDir(const char* dir) {
  std::string d = dir ? dir : "";
  if (!d.empty() && !platform::IsSeparator(d.back())) d += '/';
  return d;
}

// The subject that names every attached file inside `dir`. False when the
// subject names no file, or (logged) when the result would not fit the
// subject field with its terminator.
bool BuildNewSubject(const Message& msg, const std::string& dir,
                     std::string* subject) {
  std::string s;
  bool ok = ForEachAttach(
      [&s, &dir](const char* name) {
        s += dir;
        s += BaseName(name);
        s += ' ';
        return true;
      },
      msg);
  if (!ok) return false;
  if (!s.empty()) s.pop_back();
  if (s.size() >= Message::kSubjectSize) {
    TheLog.SetMsgLevel(100) << "New subject too long. '" << s << "'\n";
    return false;
  }
  *subject = s;
  return true;
}

// Where a file named `base` goes in `dir`: an entry that already has that
// name in other case is replaced rather than joined by a second one.
std::string DestinationPath(const std::string& dir, const std::string& base) {
  std::string found = platform::FindCaseBlind(dir.empty() ? "." : dir.c_str(),
                                              base.c_str());
  return dir + (found.empty() ? base : found);
}

// Logs a name that AttachPath refused; the walk passes over it as over a
// missing file, so that a sender cannot stop the run with it.
void LogRefused(const char* name) {
  TheLog.SetMsgLevel(101) << "   Refused file name: '" << name << "'\n";
}

// Moves (or copies) one attached file into `dir`.
bool TransferOne(const char* name, bool local, const std::string& dir,
                 bool move) {
  std::string source = FindAttachPath(name, local);
  if (source.empty()) {
    LogRefused(name);
    return true;
  }
  if (!platform::PathExists(source.c_str())) {
    TheLog.SetMsgLevel(102) << "   File not found: '" << source << "'\n";
    return true;
  }
  std::string dest = DestinationPath(dir, BaseName(name));
  bool ok = move ? FileMove(dest.c_str(), source.c_str())
                 : FileCopy(dest.c_str(), source.c_str());
  if (!ok) {
    TheLog.SetMsgLevel(100) << (move ? "   Unable to move file '"
                                     : "   Unable to copy file '")
                            << source << "' to " << dir << "\n";
    return false;
  }
  TheLog.SetMsgLevel(102) << (move ? "   Move: '" : "   Copy: '") << source
                          << "' ==> " << dir << "\n";
  return true;
}

}  // namespace

FileInboundScope::FileInboundScope(const ScanDir* block) : saved_(FileInbound) {
  if (block && !block->FileInbound.empty()) FileInbound = block->FileInbound;
}

FileInboundScope::~FileInboundScope() { FileInbound.swap(saved_); }

std::string AttachPath(const char* name, bool local) {
  if (!local) {
    // A subject from outside names a file that came in with the message:
    // only its name part counts, and only inside the file inbound, so that
    // "/etc/passwd" or "../x" cannot reach files beyond it.
    const char* base = name;
    for (const char* p = name; *p; ++p)
      if (platform::IsSeparator(*p) || *p == ':') base = p + 1;
    if (!*base || strcmp(base, ".") == 0 || strcmp(base, "..") == 0) return "";
    return FileInbound + base;
  }
  if (strpbrk(name, "\\/:") || FileInbound.empty()) return name;
  return FileInbound + name;
}

std::string FindAttachPath(const char* name, bool local) {
  std::string path = AttachPath(name, local);
  if (path.empty()) return path;
  if (platform::PathExists(path.c_str())) return path;
  std::string dir, base;
  if (!NamePart(path.c_str(), &base)) return path;
  DirPart(path.c_str(), &dir);
  std::string found =
      platform::FindCaseBlind(dir.empty() ? "." : dir.c_str(), base.c_str());
  return found.empty() ? path : dir + found;
}

bool ForEachAttach(const std::function<bool(const char* name)>& fn,
                   const Message& msg) {
  std::string list(msg.subject, strnlen(msg.subject, sizeof msg.subject));
  size_t i = list.find_first_not_of(' ');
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

uint32_t AttachSize(const Message& msg) {
  uint64_t total = 0;
  bool ok = ForEachAttach(
      [&total, local = IsLocal(msg)](const char* name) {
        return AddFileSize(name, local, &total);
      },
      msg);
  if (!ok) return kAttachSizeUnknown;
  return total >= kAttachSizeUnknown ? kAttachSizeUnknown - 1
                                     : static_cast<uint32_t>(total);
}

bool AllAttachesExist(const Message& msg) {
  CrashCheckpoint = 88001;
  return ForEachAttach(
      [local = IsLocal(msg)](const char* name) {
        if (SkipHiddenFiles && BaseName(name)[0] == '.') return false;
        platform::FileStat st;
        std::string path = FindAttachPath(name, local);
        return !path.empty() && platform::StatPath(path.c_str(), &st) == 0 && st.is_regular;
      },
      msg);
}

bool DeleteAttachedFiles(const Message& msg) {
  CrashCheckpoint = 88002;
  return ForEachAttach(
      [local = IsLocal(msg)](const char* name) {
        std::string path = FindAttachPath(name, local);
        if (path.empty()) {
          LogRefused(name);
          return true;
        }
        if (!platform::PathExists(path.c_str())) {
          TheLog.SetMsgLevel(102) << "   File not found: '" << path << "'\n";
          return true;
        }
        if (platform::RemoveFile(path.c_str()) != 0) {
          TheLog.SetMsgLevel(100) << "   Unable to delete: '" << path << "'\n";
          return false;
        }
        TheLog.SetMsgLevel(102) << "   Delete: '" << path << "'\n";
        return true;
      },
      msg);
}

bool ChangeAttachPath(Message& msg, const char* dir) {
  CrashCheckpoint = 88003;
  std::string subject;
  if (!BuildNewSubject(msg, TargetDir(dir), &subject)) return false;
  msg.SetSubject(subject);
  return true;
}

bool MoveAttachedFiles(Message& msg, const char* dir) {
  CrashCheckpoint = 88004;
  std::string target = TargetDir(dir);
  std::string subject;
  if (!BuildNewSubject(msg, target, &subject)) return false;
  bool ok = ForEachAttach(
      [&target, local = IsLocal(msg)](const char* name) {
        return TransferOne(name, local, target, true);
      },
      msg);
  if (!ok) return false;
  msg.SetSubject(subject);
  return true;
}

bool CopyAttachedFiles(const Message& msg, const char* dir) {
  CrashCheckpoint = 88005;
  std::string target = TargetDir(dir);
  return ForEachAttach(
      [&target, local = IsLocal(msg)](const char* name) {
        return TransferOne(name, local, target, false);
      },
      msg);
}
