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

namespace platform {

const int kSignalSegv = SIGSEGV;

int RunShell(const char* command) {
  fflush(nullptr);  // the child must not repeat our buffered output
  pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    execl("/bin/sh", "sh", "-c", command ? command : "", static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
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

bool RegisterExitHandler(void (*fn)()) { return atexit(fn) == 0; }

void ExitProcess(int status) { exit(status & 0xff); }

void SleepSeconds(unsigned seconds) { sleep(seconds); }

int ProcessId() { return static_cast<int>(getpid()); }

bool ProcessAlive(int pid) {
  if (pid <= 0) return true;  // names a group, not a process
  return kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH;
}

double ChildrenCpuSeconds() {
  struct rusage u {};
  if (getrusage(RUSAGE_CHILDREN, &u) != 0) return 0;
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

void RaiseSignal(int sig) { raise(sig); }

}  // namespace platform
