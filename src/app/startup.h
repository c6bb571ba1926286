// Molvex: netmail tracker and router for FidoNet-technology networks.
// The program frame: banner, usage, start-up, the run over all blocks and
// the shutdown handler that runs on every exit after its registration.
#ifndef MOLVEX_APP_STARTUP_H_
#define MOLVEX_APP_STARTUP_H_

#include <string>

struct RunConfig;

void PrintBanner();
void PrintUsage();
/// Reads the configuration into `config` and makes the run ready:
/// addresses, nodelists, semaphore. True on success, false after the
/// reason was logged.
bool Startup(RunConfig& config, const std::string& configFile, bool unpackAtStart);
/// Registered as an exit handler.
void Shutdown();
/// The whole program; returns the exit status.
int MolvexMain(int argc, char* argv[]);

#endif  // MOLVEX_APP_STARTUP_H_
