// Molvex: netmail tracker and router for FidoNet-technology networks.
// Program-wide settings, each set once by its configuration statement.
// Strings are empty when their statement was not given.
#ifndef MOLVEX_CONFIG_SETTINGS_H_
#define MOLVEX_CONFIG_SETTINGS_H_

#include <cstdint>
#include <string>

extern std::string LogFileName;          // LogFile:
extern std::string TimeStampFileName;    // TimeStampFile:
extern int32_t LogLevelSetting;          // LogLevel:, -1 when not given
extern std::string SemaphoreFileName;    // Semaphore: (file)
extern uint32_t SemaphoreTimeout;        // Semaphore: (seconds)
extern std::string TrafficLogTemplate;   // TrafficLogTemplate:
extern int CreateMissingBase;            // CreateMissingBase
extern int ForceINTL;                    // ForceINTL
extern int AgeFromVia;                   // AgeFromVia
extern int LogIgnore;                    // 1; NoLogIgnore clears it
extern int SetViaAlways;                 // SetViaAlways
extern int IgnoreBSY;                    // IgnoreBSY
extern uint32_t MaxAttachSize;           // MaxAttachSize: (global), bytes
extern std::string LoopStr;              // LoopStr: (global)
extern uint32_t MaxAge;                  // MaxAge: (global), days
extern std::string FileInbound;          // FileInbound: (global), ends in a separator
extern int SkipHiddenFiles;              // SkipHiddenFiles
extern std::string OriginText;           // Origin:
extern std::string SysopName;            // SysopName:
extern std::string TearlineText;         // Tearline:
extern int UseNewVia;                    // UseNewVia
extern int UseOwnZone;                   // UseOwnZone (and ForceINTL at start-up)
extern int UseASO;                       // UseASO
extern int UseFileBoxes;                 // UseFileBoxes
extern int SoftCheckInNodelists;         // SoftCheckInNodelists
extern std::string APktDir;              // APktDir:
extern std::string NodelistPath;         // NodelistPath:, ends in a separator
extern int32_t UtcOffsetSetting;         // UTC:, 99 when not given
/// CheckPoints: 0 Never, 1 Hard, 2 Soft.
extern int CheckPointsMode;

/// `Outbound:` directory; empty when not given.
extern std::string OutboundDir;
/// Whether a `TempMail:` base is configured.
extern bool TempMailConfigured;

#endif  // MOLVEX_CONFIG_SETTINGS_H_
