// Molvex: netmail tracker and router for FidoNet-technology networks.
// The program frame: banner, usage, start-up, the run over all blocks and
// the shutdown handler that runs on every exit after its registration.
#ifndef MOLVEX_APP_STARTUP_H_
#define MOLVEX_APP_STARTUP_H_

#include <cstdio>
#include <string>

struct RunConfig;

/// What the command line asks for.
struct CommandLine {
  std::string configFile = "molvex.cfg";
  /// `-u`: unpack the outbound into the `TempMail:` base first.
  bool unpackAtStart = false;
  /// `-t`: timed blocks as if no run had been before today.
  bool force = false;
  /// `--check`: read and check the configuration, change nothing.
  bool check = false;
  /// For `--check`: the nodelist index is compiled here instead of over
  /// the configured one.
  std::string scratchIndex;
};

void PrintBanner();
/// The usage text: on standard output when asked for, on standard error
/// after a wrong command line.
void PrintUsage(FILE* to = stdout);
/// Reads the configuration into `config` and makes the run ready:
/// addresses, nodelists, semaphore (checking only: up to the nodelists).
/// True on success, false after the reason was logged.
bool Startup(RunConfig& config, const CommandLine& line);
/// Registered as an exit handler.
void Shutdown();
/// The whole program; returns the exit status.
int MolvexMain(int argc, char* argv[]);

#endif  // MOLVEX_APP_STARTUP_H_
