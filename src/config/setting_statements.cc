// Molvex: netmail tracker and router for FidoNet-technology networks.
// One table maps each setting statement to its handler, target and limits;
// generic handlers serve flags and texts, special ones the rest. A handler
// tests everything before it stores, so a refused statement leaves no trace.
#include "config/setting_statements.h"

#include <cstdio>
#include <memory>

#include "bases/base_factory.h"
#include "bases/msg_base.h"
#include "config/lexer.h"
#include "config/run_config.h"
#include "core/file_utils.h"
#include "core/log.h"
#include "core/oem.h"
#include "core/version.h"
#include "nodelist/nodelists.h"
#include "platform/file_ops.h"
#include "platform/files.h"
#include "process/scan_dir.h"
#include "process/semaphore.h"

namespace {

using Statement = SettingStatement;
using Value = SettingValue;
using Target = StatementTarget;

// Wraps a fixed message as a failed Status.
Status Error(const char* message) { return Status::Error(message); }

// Directory names are equal when they differ only in letter case, in the
// kind of separator, or by one trailing separator.
bool SameDirectory(const std::string& a, const std::string& b) {
  // For example, "C:\Out\" and "c:/out" become "C:\Out" and "c:/out". They have the same length,
  // each separator pair matches whatever its kind, and the letters match after lowering, so the
  // result is true.
  std::string x = StripSlash(a.c_str()), y = StripSlash(b.c_str());
  if (x.size() != y.size()) return false;
  for (size_t i = 0; i < x.size(); ++i) {
    char p = x[i], q = y[i];
    if (platform::IsSeparator(p) && platform::IsSeparator(q)) continue;
    if (AsciiLower(p) != AsciiLower(q)) return false;
  }
  return true;
}

// The member pointer in the table picks which Settings int to set. A flag that already holds the
// statement's value counts as a repeat, whatever that value is.
Status SetFlag(const Statement& st, const Value&, const Target& t) {
  int& flag = t.config->settings.*st.flag;
  if (flag == st.flagValue) return Error(st.repeated);
  flag = st.flagValue;
  return Status();
}

// The repeat test comes before the missing test. A `maxLength` of 0 means no limit; Origin has a
// limit of 70, so a 71-character origin gets `tooLong`.
Status SetText(const Statement& st, const Value& v, const Target& t) {
  std::string& text = t.config->settings.*st.text;
  if (!text.empty()) return Error(st.repeated);
  if (v.text.empty()) return Error(st.missing);
  if (st.maxLength && v.text.size() > st.maxLength) return Error(st.tooLong);
  text = v.text;
  return Status();
}

// Unlike SetText, an empty name is reported before a repeat.
Status SetSysopName(const Statement&, const Value& v, const Target& t) {
  std::string& sysop = t.config->settings.sysopName;
  if (v.text.empty()) return Error("Missed parameter: Sysop name.");
  if (!sysop.empty()) return Error("Sysop name already defined.");
  sysop = v.text;
  return Status();
}

// The name is stored even in check mode, so a second `LogFile:` is still refused as a repeat.
Status SetLogFile(const Statement&, const Value& v, const Target& t) {
  Settings& s = t.config->settings;
  if (!s.logFile.empty()) return Error("Log file already defined.");
  if (v.text.empty()) return Error("Missed parameter: Log file name.");
  s.logFile = v.text;
  // A check writes nothing, not even the start line.
  if (t.config->checkOnly) return Status();
  // A log that cannot be opened says so itself; the read goes on.
  TheLog.Open(s.logFile.c_str());
  // The start line is written unless LogLevel was set to 0 before this statement. An unset level
  // (-1) or any nonzero one lets it through.
  if (s.LogLevelSetting != 0)
    TheLog.Announce() << "--- Molvex " << kVersion << " started.\n";
  return Status();
}

Status SetTimeStampFile(const Statement&, const Value& v, const Target& t) {
  Settings& s = t.config->settings;
  if (!s.timeStampFile.empty()) return Error("Timestamp file already defined.");
  if (v.text.empty()) return Error("Missed parameter: Timestamp file name.");
  const char* name = v.text.c_str();
  platform::FileSystem& fs = *t.config->fs;
  // In check mode it tests the file if it exists, else its directory, which is "." for a bare
  // name. The test is for write access, so nothing is created.
  if (t.config->checkOnly) {
    // What creating it would find, without creating it.
    const bool exists = platform::PathExists(fs, name);
    std::string where = exists ? v.text : platform::DirectoryOf(v.text);
    if (where.empty()) where = ".";
    if (fs.Access(where, false, true) != 0) return Error("Unable to create Timestamp file");
  } else if (fs.Access(v.text, false, true) != 0) {
    std::unique_ptr<platform::File> f;
    if (fs.Open(v.text, platform::OpenMode::kAppend, &f) != 0)
      return Error("Unable to create Timestamp file");
  }
  // The name is kept even when reading the last run time fails. The failure is already logged, so
  // Reported adds no second message.
  s.timeStampFile = v.text;
  // A failure has been logged.
  return ReadLastRunTime(fs, name, &t.config->lastRunTime) ? Status()
                                                            : Status::Reported();
}

// -1 marks the level as unset. The level reaches the log at once, so later statements such as
// `LogFile:` already see it.
Status SetLogLevel(const Statement&, const Value& v, const Target& t) {
  Settings& s = t.config->settings;
  if (s.LogLevelSetting != -1) return Error("LogLevel already set.");
  if (v.number > 65535) return Error("Parameter must be a number between 0 and 65535.");
  TheLog.SetLevel(static_cast<uint32_t>(v.number));
  s.LogLevelSetting = v.number;
  return Status();
}

// The four per-block settings act on the current block once a `ScanDir:`
// was read, and globally before that.

Status SetMaxAttachSize(const Statement&, const Value& v, const Target& t) {
  // A zero size means unset, which is why only positive values are taken. `t.block` picks the
  // block's own limits or the global ones.
  BlockLimits& global = t.config->globalLimits;
  if (t.block && t.block->own.maxAttachSize)
    return Error("MaxAttachSize for this ScanDir already defined.");
  if (!t.block && global.maxAttachSize)
    return Error("Global MaxAttachSize already defined.");
  if (v.number <= 0) return Error("Parameter must be a number great than 0.");
  (t.block ? t.block->own : global).maxAttachSize = static_cast<uint32_t>(v.number);
  return Status();
}

// 0 means unset, so the accepted range starts at 1.
Status SetMaxAge(const Statement&, const Value& v, const Target& t) {
  BlockLimits& global = t.config->globalLimits;
  if (t.block && t.block->own.maxAge)
    return Error("MaxAge for this ScanDir already defined.");
  if (!t.block && global.maxAge) return Error("Global MaxAge already defined.");
  if (v.number < 1 || v.number > 65535)
    return Error("Parameter must be a number between 1 and 65535.");
  (t.block ? t.block->own : global).maxAge = static_cast<uint32_t>(v.number);
  return Status();
}

Status SetLoopStr(const Statement&, const Value& v, const Target& t) {
  BlockLimits& global = t.config->globalLimits;
  if (t.block && !t.block->own.loopStr.empty())
    return Error("Loop string for this ScanDir already defined.");
  if (!t.block && !global.loopStr.empty()) return Error("Loop string already defined.");
  if (v.text.empty()) return Error("Missed parameter: Loop string.");
  (t.block ? t.block->own : global).loopStr = v.text;
  return Status();
}

// The directory must exist now. It is stored with a trailing separator.
Status SetFileInbound(const Statement&, const Value& v, const Target& t) {
  BlockLimits& global = t.config->globalLimits;
  if (t.block && !t.block->own.fileInbound.empty())
    return Error("File inbound directory for this scandir aready defined.");
  if (!t.block && !global.fileInbound.empty())
    return Error("File inbound directory aready defined.");
  if (v.text.empty()) return Error("Missed parameter: Inbound directory name.");
  if (!DirExists(v.text.c_str(), *t.config->fs))
    return Error("Unable to open file inbound directory.");
  (t.block ? t.block->own : global).fileInbound = WithSlash(v.text.c_str());
  return Status();
}

Status SetAPktDir(const Statement&, const Value& v, const Target& t) {
  Settings& s = t.config->settings;
  if (!s.apktDir.empty()) return Error("APktDir already defined.");
  if (v.text.empty()) return Error("Missed parameter: directory name.");
  // The APKT directory must exist and must differ from an outbound given earlier. SetOutbound
  // makes the same test in the other order.
  if (!DirExists(v.text.c_str(), *t.config->fs)) return Error("Directory not exists.");
  if (!s.outbound.empty() && SameDirectory(s.outbound, v.text))
    return Error("APKT directory and Outbound directory should be in different place.");
  s.apktDir = v.text;
  return Status();
}

Status SetOutbound(const Statement&, const Value& v, const Target& t) {
  Settings& s = t.config->settings;
  if (!s.outbound.empty()) return Error("Outbound directory already defined.");
  if (v.text.empty()) return Error("Missed parameter: Outbound directory name.");
  // Compared like APktDir: does, so the order of the two statements does
  // not decide whether one directory may serve both.
  if (!s.apktDir.empty() && SameDirectory(s.apktDir, v.text))
    return Error("APKT directory and Outbound directory should be in different place.");
  // Storing a trailing separator does not disturb the later APktDir comparison, because
  // SameDirectory ignores one trailing separator.
  s.outbound = WithSlash(v.text.c_str());
  return Status();
}

// Not guarded against repeats: a later statement replaces the path. Each `Nodelist:` uses the path
// set before it (see HandleNodelist).
Status SetNodelistPath(const Statement&, const Value& v, const Target& t) {
  if (v.text.empty()) return Error("Missed parameter: Nodelists path.");
  if (!DirExists(v.text.c_str(), *t.config->fs)) return Error("Directory not found.");
  t.config->settings.nodelistPath = WithSlash(v.text.c_str());
  return Status();
}

Status SetIndexFile(const Statement&, const Value& v, const Target& t) {
  if (v.text.empty()) return Error("Missed parameter: Index file name.");
  t.config->nodelists.SetIndexFile(v.text.c_str());
  return Status();
}

Status SetMaxNodelistAge(const Statement&, const Value& v, const Target& t) {
  // Range and repeat checks are left to NodeLists.
  return t.config->nodelists.SetMaxAge(static_cast<uint32_t>(v.number));
}

Status SetUtc(const Statement&, const Value& v, const Target& t) {
  Settings& s = t.config->settings;
  // 99 marks the offset as unset. Accepted values run from -12 to 12.
  if (s.utcOffset != 99) return Error("UTC offset already defined.");
  if (v.number < -12 || v.number > 12)
    return Error("UTC offset must be a number between -12 and +12.");
  s.utcOffset = v.number;
  return Status();
}

Status SetScriptFile(const Statement&, const Value&, const Target&) {
  // Refuses every `ScriptFile:` statement.
  return Error("Molvex compiled withoud script system support. Sorry.");
}

Status SetUseFileBoxes(const Statement&, const Value&, const Target& t) {
  Settings& s = t.config->settings;
  if (s.useFileBoxes) return Error("UseFileBoxes already set.");
  // `FileBoxDir:` has to come first. A later `UseFileBoxes:` will fail this test if none was
  // given.
  if (s.fileBoxDir.empty()) return Error("You must define FileBoxDir before UseFileBoxes.");
  s.useFileBoxes = 1;
  return Status();
}

// May be repeated, with the last existing directory winning. The directory must exist when the
// statement is read.
Status SetFileBoxDir(const Statement&, const Value& v, const Target& t) {
  if (v.text.empty()) return Error("Missed parameter: FileBox path.");
  if (!DirExists(v.text.c_str(), *t.config->fs)) return Error("Directory not found.");
  t.config->settings.fileBoxDir = WithSlash(v.text.c_str());
  return Status();
}

// The base `-u` unpacks the outbound into, attached as the bases that
// receive moved and copied messages are.
Status SetTempMail(const Statement&, const Value& v, const Target& t) {
  RunConfig& config = *t.config;
  if (config.tempMail) return Error("Directory for TempMail already defined.");
  if (v.text.empty()) return Error("Missed parameter: TempMail base name.");
  const BaseKind& kind = BaseKindOf(v.text.c_str());
  if (!kind.make) return Error(kind.unavailable);
  // The base is made with the options as they stand now. If Set or CanWrite fails, the base is
  // dropped and `tempMail` stays null, so a corrected statement is not taken as a repeat.
  std::unique_ptr<MsgBase> base = kind.make(config.BaseOptionsNow());
  if (!base->Set(v.text.c_str(), BaseUse::kStore)) return Error("Unable to open TempMail base.");
  if (Status s = base->CanWrite(); !s.ok()) return s;
  config.tempMail = std::move(base);
  return Status();
}

// Short names that keep the table rows readable.
constexpr SettingForm kNone = SettingForm::kNone;
constexpr SettingForm kString = SettingForm::kString;
constexpr SettingForm kNumber = SettingForm::kNumber;
constexpr SettingForm kSigned = SettingForm::kSignedNumber;

// Builds a flag row. Designated initializers leave every unnamed field at its default from the
// header.
constexpr Statement Flag(int token, int Settings::*flag, int value,
                         const char* repeated) {
  return {.token = token, .form = kNone, .handler = SetFlag, .flag = flag,
          .flagValue = value, .repeated = repeated};
}

// Builds a text row served by SetText. `tooLong` may stay null only when `maxLength` is 0.
constexpr Statement Text(int token, std::string Settings::*target, size_t maxLength,
               const char* repeated, const char* missing,
               const char* tooLong = nullptr) {
  return {.token = token, .form = kString, .handler = SetText, .text = target,
          .maxLength = maxLength, .repeated = repeated, .missing = missing,
          .tooLong = tooLong};
}

// Builds a row for a handler that needs no generic fields.
constexpr Statement Special(int token, SettingForm form,
                            Status (*handler)(const Statement&, const Value&,
                                              const Target&)) {
  return {.token = token, .form = form, .handler = handler};
}

// Rows are searched in order by token, so the position of a row only matters if a token appears
// more than once.
constexpr Statement kStatements[] = {
    Special(TOK_LOGFILE, kString, SetLogFile),
    Special(TOK_TIMESTAMPFILE, kString, SetTimeStampFile),
    Special(TOK_LOGLEVEL, kNumber, SetLogLevel),
    Text(TOK_TRAFFICLOGTEMPLATE, &Settings::trafficLogTemplate, 0,
         "Template for Traffic log already defined.",
         "Missed parameter: File name of Template for traffic Log."),
    Special(TOK_SCRIPTFILE, kString, SetScriptFile),
    Flag(TOK_CREATEMISSINGBASE, &Settings::createMissingBase, 1, "CreateMissingBase already set."),
    Flag(TOK_FORCEINTL, &Settings::ForceINTL, 1, "ForceINTL already set."),
    Flag(TOK_AGEFROMVIA, &Settings::ageFromVia, 1, "AgeFromVia already set."),
    Flag(TOK_SETVIAALWAYS, &Settings::setViaAlways, 1, "SetViaAlways already set."),
    Flag(TOK_IGNOREBSY, &Settings::ignoreBsy, 1, "IgnoreBSY already set."),
    Flag(TOK_USEOWNZONE, &Settings::UseOwnZone, 1, "UseOwnZone already set."),
    Flag(TOK_USEASO, &Settings::useAso, 1, "UseASO already set."),
    Flag(TOK_SOFTCHECKINNODELISTS, &Settings::softCheckInNodelists, 1,
         "SoftCheckInNodelists already set."),
    Flag(TOK_SKIPHIDDENFILES, &Settings::skipHiddenFiles, 1, "SkipHiddenFiles already set."),
    Flag(TOK_USENEWVIA, &Settings::useNewVia, 1, "NewVIA mode already set."),
    Flag(TOK_NOLOGIGNORE, &Settings::logIgnore, 0, "NoLogIgnore already set."),
    Special(TOK_USEFILEBOXES, kNone, SetUseFileBoxes),
    Special(TOK_MAXATTACHSIZE, kNumber, SetMaxAttachSize),
    Special(TOK_MAXAGE, kNumber, SetMaxAge),
    Special(TOK_LOOPSTR, kString, SetLoopStr),
    Special(TOK_FILEINBOUND, kString, SetFileInbound),
    Text(TOK_ORIGIN, &Settings::origin, 70, "Origin already defined.",
         "Missed parameter: Origin string.",
         "Origin string too long. Max Origin length is a 70 characters."),
    Text(TOK_TEARLINE, &Settings::tearline, 70, "Tearline already defined.",
         "Missed parameter: Tearline string.",
         "Tearline string too long. Max Tearline length is a 70 characters."),
    Special(TOK_SYSOPNAME, kString, SetSysopName),
    Special(TOK_APKTDIR, kString, SetAPktDir),
    Special(TOK_NODELISTPATH, kString, SetNodelistPath),
    Special(TOK_INDEXFILE, kString, SetIndexFile),
    Special(TOK_MAXNODELISTAGE, kNumber, SetMaxNodelistAge),
    Special(TOK_UTC, kSigned, SetUtc),
    Special(TOK_OUTBOUND, kString, SetOutbound),
    Special(TOK_TEMPMAIL, kString, SetTempMail),
    Text(TOK_TRAFFICLOG, &Settings::trafficLog, 0, "Traffic log already defined.",
         "Missed parameter: Traffic log file name."),
    Special(TOK_FILEBOXDIR, kString, SetFileBoxDir),
    Flag(TOK_ADDTONULLPKT, &Settings::addToNullPkt, 1, "AddToNullPkt is already set."),
};

}  // namespace

