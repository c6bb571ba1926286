// Molvex: netmail tracker and router for FidoNet-technology networks.
// Program-wide settings, each set once by its configuration statement.
// Strings are empty when their statement was not given.
#ifndef MOLVEX_CONFIG_SETTINGS_H_
#define MOLVEX_CONFIG_SETTINGS_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/ftn_address.h"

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
/// `FileBoxDir:` directory, ends in a separator; empty when not given.
extern std::string FileBoxDir;

/// How a setting statement's argument is written.
enum class SettingForm {
  kNone,          // a flag statement
  kString,        // a quoted string
  kNumber,        // an unsigned number
  kSignedNumber,  // a number with an optional "+" or "-" before it
};

/// The argument as the parser read it.
struct SettingValue {
  std::string text;
  int32_t number = 0;
};

/// One statement that sets a program-wide value: its keyword, the form of
/// its argument, its handler, and what the generic handlers need (target,
/// limits, messages). Handlers return 0, or -1 after ConfigError.
struct SettingStatement {
  int token;
  SettingForm form;
  int (*handler)(const SettingStatement& statement, const SettingValue& value);
  int* flag = nullptr;         // flag statements: the flag and the value set
  int flagValue = 1;
  std::string* text = nullptr; // text statements: the target
  size_t maxLength = 0;        // 0: no limit
  const char* repeated = nullptr;  // "... already set." / "... already defined."
  const char* missing = nullptr;   // "Missed parameter: ..."
  const char* tooLong = nullptr;
};

/// The setting statement of a keyword token; null for other keywords.
const SettingStatement* FindSettingStatement(int token);

// Statements whose arguments the parser reads itself. Each returns 0, or -1
// after ConfigError.

/// `Address:`: our main address.
int HandleAddress(const FtnAddress& address);
/// `Aka:`: one of our addresses and the remote addresses it serves.
int HandleAka(const FtnAddress& aka, const FtnAddress& mask);
/// `Semaphore:` seconds file.
int HandleSemaphore(const char* name, int32_t seconds);
/// `Nodelist:` name [zone]; zone -3 when not given.
int HandleNodelist(const char* name, int zone);
/// `CheckPoints:` 0 Never, 1 Hard, 2 Soft.
int HandleCheckPoints(int mode);

/// Puts every setting, our addresses and the log back as at program start.
/// Tests and fuzzing.
void ResetSettingsForTesting();

#endif  // MOLVEX_CONFIG_SETTINGS_H_
