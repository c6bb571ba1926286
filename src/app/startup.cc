// Molvex: netmail tracker and router for FidoNet-technology networks.
// The order of the steps and their checkpoint numbers locate a crash in
// the report, so both are kept exactly. Every failure below the frame
// comes back here as a value; only this file decides the exit status.
#include "app/startup.h"

#include <clocale>
#include <cstdio>
#include <memory>

#include "app/crash.h"
#include "app/getopt.h"
#include "config/config_reader.h"
#include "config/run_config.h"
#include "core/checkpoint.h"
#include "core/log.h"
#include "core/version.h"
#include "outbound/unpack.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/read_only_file_system.h"
#include "process/scan_dir.h"
#include "process/script.h"
#include "process/semaphore.h"

namespace {

// What the exit handler needs. It runs after main has returned (or from
// the crash handler's exit), when the run configuration is gone, so the
// few values are copied here as soon as the configuration has been read.
struct ShutdownState {
  int64_t start = 0;
  std::string timeStampFile;
  int32_t logLevelSetting = -1;
  // The run configuration's, which is the host's and outlives it.
  platform::FileSystem* fs = nullptr;
};
ShutdownState g_shutdown;

}  // namespace

void PrintBanner() {
  printf("Molvex %s  Netmail tracker and router for FidoNet networks\n\n",
         kVersion);
  fflush(stdout);
}

void PrintUsage(FILE* to) {
  fprintf(to, "Syntax: molvex -c \"ConfigFile\"   - To select configuration file\n");
  fprintf(to, "               -u                - Unpack outbound\n");
  fprintf(to, "               -t                - Do ScanDir: with expired date of execution\n");
  fprintf(to, "               -h | -?           - To get this text again\n");
  fprintf(to, "               -V | --version    - Print the version and exit\n");
  fprintf(to, "               --check           - Check the configuration, change nothing\n");
  fprintf(to, "\n");
  fflush(to);
}

bool Startup(RunConfig& config, const CommandLine& line) {
  CrashCheckpoint = 99100;
  platform::InstallFatalSignalHandler(CrashHandler);
  // From here a stop signal only asks the run to end, which it does at the
  // next place where that leaves everything whole.
  platform::InstallStopSignalHandlers();
  CrashCheckpoint = 99101;
  platform::InitTimeZone();
  CrashCheckpoint = 99102;
  TheLog.SetLevel(2);
  // The message-base kit is our own code and needs no initialisation.
  CrashCheckpoint = 99103;
  CrashCheckpoint = 99104;
  if (ScriptStart() != 1) {
    TheLog.SetMsgLevel(100) << "Unable to start script system\n";
    return false;
  }
  CrashCheckpoint = 99105;
  TestCrashPoint("config");
  config.checkOnly = line.check;
  ConfigReader reader(&config);
  int read = reader.ReadFile(line.configFile);
  if (!line.check) {
    g_shutdown.timeStampFile = config.settings.timeStampFile;
    g_shutdown.logLevelSetting = config.settings.LogLevelSetting;
    g_shutdown.fs = config.fs;
  }
  if (read != 0) {
    CrashCheckpoint = 9910501;
    return false;
  }
  CrashCheckpoint = 99106;
  if (!config.own.main().IsDefined()) {
    TheLog.SetMsgLevel(100) << "Error. Own Address is not defined.\n";
    return false;
  }
  config.Finish();
  // A check compiles the nodelists, and so finds their errors, without
  // touching the index the runs use.
  if (line.check) config.nodelists.SetIndexFile(line.scratchIndex.c_str());
  if (!config.nodelists.Prepare()) return false;
  if (line.unpackAtStart) {
    if (config.settings.outbound.empty()) {
      TheLog.SetMsgLevel(100) << "Outbound directory not specified.\n";
      return false;
    }
    if (!config.tempMail) {
      TheLog.SetMsgLevel(100) << "TempMail base not specified.\n";
      return false;
    }
  }
  if (line.check) return true;
  if (!TakeSemaphore(*config.fs, config.settings.semaphoreFile, config.settings.semaphoreTimeout,
                     [] { return platform::StopSignal() != 0; }))
    return false;
  ScriptReady();
  return ScriptRunIfPresent("BeforeWork") != 2;
}

namespace {

// `-u`: the outbound into the `TempMail:` base, before any block runs.
bool UnpackIntoTempMail(RunConfig& config, RunContext& ctx) {
  MsgBase* base = config.tempMail.get();
  if (base->Open() != 1) {
    TheLog.SetMsgLevel(100) << "Unable to open TempMail base.\n";
    return false;
  }
  const bool ok = UnpackOutbound(ctx, base, nullptr);
  base->Close();
  return ok;
}

}  // namespace