// A linear search over the table. A token with no row gives null.
const SettingStatement* FindSettingStatement(int token) {
  for (const Statement& st : kStatements)
    if (st.token == token) return &st;
  return nullptr;
}

Status HandleAddress(const FtnAddress& address, const StatementTarget& t) {
  OwnAddresses& own = t.config->own;
  // The AF_UNDEF bit in the main zone marks that no `Address:` has been accepted yet.
  if (!(own.main().zone & AF_UNDEF)) return Error("Address already defined.");
  if (!address.IsDefined()) return Error("Invalid FTN Address.");
  if (address.IsMask()) return Error("You can't use mask in our address.");
  own.SetMain(address);
  return Status();
}

// Any number of `Aka:` statements are accepted. The served address may be a mask, but our own AKA
// may not.
Status HandleAka(const FtnAddress& aka, const FtnAddress& mask, const StatementTarget& t) {
  if (!aka.IsDefined()) return Error("Invalid our addres.");
  if (aka.IsMask()) return Error("Our AKA Address should do not be a mask.");
  if (!mask.IsDefined()) return Error("Invalid address.");
  t.config->own.AddAka(aka, mask);
  return Status();
}

Status HandleSemaphore(const char* name, int32_t seconds, const StatementTarget& t) {
  Settings& s = t.config->settings;
  if (!s.semaphoreFile.empty()) return Error("Semaphore is already set");
  // A null or empty name is refused. The seconds are stored without a range check.
  if (!name || !*name) return Error("Missed parameter: Semaphore file name.");
  s.semaphoreFile = name;
  s.semaphoreTimeout = static_cast<uint32_t>(seconds);
  return Status();
}

