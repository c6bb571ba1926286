// Molvex: netmail tracker and router for FidoNet-technology networks.
// One table maps each setting statement to its handler, target and limits;
// generic handlers serve flags and texts, special ones the rest. A handler
// tests everything before it stores, so a refused statement leaves no trace.
#include "config/settings.h"

#include <cstdio>

#include "app/version.h"
#include "config/config_reader.h"
#include "config/lexer.h"
#include "config/pending_handlers.h"
#include "core/file_utils.h"
#include "core/log.h"
#include "nodelist/nodelists.h"
#include "platform/files.h"
#include "process/scan_dir.h"
#include "process/semaphore.h"

std::string LogFileName;
std::string TimeStampFileName;
// -1 marks "LogLevel: not given". SetLogLevel refuses a second statement once this differs from
// -1, and SetLogFile writes its start line unless this is 0.
int32_t LogLevelSetting = -1;
std::string SemaphoreFileName;
uint32_t SemaphoreTimeout = 0;
std::string TrafficLogTemplate;
int CreateMissingBase = 0;
int ForceINTL = 0;
int AgeFromVia = 0;
// Starts at 1, and NoLogIgnore stores 0. SetFlag treats "already equals flagValue" as given, so a
// second NoLogIgnore is refused.
int LogIgnore = 1;
int SetViaAlways = 0;
int IgnoreBSY = 0;
uint32_t MaxAttachSize = 0;
std::string LoopStr;
uint32_t MaxAge = 0;
std::string FileInbound;
int SkipHiddenFiles = 0;
std::string OriginText;
std::string SysopName;
std::string TearlineText;
int UseNewVia = 0;
int UseOwnZone = 0;
int UseASO = 0;
int UseFileBoxes = 0;
int SoftCheckInNodelists = 0;
std::string APktDir;
std::string NodelistPath;
// 99 lies outside the accepted -12..+12 range, so it marks "UTC: not given" for SetUtc's repeat
// check.
int32_t UtcOffsetSetting = 99;
int CheckPointsMode = 0;

std::string OutboundDir;
bool TempMailConfigured = false;
std::string FileBoxDir;

