// Molvex: netmail tracker and router for FidoNet-technology networks.
// The semaphore is made with an exclusive create, so of two instances that
// start together only one gets it; the other waits like for any holder. A
// semaphore that outlives the timeout is taken over, and a takeover that
// finds it was racing another instance gives up rather than run beside it.
// The file holds the process id of the run that made it, so that one left
// by a run that died (killed, or the machine went down) is taken over at
// once instead of after the whole wait.
#include "process/semaphore.h"

#include <cerrno>
#include <climits>
#include <memory>
#include <string>

#include "core/log.h"
#include "platform/file_ops.h"
#include "platform/file_system.h"
#include "platform/process.h"

namespace {

// The semaphore file this run made, empty when none: only that one may it
// remove. Global because the crash handler must reach it.
std::string g_taken;
platform::FileSystem* g_taken_fs = nullptr;

bool SameFile(const platform::FileStat& a, const platform::FileStat& b) {
  return a.dev == b.dev && a.ino == b.ino && a.mtime == b.mtime;
}

bool CannotCreate(const std::string& path) {
  TheLog.SetMsgLevel(100) << "Unable to create semaphore file '" << path << "'.\n";
  return false;
}

// What this run writes into the semaphore: its process id, so that at the
// end it can tell its own file from the one of a run that took it over.
// The file's identity cannot tell: a deleted file's inode number goes to
// the next file at once.
std::string OwnMark() { return std::to_string(platform::ProcessId()) + "\n"; }

bool HoldsOwnMark(platform::FileSystem& fs, const std::string& path) {
  std::string text;
  if (platform::ReadWholeFile(fs, path, &text) != 0) return false;
  return text == OwnMark();
}

// The process id a semaphore file names ("1234\n"); 0 when it holds
// anything else (an empty file another program made).
int HolderId(const std::string& text) {
  size_t n = text.size();
  if (n > 0 && text[n - 1] == '\n') --n;
  if (n == 0 || n > 10) return 0;
  long long id = 0;
  for (size_t i = 0; i < n; ++i) {
    if (text[i] < '0' || text[i] > '9') return 0;
    id = id * 10 + (text[i] - '0');
  }
  return id <= INT_MAX ? static_cast<int>(id) : 0;
}

void Taken(platform::FileSystem& fs, const std::string& path) {
  g_taken = path;
  g_taken_fs = &fs;
}

enum class Takeover { kTaken, kNotStale, kFailed };

// Replaces a semaphore whose holder is no longer running. The stale file
// is locked while it is checked and replaced, and it must still be the
// file the path names: of two runs that find it together, the second
// gets the lock only after the first replaced it, and then finds a live
// holder's file instead.
Takeover TakeOverFromDeadHolder(platform::FileSystem& fs, const std::string& path) {
  std::unique_ptr<platform::File> stale;
  if (fs.Open(path, platform::OpenMode::kReadWrite, &stale, platform::Links::kRefuse) != 0)
    return Takeover::kNotStale;
  if (stale->Lock(0, 0) != 0) return Takeover::kNotStale;
  platform::FileStat held, named;
  if (stale->Stat(&held) != 0 || fs.Stat(path, &named) != 0 ||
      held.dev != named.dev || held.ino != named.ino)
    return Takeover::kNotStale;
  char buf[16];
  size_t got = 0;
  if (stale->ReadAt(0, buf, sizeof buf, &got) != 0) return Takeover::kNotStale;
  const int holder = HolderId(std::string(buf, got));
  // Our own id can only be a dead run's that had it before us.
  if (holder == 0 || (holder != platform::ProcessId() && platform::ProcessAlive(holder)))
    return Takeover::kNotStale;
  TheLog.SetMsgLevel(101) << "Semaphore file '" << path << "' belongs to process " << holder
                          << ", which is not running: taken over.\n";
  const std::string mark = OwnMark();
  if (platform::WriteFileAtomic(fs, path, mark.data(), mark.size()) != 0)
    return Takeover::kFailed;
  return Takeover::kTaken;
}

}  // namespace

bool ReadLastRunTime(platform::FileSystem& fs, const char* path, int64_t* time) {
  if (!platform::PathExists(fs, path)) {
    *time = 0;
    return true;
  }
  platform::FileStat st;
  if (fs.Stat(path, &st) != 0) {
    TheLog.SetMsgLevel(100) << "Unable to get time from file '" << path
                            << "\"\n";
    return false;
  }
  *time = st.mtime;
  return true;
}

bool TakeSemaphore(platform::FileSystem& fs, const std::string& path, uint32_t timeout,
                   const std::function<bool()>& stopping) {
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
    int err = platform::CreateExclusive(fs, path, OwnMark());
    if (err == 0) {
      if (waited)
        TheLog.SetMsgLevel(101) << "Semaphore file '" << path << "' now released.\n";
      Taken(fs, path);
      return true;
    }
    if (err != EEXIST) return CannotCreate(path);
    switch (TakeOverFromDeadHolder(fs, path)) {
      case Takeover::kTaken:
        Taken(fs, path);
        return true;
      case Takeover::kFailed:
        return CannotCreate(path);
      case Takeover::kNotStale:
        break;
    }
    if (!waited)
      TheLog.SetMsgLevel(101) << "Detected semaphore file '" << path << "'.\n";
    platform::FileStat now;
    if (fs.Stat(path, &now) == 0) {
      if (known && !SameFile(now, seen)) n = timeout;
      seen = now;
      known = true;
    }
    platform::SleepSeconds(1);
    waited = true;
    if (stopping && stopping()) {
      TheLog.SetMsgLevel(101) << "Stopped while waiting for semaphore file '" << path
                              << "'.\n";
      return false;
    }
    if (--n == 0) break;
  }
  TheLog.SetMsgLevel(101) << "Semaphore file '" << path << "' now ignored by time.\n";
  // Another instance that replaced the file in the last moment is a new
  // holder: this run gives up rather than run beside it.
  platform::FileStat now;
  if (known && fs.Stat(path, &now) == 0 && !SameFile(now, seen))
    return CannotCreate(path);
  // A fresh file with this run's mark replaces the stale one in one step.
  const std::string mark = OwnMark();
  if (platform::WriteFileAtomic(fs, path, mark.data(), mark.size()) != 0)
    return CannotCreate(path);
  Taken(fs, path);
  return true;
}

void ReleaseSemaphore() {
  if (g_taken.empty()) return;
  std::string path;
  path.swap(g_taken);
  platform::FileSystem& fs = *g_taken_fs;
  // After a takeover the file is the other run's.
  if (HoldsOwnMark(fs, path)) fs.Remove(path);
}