Status HandleNodelist(const char* name, int zone, const StatementTarget& t) {
  // Uses `nodelistPath` as it stands now, so `NodelistPath:` must come before the `Nodelist:`
  // statements it applies to.
  return t.config->nodelists.Add(name, zone, t.config->settings.nodelistPath);
}

Status HandleCheckPoints(int mode, const StatementTarget& t) {
  // Not guarded, so the last `CheckPoints:` wins. KillRoutedMessage works the same way.
  t.config->settings.checkPoints = mode;
  return Status();
}

Status HandleFileBoxType(FileBoxStyle kind, const StatementTarget& t) {
  Settings& s = t.config->settings;
  // Every style is a valid value, so a separate flag records that the statement was given.
  if (s.fileBoxTypeGiven) return Error("FileBoxType: already defined.");
  s.fileBoxTypeGiven = true;
  s.fileBoxType = kind;
  return Status();
}

Status HandleKillRoutedMessage(KillRouted mode, const StatementTarget& t) {
  t.config->settings.killRoutedMessage = mode;
  return Status();
}

Status HandleBadMessages(BadMailTreatment treatment, const char* baseName,
                         const StatementTarget& t) {
  BadMessagesPolicy& policy = t.config->badMessages;
  if (policy.given) return Error("BadMessages: already defined.");
  std::unique_ptr<MsgBase> base;
  // Only the move treatment opens a base; the other treatments store a null base. The opened base
  // is kept only after every test has passed.
  if (treatment == kBadMove) {
    std::string name = baseName ? baseName : "";
    if (name.empty()) return Error("Missed Message base name.");
    // A bad message is stored by its raw bytes: only a kind that takes raw
    // copies can receive one.
    if (!BaseKindOf(name.c_str()).takesRawCopies)
      return Error("You can use only MSG base as base for bad mail.");
    if (Status s = OpenBase(name, BaseUse::kStore, t.config->BaseOptionsNow(), &base);
        !s.ok())
      return s;
  }
  policy.given = true;
  policy.treatment = treatment;
  policy.base = std::move(base);
  return Status();
}

Status HandleBadPackets(BadMailTreatment treatment, const char* dir,
                        const StatementTarget& t) {
  BadPacketsPolicy& policy = t.config->badPackets;
  if (policy.given) return Error("BadPackets: already defined.");
  std::string where;
  // Only the move treatment needs a directory, and it must exist now. The other treatments store
  // an empty one.
  if (treatment == kBadMove) {
    where = dir ? dir : "";
    if (!DirExists(where.c_str(), *t.config->fs))
      return Error("Unable to open bad PKT directory.");
  }
  policy.given = true;
  policy.treatment = treatment;
  policy.dir = where;
  return Status();
}

Status HandlePassword(const FtnAddress& address, const std::string& password,
                      const StatementTarget& t) {
  // The checks run in this order: empty, too long, address. The length is tested again against
  // `PasswordList::kMaxLength`, although the parser has already refused longer passwords.
  if (password.empty()) return Error("Missed parameter: Password.");
  if (password.size() > PasswordList::kMaxLength)
    return Error("Password should be no more 8 characters.");
  if (!address.IsDefined()) return Error("Invalid addres.");
  t.config->passwords.Add(address, password);
  return Status();
}
