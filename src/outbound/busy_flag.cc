// Molvex: netmail tracker and router for FidoNet-technology networks.
// A fixed buffer rather than a string for the held flag: the crash handler
// reads it, and a signal handler must not allocate.
#include "outbound/busy_flag.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <memory>
#include <string>

#include "core/log.h"
#include "outbound/outbound_names.h"
#include "platform/file_ops.h"
#include "platform/files.h"
#include "platform/process.h"

namespace {

// The one piece of outbound state that is global: the crash handler has
// nothing else to reach it through.
char g_flag[4096];
volatile sig_atomic_t g_held = 0;

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// A flag's text is a line at most; anything longer is no process id.
constexpr size_t kMaxFlagText = 64;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Creates the flag with our process id in it. The flag appears with its
// text or not at all (written to a temporary file first, then given the
// name only while it is free), so that a run killed in between leaves no
// empty flag, which would count as busy for good. One whose id could not
// be written is held all the same: without a readable id it is busy for
// everyone, and this run removes it when done.
int CreateFlag(platform::FileSystem& fs, const std::string& bsy) {
  std::unique_ptr<platform::File> f;
  std::string tmp;
  int err = fs.CreateTemp(platform::DirectoryOf(bsy), &f, &tmp);
  if (err) return err;
  const std::string mark = std::to_string(platform::ProcessId()) + "\n";
  f->Write(mark.data(), mark.size());
  // Still open, and so still locked as ours: another run's first look at
  // the directory does not take it for a leftover meanwhile.
  err = fs.RenameNoReplace(tmp, bsy);
  f.reset();
  if (err) fs.Remove(tmp);
  return err;
}

// Removes the flag when the process it names no longer runs here. It is
// first renamed to a name of our own, so that of two runs that found it
// stale only one removes it, and never the fresh flag the other made in
// its place: the flag taken aside is removed only while it still names
// the dead process; another one is put back.
bool RemoveStaleFlag(platform::FileSystem& fs, const std::string& path) {
  int pid = 0;
  if (!ReadBusyFlagHolder(fs, path, &pid) || platform::ProcessAlive(pid)) return false;
  const std::string dir = platform::DirectoryOf(path);
  const std::string aside = (dir.empty() ? std::string() : dir == "/" ? dir : dir + "/") +
                            platform::kTempPrefix + "bsy-" +
                            std::to_string(platform::ProcessId());
  // Gone meanwhile: another run removed it, and the link is free to take.
  if (int e = fs.Rename(path, aside)) return e == ENOENT;
  int held = 0;
  if (!ReadBusyFlagHolder(fs, aside, &held) || held != pid) {
    if (fs.RenameNoReplace(aside, path) != 0) fs.Remove(aside);
    return false;
  }
  fs.Remove(aside);
  TheLog.SetMsgLevel(101) << "Busy flag '" << path << "' of process " << pid
                          << ", which is not running, removed.\n";
  return true;
}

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
  if (platform::PathExists(fs, other) && !RemoveStaleFlag(fs, other)) return true;
  if (!baseHasLetters) return false;
  for (size_t i = start; i < dot; ++i) other[i] = bsy[i];
  return platform::PathExists(fs, other) && !RemoveStaleFlag(fs, other);
}

}  // namespace

bool ReadBusyFlagHolder(platform::FileSystem& fs, const std::string& path, int* pid) {
  std::string text;
  bool opened = false;
  if (platform::ReadFileInto(fs, path, &text, &opened, kMaxFlagText) != 0) return false;
  size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  long long id = 0;
  const size_t digits = i;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9' && i - digits < 10)
    id = id * 10 + (text[i++] - '0');
  if (i == digits || id <= 0 || id > 0x7fffffff) return false;
  while (i < text.size() && IsBlank(text[i])) ++i;
  if (i != text.size()) return false;
  *pid = static_cast<int>(id);
  return true;
}

bool BusyFlagPresent(platform::FileSystem& fs, const std::string& bsy, bool capitals) {
  if (platform::PathExists(fs, bsy)) {
    int pid = 0;
    if (!ReadBusyFlagHolder(fs, bsy, &pid) || platform::ProcessAlive(pid)) return true;
  }
  return capitals && CapitalFlagExists(fs, bsy);
}

LockResult TakeBusyFlag(platform::FileSystem& fs, const std::string& bsy, int* err) {
  *err = CreateFlag(fs, bsy);
  if (*err == ENOENT) {
    // A zone or point directory made on first use.
    if (platform::MakeDirectories(fs, platform::DirectoryOf(bsy)) == 0)
      *err = CreateFlag(fs, bsy);
  }
  // The flag of a run that was killed: its link would be blocked for good.
  if (*err == EEXIST && RemoveStaleFlag(fs, bsy)) *err = CreateFlag(fs, bsy);
  if (*err == EEXIST) return LockResult::kBusy;
  if (*err) return LockResult::kFailed;
  if (fs.NamesHostFiles()) NoteHeldBusyFlag(bsy);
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
  if (fs.NamesHostFiles()) ForgetHeldBusyFlag();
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