void Shutdown() {
  ScriptCallIfPresent("AfterWork");
  CrashCheckpoint = 99200;
  CrashCheckpoint = 99201;
  CrashCheckpoint = 99202;
  ScriptStop();
  if (TheLog.IsOpen() && g_shutdown.logLevelSetting != 0) {
    CrashCheckpoint = 99203;
    TheLog.Announce() << "--- Molvex " << kVersion << " stopped.\n";
    TheLog.Close();
  }
  CrashCheckpoint = 99204;
  if (!g_shutdown.timeStampFile.empty() && g_shutdown.fs) {
    CrashCheckpoint = 99205;
    int err = g_shutdown.fs->SetTimes(g_shutdown.timeStampFile, g_shutdown.start,
                                      g_shutdown.start);
    if (err) {
      CrashCheckpoint = 99206;
      TheLog.SetMsgLevel(100) << "Unable to set modification time for file '"
                              << g_shutdown.timeStampFile << "'. Errno: " << err
                              << "\n";
      CrashCheckpoint = 99207;
    }
    CrashCheckpoint = 99208;
  }
  ReleaseSemaphore();
  CrashCheckpoint = 99209;
}

namespace {

constexpr int kCheckOption = 256;

// Reads the command line into *line: -1 to go on, else the exit status
// (help, version, a wrong command line).
int ReadCommandLine(int argc, char* argv[], CommandLine* line) {
  static constexpr LongOption kLongOptions[] = {
      {"help", 'h'}, {"version", 'V'}, {"check", kCheckOption}, {nullptr, 0}};
  GetOptState st;
  for (int c; (c = GetOpt(argc, argv, "c:uh?tV", &st, kLongOptions)) != -1;) {
    switch (c) {
      case 'c':
        line->configFile = st.arg;
        break;
      case 'u':
        line->unpackAtStart = true;
        break;
      case 't':
        line->force = true;
        break;
      case kCheckOption:
        line->check = true;
        break;
      case 'V':  // the banner gave the version
        return 0;
      default:
        if (st.failed) {
          PrintUsage(stderr);
          return 2;
        }
        PrintUsage(stdout);  // -h, -?, --help
        return 0;
    }
  }
  return -1;
}

// `--check`: the configuration read as a run reads it, on a file system
// that refuses every change, the nodelists compiled into a scratch
// directory; then the block listing.
int CheckConfiguration(CommandLine line) {
  std::string scratch;
  if (int err = platform::MakeScratchDirectory(&scratch)) {
    TheLog.SetMsgLevel(100) << "Unable to create a temporary directory: "
                            << platform::SystemErrorText(err) << "\n";
    return -1;
  }
  line.scratchIndex = scratch + "/molvex.ndl";
  bool ok = false;
  {
    platform::ReadOnlyFileSystem fs(platform::HostFileSystem(), scratch);
    auto config = std::make_unique<RunConfig>(fs);
    ok = Startup(*config, line);
    if (ok) {
      // A check is asked for to be read: its listing shows even where
      // LogLevel: keeps the runs quiet.
      if (TheLog.Level() < 2) TheLog.SetLevel(2);
      PrintAllScanDirs(config->blocks, 102);
      TheLog.SetMsgLevel(102) << "Configuration '" << line.configFile
                              << "' checked: no errors.\n";
    }
  }
  platform::RemoveScratchDirectory(scratch);
  return ok ? 0 : -1;
}

// The status of a run that was asked to stop by a signal; `status` when
// none came.
int AfterStop(int status) {
  const int sig = platform::StopSignal();
  if (sig == 0) return status;
  TheLog.SetMsgLevel(101) << "Stopped by " << platform::SignalName(sig)
                          << "; what is left waits for the next run.\n";
  return status != 0 ? status : 128 + sig;
}

}  // namespace

int MolvexMain(int argc, char* argv[]) {
  setlocale(LC_CTYPE, "");
  CrashCheckpoint = 99000;
  g_shutdown.start = platform::Now();
  PrintBanner();
  CrashCheckpoint = 99001;

  CommandLine line;
  if (int status = ReadCommandLine(argc, argv, &line); status >= 0) return status;
  if (line.check) return CheckConfiguration(line);

  platform::RegisterExitHandler(Shutdown);
  CrashCheckpoint = 99002;
  auto config = std::make_unique<RunConfig>(platform::HostFileSystem());
  // A start-up that ends early for a signal (while waiting for the
  // semaphore) is a stop, not a failure.
  if (!Startup(*config, line)) return AfterStop(platform::StopSignal() ? 0 : -1);
  CrashCheckpoint = 99003;
  RunContext ctx = config->Context();
  if (line.force) ctx.lastRunTime = 0;
  ctx.unpack = UnpackOutbound;
  ctx.stopRequested = [] { return platform::StopSignal() != 0; };
  TestCrashPoint("run");
  if (line.unpackAtStart && !UnpackIntoTempMail(*config, ctx)) return AfterStop(-1);
  if (TheLog.Shows(105)) PrintAllScanDirs(config->blocks);
  const BlockResult result = RunAllScanDirs(config->blocks, ctx);
  TheLog.SetMsgLevel(102) << ctx.tally.Summary() << "\n";
  int status = result == BlockResult::kExit || result == BlockResult::kFailed ? -1 : 0;
  if (ctx.systemWriteErrors > 0) {
    // Mail that could not be written must not pass for a good run in cron.
    TheLog.SetMsgLevel(100) << "Writes failed with a system error: "
                            << ctx.systemWriteErrors << ".\n";
    status = -1;
  }
  return AfterStop(status);
}
