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

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Whether another program's flag for the link lies beside ours: its name
// in capitals, or its extension only. Looked up on every flag taken, so
// without building the other spellings of the name.
bool CapitalFlagExists(platform::FileSystem& fs, const std::string& bsy) {
  const size_t slash = bsy.rfind('/');
  const size_t start = slash == std::string::npos ? 0 : slash + 1;
  const size_t dot = bsy.size() - 4;
  if (bsy.size() < start + 4 || bsy.compare(dot, 4, ".bsy") != 0) return false;
  std::string other = bsy;
  for (size_t i = dot; i < other.size(); ++i) other[i] = Upper(other[i]);
  bool baseHasLetters = false;
  for (size_t i = start; i < dot; ++i) {
    other[i] = Upper(other[i]);
    baseHasLetters |= other[i] != bsy[i];
  }
  if (platform::PathExists(fs, other)) return true;
  if (!baseHasLetters) return false;
  for (size_t i = start; i < dot; ++i) other[i] = bsy[i];
  return platform::PathExists(fs, other);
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
  if (CapitalFlagExists(fs, bsy)) {
    DropBusyFlag(fs, bsy);
    return LockResult::kBusy;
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
