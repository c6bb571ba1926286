// Molvex: netmail tracker and router for FidoNet-technology networks.
// Deleting, moving, copying and re-pathing attached files.
#include "process/attached_files.h"

#include <cstring>

#include "core/checkpoint.h"
#include "core/file_utils.h"
#include "core/log.h"
#include "message/message.h"
#include "platform/file_ops.h"
#include "platform/files.h"

namespace {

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
        s += AttachBaseName(name);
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
std::string DestinationPath(platform::FileSystem& fs, const std::string& dir,
                            const std::string& base) {
  std::string found = platform::FindCaseBlind(fs, dir.empty() ? "." : dir, base);
  return dir + (found.empty() ? base : found);
}

// Logs a name that AttachPath refused; the walk passes over it as over a
// missing file, so that a sender cannot stop the run with it.
void LogRefused(const char* name) {
  TheLog.SetMsgLevel(101) << "   Refused file name: '" << name << "'\n";
}

// Moves (or copies) one attached file into `dir`.
bool TransferOne(const char* name, bool local, const AttachScope& scope,
                 const std::string& dir, bool move) {
  std::string source = FindAttachPath(name, local, scope);
  if (source.empty()) {
    LogRefused(name);
    return true;
  }
  if (!platform::PathExists(*scope.fs, source)) {
    TheLog.SetMsgLevel(102) << "   File not found: '" << source << "'\n";
    return true;
  }
  std::string dest = DestinationPath(*scope.fs, dir, AttachBaseName(name));
  int err = move ? FileMove(dest.c_str(), source.c_str(), *scope.fs)
                 : FileCopy(dest.c_str(), source.c_str(), *scope.fs);
  if (err) {
    TheLog.SetMsgLevel(100) << (move ? "   Unable to move file '"
                                     : "   Unable to copy file '")
                            << source << "' to " << dir << ": "
                            << platform::SystemErrorText(err) << "\n";
    return false;
  }
  TheLog.SetMsgLevel(102) << (move ? "   Move: '" : "   Copy: '") << source
                          << "' ==> " << dir << "\n";
  return true;
}

}  // namespace

bool DeleteAttachedFiles(const Message& msg, const AttachScope& scope) {
  CrashCheckpoint = 88002;
  return ForEachAttach(
      [&scope, local = WrittenHere(msg, scope)](const char* name) {
        std::string path = FindAttachPath(name, local, scope);
        if (path.empty()) {
          LogRefused(name);
          return true;
        }
        if (!platform::PathExists(*scope.fs, path)) {
          TheLog.SetMsgLevel(102) << "   File not found: '" << path << "'\n";
          return true;
        }
        if (int err = scope.fs->Remove(path)) {
          TheLog.SetMsgLevel(100) << "   Unable to delete: '" << path << "': "
                                  << platform::SystemErrorText(err) << "\n";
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

bool MoveAttachedFiles(Message& msg, const char* dir, const AttachScope& scope) {
  CrashCheckpoint = 88004;
  std::string target = TargetDir(dir);
  std::string subject;
  if (!BuildNewSubject(msg, target, &subject)) return false;
  bool ok = ForEachAttach(
      [&target, &scope, local = WrittenHere(msg, scope)](const char* name) {
        return TransferOne(name, local, scope, target, true);
      },
      msg);
  if (!ok) return false;
  msg.SetSubject(subject);
  return true;
}

bool CopyAttachedFiles(const Message& msg, const char* dir, const AttachScope& scope) {
  CrashCheckpoint = 88005;
  std::string target = TargetDir(dir);
  return ForEachAttach(
      [&target, &scope, local = WrittenHere(msg, scope)](const char* name) {
        return TransferOne(name, local, scope, target, false);
      },
      msg);
}
