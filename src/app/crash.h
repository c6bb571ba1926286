// Molvex: netmail tracker and router for FidoNet-technology networks.
// The crash report: on a fatal signal, the last checkpoint, the time, the
// version and the signal go to standard error and to "Molvex.err".
#ifndef MOLVEX_APP_CRASH_H_
#define MOLVEX_APP_CRASH_H_

/// Installed for SIGSEGV and SIGILL. Does not return.
void CrashHandler(int sig);

/// In the crash test build only: raises SIGSEGV when the environment asks
/// for a crash at `where`. Does nothing in the real program.
void TestCrashPoint(const char* where);
/// Turns TestCrashPoint on (the crash test build's entry point does this).
void EnableTestCrashPoints();

#endif  // MOLVEX_APP_CRASH_H_
