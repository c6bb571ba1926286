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
};
ShutdownState g_shutdown;

}  // namespace

void PrintBanner() {
  printf("Molvex %s  Netmail tracker and router for FidoNet networks\n\n",
         kVersion);
  fflush(stdout);
}

void PrintUsage() {
  printf("Syntax: molvex -c \"ConfigFile\"   - To select configuration file\n");
  printf("               -u                - Unpack outbound\n");
  printf("               -t                - Do ScanDir: with expired date of execution\n");
  printf("               -h | -?           - To get this text again\n");
  printf("\n");
  fflush(stdout);
}

bool Startup(RunConfig& config, const std::string& configFile, bool unpackAtStart) {
  CrashCheckpoint = 99100;
  platform::InstallFatalSignalHandler(CrashHandler);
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
  ConfigReader reader(&config);
  int read = reader.ReadFile(configFile);
  g_shutdown.timeStampFile = config.settings.timeStampFile;
  g_shutdown.logLevelSetting = config.settings.LogLevelSetting;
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
  if (!config.nodelists.Prepare()) return false;
  if (unpackAtStart) {
    if (config.settings.outbound.empty()) {
      TheLog.SetMsgLevel(100) << "Outbound directory not specified.\n";
      return false;
    }
    if (!config.tempMail) {
      TheLog.SetMsgLevel(100) << "TempMail base not specified.\n";
      return false;
    }
  }
  if (!TakeSemaphore(config.settings.semaphoreFile, config.settings.semaphoreTimeout))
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
    TheLog.SetMsgLevel(100) << "--- Molvex " << kVersion << " stopped.\n";
    TheLog.Close();
  }
  CrashCheckpoint = 99204;
  if (!g_shutdown.timeStampFile.empty()) {
    CrashCheckpoint = 99205;
    int err = platform::SetFileTimes(g_shutdown.timeStampFile.c_str(),
                                     g_shutdown.start, g_shutdown.start);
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

int MolvexMain(int argc, char* argv[]) {
  setlocale(LC_CTYPE, "");
  CrashCheckpoint = 99000;
  g_shutdown.start = platform::Now();
  PrintBanner();
  CrashCheckpoint = 99001;

  std::string configFile = "molvex.cfg";
  bool unpackAtStart = false;
  bool force = false;
  GetOptState st;
  for (int c; (c = GetOpt(argc, argv, "c:uh?t", &st)) != -1;) {
    switch (c) {
      case 'c':
        configFile = st.arg;
        break;
      case 'u':
        unpackAtStart = true;
        break;
      case 't':
        force = true;
        break;
      default:  // -h, -? and every error
        PrintUsage();
        return 0;
    }
  }

  platform::RegisterExitHandler(Shutdown);
  CrashCheckpoint = 99002;
  auto config = std::make_unique<RunConfig>();
  if (!Startup(*config, configFile, unpackAtStart)) return -1;
  CrashCheckpoint = 99003;
  RunContext ctx = config->Context();
  if (force) ctx.lastRunTime = 0;
  ctx.unpack = UnpackOutbound;
  TestCrashPoint("run");
  if (unpackAtStart && !UnpackIntoTempMail(*config, ctx)) return -1;
  if (TheLog.Shows(105)) PrintAllScanDirs(config->blocks);
  if (RunAllScanDirs(config->blocks, ctx) == BlockResult::kExit) return -1;
  if (ctx.systemWriteErrors > 0) {
    // Mail that could not be written must not pass for a good run in cron.
    TheLog.SetMsgLevel(100) << "Writes failed with a system error: "
                            << ctx.systemWriteErrors << ".\n";
    return -1;
  }
  return 0;
}
