// Molvex: netmail tracker and router for FidoNet-technology networks.
// The report uses ordinary buffered output: a crash inside the output
// library itself may lose it, which is accepted.
#include "app/crash.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/version.h"
#include "core/checkpoint.h"
#include "core/log.h"
#include "outbound/busy_flag.h"
#include "platform/files.h"
#include "platform/process.h"
#include "process/semaphore.h"

namespace {

bool g_test_crash_points = false;

void WriteReport(FILE* f, int sig) {
  const char kDashes[] = "---------------------------------------";
  fprintf(f, "Internal Error!!! Please, read report.err in documentation.\n");
  fprintf(f, "%s\n", kDashes);
  fprintf(f, "%s Molvex %s\n", LogTimeStamp(), kVersion);
  fprintf(f, "Check point: %ld\n", static_cast<long>(CrashCheckpoint));
  fprintf(f, "Signal: %u\n", static_cast<unsigned>(sig));
  fprintf(f, "%s\n", kDashes);
  fflush(f);
}

}  // namespace

void CrashHandler(int sig) {
  WriteReport(stderr, sig);
  if (FILE* f = platform::OpenFile("Molvex.err", "at")) {
    WriteReport(f, sig);
    fclose(f);
  }
  // A busy flag left behind would keep the mailer off that link.
  ReleaseHeldBusyFlag();
  ReleaseSemaphore();
  platform::ExitProcess(-1);
}

namespace {

// Recurses until the stack runs out; the frame is used after the call so
// the compiler can neither drop it nor turn the call into a loop.
volatile int g_overflowLimit = 1 << 30;

int Overflow(int depth) {
  volatile char frame[4096];
  frame[0] = static_cast<char>(depth);
  if (depth >= g_overflowLimit) return frame[0];
  return Overflow(depth + 1) + frame[0];
}

}  // namespace

void TestCrashPoint(const char* where) {
  if (!g_test_crash_points) return;
  const char* want = getenv("MOLVEX_TEST_CRASH");
  if (!want) return;
  if (strcmp(want, where) == 0) platform::RaiseSignal(platform::kSignalSegv);
  const size_t n = strlen(where);
  if (strncmp(want, where, n) == 0 && strcmp(want + n, "-overflow") == 0) Overflow(0);
}

void EnableTestCrashPoints() { g_test_crash_points = true; }
