// Molvex: netmail tracker and router for FidoNet-technology networks.
// The semaphore is made with an exclusive create, so of two instances that
// start together only one gets it; the other waits like for any holder. A
// semaphore that outlives the timeout is taken over, and a takeover that
// finds it was racing another instance gives up rather than run beside it.
#include "process/semaphore.h"

#include <cerrno>
#include <string>

#include "core/log.h"
#include "platform/files.h"
#include "platform/process.h"

namespace {

// The semaphore file this run made, empty when none: only that one may it
// remove. Global because the crash handler must reach it.
std::string g_taken;

bool SameFile(const platform::FileStat& a, const platform::FileStat& b) {
  return a.dev == b.dev && a.ino == b.ino && a.mtime == b.mtime;
}

bool CannotCreate(const std::string& path) {
  TheLog.SetMsgLevel(100) << "Unable to create semaphore file '" << path << "'.\n";
  return false;
}

// Removes the stale semaphore seen as `stale`. It is first renamed to a name
// of this process, then compared with what was seen: when another instance
// replaced it in between, its file is put back and false is answered.
bool RemoveStale(const std::string& path, const platform::FileStat& stale) {
  std::string aside = path + ".stale." + std::to_string(platform::ProcessId());
  int err = platform::RenamePath(path.c_str(), aside.c_str());
  if (err == ENOENT) return true;  // gone meanwhile: the create decides
  if (err) return false;
  platform::FileStat moved;
  if (platform::StatPath(aside.c_str(), &moved) == 0 && !SameFile(moved, stale)) {
    platform::RenameNoReplace(aside.c_str(), path.c_str());
    return false;
  }
  platform::RemoveFile(aside.c_str());
  return true;
}

}  // namespace

bool ReadLastRunTime(const char* path, int64_t* time) {
  if (!platform::PathExists(path)) {
    *time = 0;
    return true;
  }
  platform::FileStat st;
  if (platform::StatPath(path, &st) != 0) {
    TheLog.SetMsgLevel(100) << "Unable to get time from file '" << path
                            << "\"\n";
    return false;
  }
  *time = st.mtime;
  return true;
}

bool TakeSemaphore(const std::string& path, uint32_t timeout) {
  if (path.empty()) return true;
  // A timeout of 0 counts down from the top of the range: it waits for as
  // long as the file exists.
  uint32_t n = timeout;
  bool waited = false;
  // The file being waited on. When another file takes its place (its holder
  // left and another instance came), that one is a new holder and gets the
  // whole timeout again; only the file seen for the whole timeout is taken
  // over.
  platform::FileStat seen;
  bool known = false;
  for (;;) {
    int err = platform::CreateExclusive(path.c_str(), "");
    if (err == 0) {
      if (waited)
        TheLog.SetMsgLevel(101) << "Semaphore file '" << path << "' now released.\n";
      g_taken = path;
      return true;
    }
    if (err != EEXIST) return CannotCreate(path);
    if (!waited)
      TheLog.SetMsgLevel(101) << "Detected semaphore file '" << path << "'.\n";
    platform::FileStat now;
    if (platform::StatPath(path.c_str(), &now) == 0) {
      if (known && !SameFile(now, seen)) n = timeout;
      seen = now;
      known = true;
    }
    platform::SleepSeconds(1);
    waited = true;
    if (--n == 0) break;
  }
  TheLog.SetMsgLevel(101) << "Semaphore file '" << path << "' now ignored by time.\n";
  if (known && !RemoveStale(path, seen)) return CannotCreate(path);
  if (platform::CreateExclusive(path.c_str(), "") != 0) return CannotCreate(path);
  g_taken = path;
  return true;
}

void ReleaseSemaphore() {
  if (g_taken.empty()) return;
  std::string path;
  path.swap(g_taken);
  platform::RemoveFile(path.c_str());
}
