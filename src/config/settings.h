// Molvex: netmail tracker and router for FidoNet-technology networks.
// Settings: the program-wide values that configuration statements set,
// each starting as the configuration's default; and the table of the
// statements that set them, with their checks and messages.
#ifndef MOLVEX_CONFIG_SETTINGS_H_
#define MOLVEX_CONFIG_SETTINGS_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "bases/bad_message.h"
#include "core/ftn_address.h"
#include "core/status.h"

struct RunConfig;
struct ScanDir;

/// `FileBoxType:` values.
enum FileBoxKind { kFileBoxLong = 0, kFileBoxTmlong = 1, kFileBoxTmshort = 2 };
/// `KillRoutedMessage:` values.
enum KillRoutedMode { kKillNever = 0, kKillAlways = 1, kKillFlag = 2 };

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
  bool tempMailConfigured = false; // TempMail:
  std::string fileBoxDir;          // FileBoxDir:, ends in a separator
};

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

/// What a statement acts on: the run configuration being filled and the
/// block whose header was read last (null before the first `ScanDir:`).
struct StatementTarget {
  RunConfig* config;
  ScanDir* block;
};

/// One statement that sets a program-wide value: its keyword, the form of
/// its argument, its handler, and what the generic handlers need (target,
/// limits, messages). A handler tests everything before it stores, so a
/// refused statement leaves no trace; the error holds the message the
/// configuration reports.
struct SettingStatement {
  int token;
  SettingForm form;
  Status (*handler)(const SettingStatement& statement, const SettingValue& value,
                    const StatementTarget& target);
  int Settings::*flag = nullptr;  // flag statements: the flag and the value set
  int flagValue = 1;
  std::string Settings::*text = nullptr;  // text statements: the target
  size_t maxLength = 0;           // 0: no limit
  const char* repeated = nullptr;  // "... already set." / "... already defined."
  const char* missing = nullptr;   // "Missed parameter: ..."
  const char* tooLong = nullptr;
};

/// The setting statement of a keyword token; null for other keywords.
const SettingStatement* FindSettingStatement(int token);

// Statements whose arguments the parser reads itself.

/// `Address:`: our main address.
Status HandleAddress(const FtnAddress& address, const StatementTarget& t);
/// `Aka:`: one of our addresses and the remote addresses it serves.
Status HandleAka(const FtnAddress& aka, const FtnAddress& mask, const StatementTarget& t);
/// `Semaphore:` seconds file.
Status HandleSemaphore(const char* name, int32_t seconds, const StatementTarget& t);
/// `Nodelist:` name [zone]; zone -3 when not given.
Status HandleNodelist(const char* name, int zone, const StatementTarget& t);
/// `CheckPoints:` 0 Never, 1 Hard, 2 Soft.
Status HandleCheckPoints(int mode, const StatementTarget& t);
/// `BadMessages:`; `baseName` is null unless the treatment is kBadMove.
Status HandleBadMessages(BadMailTreatment treatment, const char* baseName,
                         const StatementTarget& t);

#endif  // MOLVEX_CONFIG_SETTINGS_H_
