// Molvex: netmail tracker and router for FidoNet-technology networks.
// Settings: the program-wide values that configuration statements set,
// each starting as the configuration's default.
#ifndef MOLVEX_CONFIG_SETTINGS_H_
#define MOLVEX_CONFIG_SETTINGS_H_

#include <cstdint>
#include <string>

#include "outbound/outbound_options.h"

/// Strings are empty when their statement was not given. The four values
/// a block may set for itself (MaxAge:, MaxAttachSize:, LoopStr:,
/// FileInbound:) live in the run configuration's global limits.
struct Settings {
  std::string logFile;             // LogFile:
  std::string timeStampFile;       // TimeStampFile:
  int32_t LogLevelSetting = -1;    // LogLevel:, -1 when not given
  std::string semaphoreFile;       // Semaphore: (file)
  uint32_t semaphoreTimeout = 0;   // Semaphore: (seconds)
  std::string trafficLogTemplate;  // TrafficLogTemplate:
  int createMissingBase = 0;       // CreateMissingBase
  int ForceINTL = 0;               // ForceINTL
  int ageFromVia = 0;              // AgeFromVia
  int logIgnore = 1;               // NoLogIgnore clears it
  int setViaAlways = 0;            // SetViaAlways
  int ignoreBsy = 0;               // IgnoreBSY
  int skipHiddenFiles = 0;         // SkipHiddenFiles
  std::string origin;              // Origin:
  std::string sysopName;           // SysopName:
  std::string tearline;            // Tearline:
  int useNewVia = 0;               // UseNewVia
  int UseOwnZone = 0;              // UseOwnZone (and ForceINTL at start-up)
  int useAso = 0;                  // UseASO
  int useFileBoxes = 0;            // UseFileBoxes
  int softCheckInNodelists = 0;    // SoftCheckInNodelists
  std::string apktDir;             // APktDir:
  std::string nodelistPath;        // NodelistPath:, ends in a separator
  int32_t utcOffset = 99;          // UTC:, 99 when not given
  int checkPoints = 0;             // CheckPoints: 0 Never, 1 Hard, 2 Soft
  std::string outbound;            // Outbound:, ends in a separator
  std::string fileBoxDir;          // FileBoxDir:, ends in a separator
  FileBoxStyle fileBoxType = kDefaultFileBoxStyle;  // FileBoxType:
  bool fileBoxTypeGiven = false;   // FileBoxType: may be given once
  int addToNullPkt = 0;            // AddToNullPkt
  KillRouted killRoutedMessage = kDefaultKillRouted;  // KillRoutedMessage:
  std::string trafficLog;          // TrafficLog:
};

#endif  // MOLVEX_CONFIG_SETTINGS_H_
