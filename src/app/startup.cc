// Molvex: netmail tracker and router for FidoNet-technology networks.
// The order of the steps and their checkpoint numbers locate a crash in
// the report, so both are kept exactly.
#include "app/startup.h"

#include <clocale>
#include <cstdio>

#include "app/crash.h"
#include "app/getopt.h"
#include "app/script.h"
#include "app/version.h"
#include "bases/pkt_password.h"
#include "config/config_reader.h"
#include "config/settings.h"
#include "core/checkpoint.h"
#include "core/ftn_address.h"
#include "core/log.h"
#include "nodelist/nodelists.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/process.h"
#include "process/scan_dir_list.h"
#include "process/semaphore.h"
#include "process/unpack.h"

int UnpackAtStart = 0;
RunTimes RunStartTime;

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

int Startup() {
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
    return 0;
  }
  if (ConfigFileName.empty()) ConfigFileName = "molvex.cfg";
  CrashCheckpoint = 99105;
  TestCrashPoint("config");
  std::string name = ConfigFileName;
  if (ReadConfig(name.c_str()) != 0) {
    CrashCheckpoint = 9910501;
    return 0;
  }
  CrashCheckpoint = 99106;
  if (!OurAddress.IsDefined()) {
    TheLog.SetMsgLevel(100) << "Error. Own Address is not defined.\n";
    return 0;
  }
  if (ForceINTL) UseOwnZone = 1;
  if (!NodeLists::Prepare()) return 0;
  if (UnpackAtStart) {
    if (OutboundDir.empty()) {
      TheLog.SetMsgLevel(100) << "Outbound directory not specified.\n";
      return 0;
    }
    if (!TempMailConfigured) {
      TheLog.SetMsgLevel(100) << "TempMail base not specified.\n";
      return 0;
    }
  }
  if (!TakeSemaphore()) return 0;
  ScriptReady();
  return ScriptRunIfPresent("BeforeWork") != 2;
}

void Shutdown() {
  ScriptCallIfPresent("AfterWork");
  CrashCheckpoint = 99200;
  ReleaseAkaList();
  CrashCheckpoint = 99201;
  ReleasePktPasswords();
  CrashCheckpoint = 99202;
  ScriptStop();
  if (TheLog.IsOpen() && LogLevelSetting != 0) {
    CrashCheckpoint = 99203;
    TheLog.SetMsgLevel(100) << "--- Molvex " << kVersion << " stopped.\n";
    TheLog.Close();
  }
  CrashCheckpoint = 99204;
  if (!TimeStampFileName.empty()) {
    CrashCheckpoint = 99205;
    int err = platform::SetFileTimes(TimeStampFileName.c_str(),
                                     RunStartTime.atime, RunStartTime.mtime);
    if (err) {
      CrashCheckpoint = 99206;
      TheLog.SetMsgLevel(100) << "Unable to set modification time for file '"
                              << TimeStampFileName << "'. Errno: " << err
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
  RunStartTime.atime = RunStartTime.mtime = platform::Now();
  PrintBanner();
  CrashCheckpoint = 99001;

  bool force = false;
  GetOptState st;
  for (int c; (c = GetOpt(argc, argv, "c:uh?t", &st)) != -1;) {
    switch (c) {
      case 'c':
        ConfigFileName = st.arg;
        break;
      case 'u':
        UnpackAtStart = 1;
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
  if (!Startup()) return -1;
  CrashCheckpoint = 99003;
  if (force) LastRunTime = 0;
  TestCrashPoint("run");
  if (UnpackAtStart && !UnpackOutbound()) return -1;
  if (LogLevelSetting > 4) PrintAllScanDirs();
  RunAllScanDirs();
  return 0;
}
