// Molvex: netmail tracker and router for FidoNet-technology networks.
// The program frame: banner, usage, start-up, the run over all blocks and
// the shutdown handler that runs on every exit after its registration.
#ifndef MOLVEX_APP_STARTUP_H_
#define MOLVEX_APP_STARTUP_H_

#include <cstdint>

/// Set by `-u`: unpack the outbound before the scan.
extern int UnpackAtStart;
/// When this run started (access and modification time of the timestamp
/// file at exit).
struct RunTimes {
  int64_t atime = 0;
  int64_t mtime = 0;
};
extern RunTimes RunStartTime;

void PrintBanner();
void PrintUsage();
/// Nonzero on success, 0 after the reason was logged.
int Startup();
/// Registered as an exit handler.
void Shutdown();
/// The whole program; returns the exit status.
int MolvexMain(int argc, char* argv[]);

#endif  // MOLVEX_APP_STARTUP_H_
