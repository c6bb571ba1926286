// Molvex: netmail tracker and router for FidoNet-technology networks.
// A fixed buffer rather than a string: the crash handler reads it, and a
// signal handler must not allocate.
#include "outbound/busy_flag.h"

#include <csignal>
#include <cstring>

#include "platform/files.h"

namespace {

// The one piece of outbound state that is global: the crash handler has
// nothing else to reach it through.
char g_flag[4096];
volatile sig_atomic_t g_held = 0;

}  // namespace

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
