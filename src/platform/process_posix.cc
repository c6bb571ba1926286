// Molvex: netmail tracker and router for FidoNet-technology networks.
// POSIX processes and signals.
#include "platform/process.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace platform {

const int kSignalSegv = SIGSEGV;

namespace {

// The only state a signal handler may touch: the stop signal received and
// the command being waited for, which gets the signal too.
volatile sig_atomic_t g_stopSignal = 0;
volatile sig_atomic_t g_child = 0;

extern "C" void OnStopSignal(int sig) {
  const int saved = errno;
  g_stopSignal = sig;
  const pid_t child = g_child;
  if (child > 0) kill(child, sig);
  errno = saved;
}

}  // namespace

int RunShell(const char* command) {
  fflush(nullptr);  // the child must not repeat our buffered output
  pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    execl("/bin/sh", "sh", "-c", command ? command : "", static_cast<char*>(nullptr));
    _exit(127);
  }
  g_child = pid;
  // A signal that came before the child was known has not reached it.
  if (const int sig = g_stopSignal) kill(pid, sig);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      g_child = 0;
      return -1;
    }
  }
  g_child = 0;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

void InstallFatalSignalHandler(void (*handler)(int)) {
  // A stack overflow leaves no room on the stack for the handler (which
  // writes the report and runs the exit handlers), so it gets its own.
  static constexpr size_t kAltStackSize = 256 * 1024;
  static char* altStack = new char[kAltStackSize];
  stack_t ss {};
  ss.ss_sp = altStack;
  ss.ss_size = kAltStackSize;
  const bool onAltStack = sigaltstack(&ss, nullptr) == 0;
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  // A second fault inside the handler must end the process, not loop.
  sa.sa_flags = SA_RESETHAND | SA_NODEFER | (onAltStack ? SA_ONSTACK : 0);
  sigaction(SIGSEGV, &sa, nullptr);
  sigaction(SIGILL, &sa, nullptr);
}

void InstallStopSignalHandlers() {
  struct sigaction sa {};
  sa.sa_handler = OnStopSignal;
  sigemptyset(&sa.sa_mask);
  // Slow calls resume after the handler, so no read or write fails for
  // it; the sleep of the semaphore wait ends early, which is wanted. The
  // second signal finds the default action and ends the process.
  sa.sa_flags = SA_RESTART | SA_RESETHAND;
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) sigaction(sig, &sa, nullptr);
}

int StopSignal() { return g_stopSignal; }

std::string SignalName(int sig) {
  switch (sig) {
    case SIGTERM: return "SIGTERM";
    case SIGINT: return "SIGINT";
    case SIGHUP: return "SIGHUP";
    default: return "signal " + std::to_string(sig);
  }
}

bool ProcessAlive(int pid) {
  // Zero and negative ids name process groups, not a process.
  if (pid <= 0) return true;
  return kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH;
}

bool RegisterExitHandler(void (*fn)()) { return atexit(fn) == 0; }

void ExitProcess(int status) { exit(status & 0xff); }

void SleepSeconds(unsigned seconds) { sleep(seconds); }

int ProcessId() { return static_cast<int>(getpid()); }

double ChildrenCpuSeconds() {
  struct rusage u {};
  if (getrusage(RUSAGE_CHILDREN, &u) != 0) return 0;
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

void RaiseSignal(int sig) { raise(sig); }

}  // namespace platform