namespace {

using Statement = SettingStatement;
using Value = SettingValue;

// Directory names are equal when they differ only in letter case, in the
// kind of separator, or by one trailing separator.
bool SameDirectory(const std::string& a, const std::string& b) {
  // StripSlash drops one trailing separator from each. "C:\Mail\Out\" and "c:/mail/out" both
  // become 11 characters and then match position by position.
  std::string x = StripSlash(a.c_str()), y = StripSlash(b.c_str());
  if (x.size() != y.size()) return false;
  for (size_t i = 0; i < x.size(); ++i) {
    char p = x[i], q = y[i];
    // Any separator matches any other, so '/' against '\' counts as equal.
    if (platform::IsSeparator(p) && platform::IsSeparator(q)) continue;
    // Only ASCII A-Z are folded to lower case; every other byte must match exactly.
    if (p >= 'A' && p <= 'Z') p = p - 'A' + 'a';
    if (q >= 'A' && q <= 'Z') q = q - 'A' + 'a';
    if (p != q) return false;
  }
  return true;
}

int SetFlag(const Statement& st, const Value&) {
  // A flag counts as given once it holds flagValue, so repeating the statement is refused and
  // nothing changes.
  if (*st.flag == st.flagValue) return ConfigError(st.repeated);
  *st.flag = st.flagValue;
  return 0;
}

int SetText(const Statement& st, const Value& v) {
  // A stored text is never empty, because empty values are refused below. Non-empty therefore
  // means the statement was given. The repeat is reported before a missing or too long value.
  if (!st.text->empty()) return ConfigError(st.repeated);
  if (v.text.empty()) return ConfigError(st.missing);
  // maxLength 0 means no limit. With 70, a 71-character Origin gets the tooLong message and
  // nothing is stored.
  if (st.maxLength && v.text.size() > st.maxLength) return ConfigError(st.tooLong);
  *st.text = v.text;
  return 0;
}

int SetSysopName(const Statement&, const Value& v) {
  if (v.text.empty()) return ConfigError("Missed parameter: Sysop name.");
  // Unlike SetText, a missing name is reported before a repeat.
  if (!SysopName.empty()) return ConfigError("Sysop name already defined.");
  SysopName = v.text;
  return 0;
}

int SetLogFile(const Statement&, const Value& v) {
  if (!LogFileName.empty()) return ConfigError("Log file already defined.");
  if (v.text.empty()) return ConfigError("Missed parameter: Log file name.");
  LogFileName = v.text;
  // A log that cannot be opened says so itself; the read goes on.
  TheLog.Open(LogFileName.c_str());
  // The start line is written unless a LogLevel: 0 came earlier. If no LogLevel was read yet, the
  // setting is still -1 and the line is written.
  if (LogLevelSetting != 0)
    TheLog.SetMsgLevel(100) << "--- Molvex " << kVersion << " started.\n";
  return 0;
}

int SetTimeStampFile(const Statement&, const Value& v) {
  if (!TimeStampFileName.empty())
    return ConfigError("Timestamp file already defined.");
  if (v.text.empty()) return ConfigError("Missed parameter: Timestamp file name.");
  const char* name = v.text.c_str();
  // A file that cannot be written is opened for appending. This creates a missing file without
  // touching an existing one's content, and a failure refuses the statement.
  if (!platform::CanWrite(name)) {
    FILE* f = platform::OpenFile(name, "a");
    if (!f) return ConfigError("Unable to create Timestamp file");
    fclose(f);
  }
  TimeStampFileName = v.text;
  // The name is kept before ReadLastRunTime runs. Its failure gives -1 with no ConfigError message
  // from here.
  return ReadLastRunTime(name) ? 0 : -1;
}

int SetLogLevel(const Statement&, const Value& v) {
  if (LogLevelSetting != -1) return ConfigError("LogLevel already set.");
  if (v.number > 65535)
    return ConfigError("Parameter must be a number between 0 and 65535.");
  // The level takes effect at once, so everything logged while the rest of the configuration is
  // read uses it.
  TheLog.SetLevel(static_cast<uint32_t>(v.number));
  LogLevelSetting = v.number;
  return 0;
}

// The four per-block settings act on the current block once a `ScanDir:`
// was read, and globally before that.

int SetMaxAttachSize(const Statement&, const Value& v) {
  ScanDir* block = CurrentScanDir;
  // CurrentScanDir is null before the first ScanDir: header. Zero means "not set yet", which is
  // why zero is refused as a value below.
  if (block && block->MaxAttachSize)
    return ConfigError("MaxAttachSize for this ScanDir already defined.");
  if (!block && MaxAttachSize)
    return ConfigError("Global MaxAttachSize already defined.");
  if (v.number <= 0) return ConfigError("Parameter must be a number great than 0.");
  if (block)
    block->MaxAttachSize = v.number;
  else
    MaxAttachSize = static_cast<uint32_t>(v.number);
  return 0;
}

int SetMaxAge(const Statement&, const Value& v) {
  ScanDir* block = CurrentScanDir;
  if (block && block->MaxAge)
    return ConfigError("MaxAge for this ScanDir already defined.");
  if (!block && MaxAge) return ConfigError("Global MaxAge already defined.");
  // The range check comes after the repeat check, so a repeated MaxAge: is reported as a repeat
  // even when its value is out of range.
  if (v.number < 1 || v.number > 65535)
    return ConfigError("Parameter must be a number between 1 and 65535.");
  if (block)
    block->MaxAge = v.number;
  else
    MaxAge = static_cast<uint32_t>(v.number);
  return 0;
}

int SetLoopStr(const Statement&, const Value& v) {
  ScanDir* block = CurrentScanDir;
  // Same global or block choice as MaxAttachSize. Here an empty string marks "not set".
  if (block && !block->LoopStr.empty())
    return ConfigError("Loop string for this ScanDir already defined.");
  if (!block && !LoopStr.empty()) return ConfigError("Loop string already defined.");
  if (v.text.empty()) return ConfigError("Missed parameter: Loop string.");
  (block ? block->LoopStr : LoopStr) = v.text;
  return 0;
}

int SetFileInbound(const Statement&, const Value& v) {
  ScanDir* block = CurrentScanDir;
  if (block && !block->FileInbound.empty())
    return ConfigError("File inbound directory for this scandir aready defined.");
  if (!block && !FileInbound.empty())
    return ConfigError("File inbound directory aready defined.");
  if (v.text.empty()) return ConfigError("Missed parameter: Inbound directory name.");
  // The directory must exist when the statement is read. It is stored with a trailing separator
  // from WithSlash.
  if (!DirExists(v.text.c_str()))
    return ConfigError("Unable to open file inbound directory.");
  (block ? block->FileInbound : FileInbound) = WithSlash(v.text.c_str());
  return 0;
}

int SetAPktDir(const Statement&, const Value& v) {
  if (!APktDir.empty()) return ConfigError("APktDir already defined.");
  if (v.text.empty()) return ConfigError("Missed parameter: directory name.");
  if (!DirExists(v.text.c_str())) return ConfigError("Directory not exists.");
  // Refused when it names the same directory as an earlier Outbound:, compared by SameDirectory.
  // OutboundDir carries a trailing separator, which SameDirectory ignores.
  if (!OutboundDir.empty() && SameDirectory(OutboundDir, v.text))
    return ConfigError(
        "APKT directory and Outbound directory should be in different place.");
  // Stored exactly as written, with no separator added.
  APktDir = v.text;
  return 0;
}

int SetOutbound(const Statement&, const Value& v) {
  if (!OutboundDir.empty()) return ConfigError("Outbound directory already defined.");
  if (v.text.empty()) return ConfigError("Missed parameter: Outbound directory name.");
  // Compared like APktDir: does, so the order of the two statements does
  // not decide whether one directory may serve both.
  if (!APktDir.empty() && SameDirectory(APktDir, v.text))
    return ConfigError(
        "APKT directory and Outbound directory should be in different place.");
  // Stored with a trailing separator. Its existence is not tested here.
  OutboundDir = WithSlash(v.text.c_str());
  return 0;
}

int SetNodelistPath(const Statement&, const Value& v) {
  // There is no repeat check, so a later NodelistPath: replaces the earlier one.
  if (v.text.empty()) return ConfigError("Missed parameter: Nodelists path.");
  if (!DirExists(v.text.c_str())) return ConfigError("Directory not found.");
  NodelistPath = WithSlash(v.text.c_str());
  return 0;
}

int SetIndexFile(const Statement&, const Value& v) {
  if (v.text.empty()) return ConfigError("Missed parameter: Index file name.");
  // There is no repeat check here; the name goes straight to NodeLists.
  NodeLists::SetIndexFile(v.text.c_str());
  return 0;
}

int SetMaxNodelistAge(const Statement&, const Value& v) {
  // NodeLists answers with an error text that is empty on success. A non-empty text becomes the
  // ConfigError.
  std::string err = NodeLists::SetMaxAge(static_cast<uint32_t>(v.number));
  return err.empty() ? 0 : ConfigError(err);
}

int SetUtc(const Statement&, const Value& v) {
  if (UtcOffsetSetting != 99) return ConfigError("UTC offset already defined.");
  if (v.number < -12 || v.number > 12)
    return ConfigError("UTC offset must be a number between -12 and +12.");
  UtcOffsetSetting = v.number;
  return 0;
}

int SetScriptFile(const Statement&, const Value&) {
  // Always refused, whatever the value.
  return ConfigError("Molvex compiled withoud script system support. Sorry.");
}

int SetUseFileBoxes(const Statement&, const Value&) {
  if (UseFileBoxes) return ConfigError("UseFileBoxes already set.");
  // FileBoxDir must already be non-empty, so FileBoxDir: has to come before UseFileBoxes in the
  // file.
  if (FileBoxDir.empty())
    return ConfigError("You must define FileBoxDir before UseFileBoxes.");
  UseFileBoxes = 1;
  return 0;
}

// These adapters give the table's handler signature to handlers that take only the text, or
// nothing.
int CallTempMail(const Statement&, const Value& v) { return HandleTempMail(v.text.c_str()); }
int CallTrafficLog(const Statement&, const Value& v) { return HandleTrafficLog(v.text.c_str()); }
int CallFileBoxDir(const Statement&, const Value& v) { return HandleFileBoxDir(v.text.c_str()); }
int CallAddToNullPkt(const Statement&, const Value&) { return HandleAddToNullPkt(); }

// Short names for the value forms the table entries declare.
constexpr SettingForm kNone = SettingForm::kNone;
constexpr SettingForm kString = SettingForm::kString;
constexpr SettingForm kNumber = SettingForm::kNumber;
constexpr SettingForm kSigned = SettingForm::kSignedNumber;

// Builds a SetFlag entry. Fields not named, such as text and maxLength, are value-initialised.
constexpr Statement Flag(int token, int* flag, int value, const char* repeated) {
  return {.token = token, .form = kNone, .handler = SetFlag, .flag = flag,
          .flagValue = value, .repeated = repeated};
}

// Builds a SetText entry. tooLong is only used when maxLength is non-zero.
constexpr Statement Text(int token, std::string* target, size_t maxLength,
               const char* repeated, const char* missing,
               const char* tooLong = nullptr) {
  return {.token = token, .form = kString, .handler = SetText, .text = target,
          .maxLength = maxLength, .repeated = repeated, .missing = missing,
          .tooLong = tooLong};
}

// Builds an entry with its own handler. flag and text stay null, so such an entry must never reach
// SetFlag or SetText.
constexpr Statement Special(int token, SettingForm form,
                  int (*handler)(const Statement&, const Value&)) {
  return {.token = token, .form = form, .handler = handler};
}

// FindSettingStatement returns the first entry with a matching token. A second entry for the same
// token would never be reached.
constexpr Statement kStatements[] = {
    Special(TOK_LOGFILE, kString, SetLogFile),
    Special(TOK_TIMESTAMPFILE, kString, SetTimeStampFile),
    Special(TOK_LOGLEVEL, kNumber, SetLogLevel),
    Text(TOK_TRAFFICLOGTEMPLATE, &TrafficLogTemplate, 0,
         "Template for Traffic log already defined.",
         "Missed parameter: File name of Template for traffic Log."),
    Special(TOK_SCRIPTFILE, kString, SetScriptFile),
    Flag(TOK_CREATEMISSINGBASE, &CreateMissingBase, 1, "CreateMissingBase already set."),
    Flag(TOK_FORCEINTL, &ForceINTL, 1, "ForceINTL already set."),
    Flag(TOK_AGEFROMVIA, &AgeFromVia, 1, "AgeFromVia already set."),
    Flag(TOK_SETVIAALWAYS, &SetViaAlways, 1, "SetViaAlways already set."),
    Flag(TOK_IGNOREBSY, &IgnoreBSY, 1, "IgnoreBSY already set."),
    Flag(TOK_USEOWNZONE, &UseOwnZone, 1, "UseOwnZone already set."),
    Flag(TOK_USEASO, &UseASO, 1, "UseASO already set."),
    Flag(TOK_SOFTCHECKINNODELISTS, &SoftCheckInNodelists, 1,
         "SoftCheckInNodelists already set."),
    Flag(TOK_SKIPHIDDENFILES, &SkipHiddenFiles, 1, "SkipHiddenFiles already set."),
    Flag(TOK_USENEWVIA, &UseNewVia, 1, "NewVIA mode already set."),
    Flag(TOK_NOLOGIGNORE, &LogIgnore, 0, "NoLogIgnore already set."),
    Special(TOK_USEFILEBOXES, kNone, SetUseFileBoxes),
    Special(TOK_MAXATTACHSIZE, kNumber, SetMaxAttachSize),
    Special(TOK_MAXAGE, kNumber, SetMaxAge),
    Special(TOK_LOOPSTR, kString, SetLoopStr),
    Special(TOK_FILEINBOUND, kString, SetFileInbound),
    Text(TOK_ORIGIN, &OriginText, 70, "Origin already defined.",
         "Missed parameter: Origin string.",
         "Origin string too long. Max Origin length is a 70 characters."),
    Text(TOK_TEARLINE, &TearlineText, 70, "Tearline already defined.",
         "Missed parameter: Tearline string.",
         "Tearline string too long. Max Tearline length is a 70 characters."),
    Special(TOK_SYSOPNAME, kString, SetSysopName),
    Special(TOK_APKTDIR, kString, SetAPktDir),
    Special(TOK_NODELISTPATH, kString, SetNodelistPath),
    Special(TOK_INDEXFILE, kString, SetIndexFile),
    Special(TOK_MAXNODELISTAGE, kNumber, SetMaxNodelistAge),
    Special(TOK_UTC, kSigned, SetUtc),
    Special(TOK_OUTBOUND, kString, SetOutbound),
    Special(TOK_TEMPMAIL, kString, CallTempMail),
    Special(TOK_TRAFFICLOG, kString, CallTrafficLog),
    Special(TOK_FILEBOXDIR, kString, CallFileBoxDir),
    Special(TOK_ADDTONULLPKT, kNone, CallAddToNullPkt),
};

}  // namespace

