// Molvex: netmail tracker and router for FidoNet-technology networks.
// Processes, signals and exit handlers of the host.
#ifndef MOLVEX_PLATFORM_PROCESS_H_
#define MOLVEX_PLATFORM_PROCESS_H_

#include <string>

namespace platform {

/// The access-violation signal's number (11).
extern const int kSignalSegv;

/// Runs the command line through /bin/sh -c and waits. Returns the exit
/// status (0-255), 128+N for a command killed by signal N, or -1 when the
/// interpreter could not be started. A stop signal that arrives while it
/// waits is handed on to the command.
int RunShell(const char* command);
/// Installs the graceful stop for SIGTERM, SIGINT and SIGHUP: the handler
/// only notes the signal (and hands it on to a command RunShell waits
/// for); the run asks StopSignal between its steps and ends itself. A
/// second signal of the same kind ends the process at once.
void InstallStopSignalHandlers();
/// The stop signal received so far, 0 when none.
int StopSignal();
/// "SIGTERM", "SIGINT", "SIGHUP", else "signal N".
std::string SignalName(int sig);
/// Installs `handler` for the access-violation (SIGSEGV) and
/// illegal-instruction (SIGILL) signals.
void InstallFatalSignalHandler(void (*handler)(int));
/// Registers a handler that runs on every normal exit; false on failure.
bool RegisterExitHandler(void (*fn)());
/// Normal process exit (exit handlers run); -1 becomes 255.
[[noreturn]] void ExitProcess(int status);
void SleepSeconds(unsigned seconds);
int ProcessId();
/// Whether a process with this id runs on this host: false only when the
/// system says there is none (ESRCH); a process of another user counts.
bool ProcessAlive(int pid);
/// CPU seconds (user and system) used so far by the children this process
/// has waited for: what a benchmark measures of a program it runs.
double ChildrenCpuSeconds();
/// Raises the signal in this process (used by the crash test build).
void RaiseSignal(int sig);

}  // namespace platform

#endif  // MOLVEX_PLATFORM_PROCESS_H_
