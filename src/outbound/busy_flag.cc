// Molvex: netmail tracker and router for FidoNet-technology networks.
// A fixed buffer rather than a string for the held flag: the crash handler
// reads it, and a signal handler must not allocate.
#include "outbound/busy_flag.h"

#include <cerrno>
#include <csignal>
#include <cstring>

#include "outbound/outbound_names.h"
#include "platform/file_ops.h"
#include "platform/files.h"

namespace {

// The one piece of outbound state that is global: the crash handler has
// nothing else to reach it through.
char g_flag[4096];
volatile sig_atomic_t g_held = 0;

bool IsCapitalFlag(const std::string& name) {
  return name.size() >= 4 && name.compare(name.size() - 4, 4, ".BSY") == 0;
}

}  // namespace

LockResult TakeBusyFlag(platform::FileSystem& fs, const std::string& bsy, int* err) {
  *err = platform::CreateExclusive(fs, bsy, "");
  if (*err == ENOENT) {
    // A zone or point directory made on first use.
    if (platform::MakeDirectories(fs, platform::DirectoryOf(bsy)) == 0)
      *err = platform::CreateExclusive(fs, bsy, "");
  }
  if (*err == EEXIST) return LockResult::kBusy;
  if (*err) return LockResult::kFailed;
  if (&fs == &platform::HostFileSystem()) NoteHeldBusyFlag(bsy);
  // Programs from other systems write their flags as ".BSY"; theirs counts
  // too.
  for (const std::string& other : OtherSpellings(bsy)) {
    if (IsCapitalFlag(other) && platform::PathExists(fs, other)) {
      DropBusyFlag(fs, bsy);
      return LockResult::kBusy;
    }
  }
  return LockResult::kHeld;
}

void DropBusyFlag(platform::FileSystem& fs, const std::string& bsy) {
  fs.Remove(bsy);
  if (&fs == &platform::HostFileSystem()) ForgetHeldBusyFlag();
}

void NoteHeldBusyFlag(const std::string& path) {
  g_held = 0;
  if (path.size() >= sizeof g_flag) return;
  memcpy(g_flag, path.c_str(), path.size() + 1);
  g_held = 1;
}

void ForgetHeldBusyFlag() { g_held = 0; }

void ReleaseHeldBusyFlag() {
  if (!g_held) return;
  g_held = 0;
  platform::RemoveFileNow(g_flag);
}