// Linear search that returns null for a token without an entry. The pointer refers into the static
// table and stays valid for the whole run.
const SettingStatement* FindSettingStatement(int token) {
  for (const Statement& st : kStatements)
    if (st.token == token) return &st;
  return nullptr;
}

int HandleAddress(const FtnAddress& address) {
  // OurAddress.zone carries AF_UNDEF until an Address: is accepted, so only the first Address: can
  // succeed.
  if (!(OurAddress.zone & AF_UNDEF)) return ConfigError("Address already defined.");
  if (!address.IsDefined()) return ConfigError("Invalid FTN Address.");
  if (address.IsMask()) return ConfigError("You can't use mask in our address.");
  OurAddress = address;
  return 0;
}

int HandleAka(const FtnAddress& aka, const FtnAddress& mask) {
  // The AKA must be concrete. The paired mask only has to parse to something defined and may use
  // mask characters.
  if (!aka.IsDefined()) return ConfigError("Invalid our addres.");
  if (aka.IsMask()) return ConfigError("Our AKA Address should do not be a mask.");
  if (!mask.IsDefined()) return ConfigError("Invalid address.");
  AddAka(aka, mask);
  return 0;
}

int HandleSemaphore(const char* name, int32_t seconds) {
  if (!SemaphoreFileName.empty()) return ConfigError("Semaphore is already set");
  // A null or empty name is refused. The seconds are stored unsigned.
  if (!name || !*name) return ConfigError("Missed parameter: Semaphore file name.");
  SemaphoreFileName = name;
  SemaphoreTimeout = static_cast<uint32_t>(seconds);
  return 0;
}

int HandleNodelist(const char* name, int zone) {
  std::string err = NodeLists::Add(name, zone);
  return err.empty() ? 0 : ConfigError(err);
}

int HandleCheckPoints(int mode) {
  // Stored as given, with no range or repeat check.
  CheckPointsMode = mode;
  return 0;
}

void ResetSettingsForTesting() {
  // The log is closed and silenced first. Then this file's globals go back to their starting
  // values, along with our address, the AKA list and the last run time.
  TheLog.Close();
  TheLog.SetLevel(0);
  LogFileName.clear();
  TimeStampFileName.clear();
  LogLevelSetting = -1;
  SemaphoreFileName.clear();
  SemaphoreTimeout = 0;
  TrafficLogTemplate.clear();
  CreateMissingBase = ForceINTL = AgeFromVia = 0;
  LogIgnore = 1;
  SetViaAlways = IgnoreBSY = 0;
  MaxAttachSize = 0;
  LoopStr.clear();
  MaxAge = 0;
  FileInbound.clear();
  SkipHiddenFiles = 0;
  OriginText.clear();
  SysopName.clear();
  TearlineText.clear();
  UseNewVia = UseOwnZone = UseASO = UseFileBoxes = SoftCheckInNodelists = 0;
  APktDir.clear();
  NodelistPath.clear();
  UtcOffsetSetting = 99;
  CheckPointsMode = 0;
  OutboundDir.clear();
  TempMailConfigured = false;
  FileBoxDir.clear();
  OurAddress = FtnAddress();
  ReleaseAkaList();
  LastRunTime = 0;
}
