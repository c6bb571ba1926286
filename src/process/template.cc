// Molvex: netmail tracker and router for FidoNet-technology networks.
// Template files, the variable syntax and the table of variables.
#include "process/template.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <string_view>

#include <memory>

#include "core/checkpoint.h"
#include "core/ftn_address.h"
#include "core/log.h"
#include "core/oem.h"
#include "core/own_addresses.h"
#include "core/version.h"
#include "message/attach_names.h"
#include "message/kludge.h"
#include "message/message.h"
#include "message/via.h"
#include "nodelist/nodelists.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "process/shell_quote.h"

namespace {

constexpr const char kUnknown[] = "Unknown";
constexpr size_t kPieceSize = 4095;  // characters of one read, as fgets

// Only ASCII letters extend a variable name, so OEM or locale letters never join one: in
// "@ToNameé" the name is ToName and "é" stays as text.
bool IsAsciiLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Fixed-size message fields may be filled to the end without a NUL; strnlen stops at the field
// size in that case.
std::string FieldText(const char* field, size_t size) {
  return std::string(field, strnlen(field, size));
}

std::string AddrText(const FtnAddress& a) { return a.ToStr().c_str(); }

// One address part as it prints inside a whole address.
std::string PartText(int32_t part) {
  // Formats an address whose zone is the part and keeps the text before the first ':', so a single
  // part prints in the same notation a whole address uses.
  std::string s = AddrText(FtnAddress(part, 0, 0, 0));
  return s.substr(0, s.find(':'));
}

std::string PointText(int32_t point) {
  // A point with the AF_UNDEF bit set prints as "0".
  return (point & AF_UNDEF) ? "0" : PartText(point);
}

std::string InetText(const FtnAddress& a) {
  std::string s;
  // The "p" prefix appears only for points 1 to 65535. Point 0 or an undefined point gives the
  // "f5.n100.z2" form; point 3 gives "p3.f5.n100.z2".
  if ((a.point & ~0xffff) == 0 && a.point >= 1) {
    s += 'p';
    s += PartText(a.point);
    s += '.';
  }
  s += 'f';
  s += PartText(a.node);
  s += ".n";
  s += PartText(a.net);
  s += ".z";
  s += PartText(a.zone);
  return s;
}

// Returns the first kludge whose name matches without regard to case. Kludges without a name are
// skipped, and the result is null when none matches.
const Kludge* FindKludge(const Message& m, std::string_view name) {
  for (const Kludge& k : m.kludges)
    if (k.name && EqualsNoCase(*k.name, name)) return &k;
  return nullptr;
}

// The lines that show where a message went: SEEN-BY, PATH, Via, Recd and
// Forwarded.
bool IsRouteName(const std::string& name) {
  // Kludge names carry their leading \x01. SEEN-BY is matched as plain text.
  static constexpr std::string_view kNames[] = {
      "SEEN-BY:", "\x01PATH:", "\x01Via", "\x01Recd", "\x01" "Forwarded"};
  for (std::string_view n : kNames)
    if (EqualsNoCase(name, n)) return true;
  return false;
}

// The caller makes sure k.name is set and not empty, because name[0] is read here.
void AppendKludgeLine(const Kludge& k, std::string* s) {
  const std::string& name = *k.name;
  if (EqualsNoCase(name, "SEEN-BY:")) {
    // Not a SEEN-BY line for tossers that meet it in a new message.
    *s += "SEEN+BY:";
  } else if (name[0] == '\x01') {
    *s += '@';
    // The leading \x01 is replaced by "@", so the copied line holds no control byte.
    s->append(name, 1, std::string::npos);
  } else {
    *s += name;
  }
  // The value follows after one blank; without a value the name stands alone.
  if (k.value) {
    *s += ' ';
    *s += *k.value;
  }
}

// MsgKludges (routing lines false) or MsgVias (true).
std::string KludgeLines(const Message& m, bool routing) {
  std::string s;
  for (const Kludge& k : m.kludges) {
    // Empty names are skipped so that AppendKludgeLine never reads name[0] of an empty string.
    if (!k.name || k.name->empty()) continue;
    bool route = IsRouteName(*k.name);
    if (route != routing) continue;
    // The tearline and the origin have their own variables, so MsgKludges leaves them out.
    if (!routing && (EqualsNoCase(*k.name, "---") ||
                     EqualsNoCase(*k.name, " * Origin:")))
      continue;
    // Lines are joined with line feeds, with none after the last one.
    if (!s.empty()) s += '\n';
    AppendKludgeLine(k, &s);
  }
  return s;
}

std::string HeaderText(const Message& m) {
  std::string s = "From: ";
  s += FieldText(m.fromName, sizeof m.fromName);
  s += " (" + AddrText(m.fromAddr) + ")\nTo  : ";
  s += FieldText(m.toName, sizeof m.toName);
  s += " (" + AddrText(m.toAddr) + ")\nSubj: ";
  s += FieldText(m.subject, sizeof m.subject);
  s += "\nDate: ";
  s += DateToText(m.date);
  s += "\nAttr: ";
  s += m.AttrText();
  return s;
}

// Body lines end in CR; a CR that belongs to a CR LF or LF CR pair goes.
std::string BodyText(const std::string& body) {
  std::string s;
  s.reserve(body.size());
  size_t n = body.size();
  for (size_t i = 0; i < n; ++i) {
    // A CR next to a line feed on either side goes, so both "\r\n" and "\n\r" become "\n".
    // Example: "a\r\nb\r" gives "a\nb\r". A lone CR stays and becomes a line feed later in
    // Process.
    if (body[i] == '\r' &&
        ((i > 0 && body[i - 1] == '\n') || (i + 1 < n && body[i + 1] == '\n')))
      continue;
    s += body[i];
  }
  return s;
}

std::string CurrentDateText() {
  struct tm tm {};
  // A month outside 0..11 would index past kMonthNames, so such a time, like a failed conversion,
  // gives "Unknown".
  if (!platform::LocalTime(platform::Now(), &tm) || tm.tm_mon < 0 ||
      tm.tm_mon > 11)
    return kUnknown;
  char buf[48];
  snprintf(buf, sizeof buf, "%s %02d %02d:%02d:%02d", kMonthNames[tm.tm_mon],
           tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  return buf;
}

int64_t AgeInDays(const Message& m) {
  int64_t now = platform::Now();
  // An unset date (0) or a date in the future counts as age 0. Otherwise the age is in whole days,
  // rounded down: 36 hours gives 1.
  if (m.date == 0 || m.date > now) return 0;
  return (now - m.date) / 86400;
}

// A limit as templates print it: "NA" when none is set.
std::string LimitText(uint32_t value) {
  // Zero means that no limit is set.
  return value > 0 ? std::to_string(value) : std::string("NA");
}

// What the value of a variable is made from.
struct VarScope {
  // The message described; set for every variable that stands in
  // without one.
  const Message* m;
  // The message being made (MyAddr).
  const Message* newMsg;
  // The references are bound only for the one variable evaluation that AppendVariable builds this
  // scope for.
  const RunContext& ctx;
  const BlockLimits& lim;
  const ProcessOptions& opt;
};

std::string MyAddrValue(const VarScope& s) {
  // Without own addresses, the text of a default-constructed address is used.
  if (!s.ctx.own) return AddrText(FtnAddress());
  // The aka is chosen for the destination of the message being made; without that message, the
  // main address is used.
  return AddrText(s.newMsg ? s.ctx.own->OurAkaFor(s.newMsg->toAddr) : s.ctx.own->main());
}

// MsgOrigin (the line disarmed, as " + Origin:") or MsgNOrigin (as it
// stands, or a default when there is none).
std::string OriginValue(const VarScope& s, bool disarmed) {
  const Kludge* k = FindKludge(*s.m, " * Origin:");
  if (!k) {
    // MsgOrigin gives nothing when there is no origin line; MsgNOrigin builds a default one from
    // the sender's address.
    if (disarmed) return std::string();
    return " * Origin: Default Molvex origin. (" + AddrText(s.m->fromAddr) + ")";
  }
  // With "+" in place of "*", the copied line no longer reads as an origin line.
  std::string value = disarmed ? " + Origin: " : " * Origin: ";
  if (k->value) value += *k->value;
  return value;
}

// MsgTearline ("-+-") or MsgNTearline ("---", or ours when there is none).
std::string TearlineValue(const VarScope& s, bool disarmed) {
  const Kludge* k = FindKludge(*s.m, "---");
  if (!k) return disarmed ? std::string() : std::string("--- Molvex ") + kVersion;
  std::string value = disarmed ? "-+-" : "---";
  // A tearline with an empty value prints as just "---" or "-+-".
  if (k->value && !k->value->empty()) value += " " + *k->value;
  return value;
}

std::string AttachSizeValue(const VarScope& s) {
  // Resolved as the attach-size mask resolves them: against the block's
  // file inbound when it has one.
  AttachScope scope{s.ctx.fs, s.lim.fileInbound, s.opt.skipHiddenFiles, s.ctx.own};
  const uint32_t size = AttachSize(*s.m, scope);
  // An attach size that cannot be determined prints as 0.
  return std::to_string(size == kAttachSizeUnknown ? 0 : size);
}

std::string OwnOriginValue(const VarScope& s) {
  const Message* made = s.newMsg ? s.newMsg : s.m;
  return " * Origin: " + s.opt.origin + " (" +
         (made ? AddrText(made->fromAddr) : std::string(kUnknown)) + ")";
}

std::string KludgeValue(const VarScope& s, std::string_view name) {
  const Kludge* k = FindKludge(*s.m, name);
  // A missing kludge gives "Unknown"; a kludge that has no value gives an empty string.
  return k ? (k->value ? *k->value : std::string()) : kUnknown;
}

using VarValue = std::string (*)(const VarScope&);

struct Variable {
  std::string_view name;
  VarValue value;
  // What stands in without a message; null for the variables that do not
  // describe it.
  const char* withoutMessage;
  // MsgBody: its last line end gives way to the template's own.
  bool body = false;
};

// The variables, in the order of the manual's list; a variable's crash
// checkpoint is 77100 plus its row.
const Variable kVariables[] = {
    {"Nodelists",
     [](const VarScope& s) {
       // Without nodelists, the value is empty.
       return s.ctx.nodelists ? s.ctx.nodelists->NamesList() : std::string();
     },
     nullptr},
    {"ToName", [](const VarScope& s) { return FieldText(s.m->toName, sizeof s.m->toName); },
     kUnknown},
    {"FromName", [](const VarScope& s) { return FieldText(s.m->fromName, sizeof s.m->fromName); },
     kUnknown},
    {"Subject", [](const VarScope& s) { return FieldText(s.m->subject, sizeof s.m->subject); },
     kUnknown},
    {"MsgHeader", [](const VarScope& s) { return HeaderText(*s.m); }, kUnknown},
    {"MsgKludges", [](const VarScope& s) { return KludgeLines(*s.m, false); }, kUnknown},
    {"MsgVias", [](const VarScope& s) { return KludgeLines(*s.m, true); }, kUnknown},
    {"MsgAttr", [](const VarScope& s) { return s.m->AttrText(); }, kUnknown},
    {"Sysop", [](const VarScope& s) { return s.opt.sysopName; }, nullptr},
    {"FromAddr", [](const VarScope& s) { return AddrText(s.m->fromAddr); }, kUnknown},
    {"ToAddr", [](const VarScope& s) { return AddrText(s.m->toAddr); }, kUnknown},
    {"FromZone", [](const VarScope& s) { return PartText(s.m->fromAddr.zone); }, "-1"},
    {"FromNet", [](const VarScope& s) { return PartText(s.m->fromAddr.net); }, "-1"},
    {"FromNode", [](const VarScope& s) { return PartText(s.m->fromAddr.node); }, "-1"},
    {"FromPoint", [](const VarScope& s) { return PointText(s.m->fromAddr.point); }, "-1"},
    {"ToZone", [](const VarScope& s) { return PartText(s.m->toAddr.zone); }, "-1"},
    {"ToNet", [](const VarScope& s) { return PartText(s.m->toAddr.net); }, "-1"},
    {"ToNode", [](const VarScope& s) { return PartText(s.m->toAddr.node); }, "-1"},
    {"ToPoint", [](const VarScope& s) { return PointText(s.m->toAddr.point); }, "-1"},
    {"InetFromAddr", [](const VarScope& s) { return InetText(s.m->fromAddr); }, kUnknown},
    {"InetToAddr", [](const VarScope& s) { return InetText(s.m->toAddr); }, kUnknown},
    {"MyAddr", MyAddrValue, nullptr},
    {"MsgBody", [](const VarScope& s) { return BodyText(s.m->body); }, kUnknown, true},
    {"MsgDate", [](const VarScope& s) { return std::string(DateToText(s.m->date)); }, kUnknown},
    {"Date", [](const VarScope&) { return CurrentDateText(); }, nullptr},
    {"MsgAge", [](const VarScope& s) { return std::to_string(AgeInDays(*s.m)); }, kUnknown},
    {"MaxAge", [](const VarScope& s) { return LimitText(s.lim.maxAge); }, nullptr},
    {"MsgOrigin", [](const VarScope& s) { return OriginValue(s, true); }, kUnknown},
    {"MsgTearline", [](const VarScope& s) { return TearlineValue(s, true); }, kUnknown},
    {"MsgNOrigin", [](const VarScope& s) { return OriginValue(s, false); }, kUnknown},
    {"MsgNTearline", [](const VarScope& s) { return TearlineValue(s, false); }, kUnknown},
    {"MsgAttachSize", AttachSizeValue, kUnknown},
    {"MaxAttachSize", [](const VarScope& s) { return LimitText(s.lim.maxAttachSize); },
     nullptr},
    {"Origin", OwnOriginValue, nullptr},
    {"Tearline",
     [](const VarScope& s) {
       // The configured tearline is used, or "Molvex" with the version when none is configured.
       return "--- " + (s.opt.tearline.empty() ? std::string("Molvex ") + kVersion
                                               : s.opt.tearline);
     },
     nullptr},
    {"MsgLoops",
     [](const VarScope& s) {
       const std::string& loop = s.lim.loopStr;
       // An empty LoopStr is passed as null.
       return std::to_string(CountVias(*s.m, loop.empty() ? nullptr : loop.c_str()));
     },
     kUnknown},
    {"MsgAreaName",
     [](const VarScope& s) {
       // Netmail has no area, so it gives "Unknown".
       return s.m->echomail() ? FieldText(s.m->area, sizeof s.m->area) : std::string(kUnknown);
     },
     kUnknown},
    {"MsgSize", [](const VarScope& s) { return std::to_string(s.m->BodyLength()); }, "0"},
    {"MsgLines", [](const VarScope& s) { return std::to_string(s.m->LineCount()); }, "0"},
    {"MsgRoutedVia",
     [](const VarScope& s) { return FieldText(s.m->routedVia, sizeof s.m->routedVia); },
     kUnknown},
    {"MsgID", [](const VarScope& s) { return KludgeValue(s, "\x01MSGID:"); }, kUnknown},
    {"MsgReply", [](const VarScope& s) { return KludgeValue(s, "\x01REPLY:"); }, kUnknown},
    {"Version", [](const VarScope&) { return std::string(kVersion); }, nullptr},
};

// Linear search with ASCII case-insensitive comparison: "@toname" finds ToName. Only whole names
// match.
const Variable* FindVariable(std::string_view name) {
  for (const Variable& v : kVariables)
    if (EqualsNoCaseAscii(name, v.name)) return &v;
  return nullptr;
}

void DropLastLineEnd(std::string* s) {
  // Removes at most one character, so "x\r" becomes "x". Body lines end in CR because of BodyText.
  if (!s->empty() && (s->back() == '\n' || s->back() == '\r')) s->pop_back();
}

// The template file as a text file reads it: a CR LF pair is one line
// end; NUL bytes, which no text line holds, are dropped.
std::string TextOf(const std::string& raw) {
  // Example: "a\r\nb\0c\r" gives "a\nbc\r". A trailing lone CR stays.
  std::string text;
  text.reserve(raw.size());
  for (size_t i = 0; i < raw.size(); ++i) {
    char c = raw[i];
    if (c == '\0') continue;
    if (c == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') continue;
    text += c;
  }
  return text;
}

}  // namespace

bool Template::SetFile(const char* name, platform::FileSystem& fs) {
  CrashCheckpoint = 77004;
  // The name must be non-empty and pass the read-access check.
  if (!name || !*name || fs.Access(name, true, false) != 0) return false;
  platform::FileStat st;
  // Anything that is not a regular file, such as a directory, is refused.
  if (fs.Stat(name, &st) != 0 || !st.is_regular) return false;
  file = name;
  return true;
}

bool Template::Process(const RunContext& ctx) {
  CrashCheckpoint = 77010;
  if (file.empty()) {
    TheLog.SetMsgLevel(100) << "Template file not set\n";
    return false;
  }
  platform::FileSystem& fs = *ctx.fs;
  // The file is checked again at each use, because it may have gone since SetFile.
  if (fs.Access(file, true, false) != 0) {
    TheLog.SetMsgLevel(100) << "Template file '" << file << "' is not exists.\n";
    return false;
  }
  std::unique_ptr<platform::File> in;
  if (fs.Open(file, platform::OpenMode::kRead, &in) != 0) {
    TheLog.SetMsgLevel(100) << "Unable to open template file '" << file << "'\n";
    return false;
  }
  CrashCheckpoint = 77011;
  std::string raw;
  bool failed = false;
  // Reads in 64 KiB chunks until a short read. A file of exactly 65536 bytes therefore needs a
  // second read, which returns 0. A read error stops the loop and keeps the bytes read so far.
  for (;;) {
    char buf[65536];
    size_t got = 0;
    if (in->Read(buf, sizeof buf, &got) != 0) {
      failed = true;
      break;
    }
    raw.append(buf, got);
    if (got < sizeof buf) break;
  }
  in.reset();
  // Pieces of at most 4095 characters, each ending after its line feed, as
  // a line reader would hand them: a variable is never read across two.
  const std::string text = TextOf(raw);
  // Example: a 5000-character line plus its LF is 5001 characters. The first piece is 4095
  // characters with no LF in it; the second is 906 characters and ends at the LF.
  for (size_t i = 0; i < text.size();) {
    size_t n = std::min(kPieceSize, text.size() - i);
    const void* lf = memchr(text.data() + i, '\n', n);
    if (lf) n = static_cast<size_t>(static_cast<const char*>(lf) - (text.data() + i)) + 1;
    // Template file text is never shell-quoted; it is copied as it stands.
    ExpandLine(text.data() + i, n, nullptr, ctx);
    i += n;
  }
  // The part that was read has already been expanded into `out` when the failure is reported.
  if (failed) {
    TheLog.SetMsgLevel(100) << "Error reading template file '" << file << "'\n";
    return false;
  }
  // Lone CRs from the template or from message bodies become line feeds, so every line ends in LF.
  for (char& c : out)
    if (c == '\r') c = '\n';
  return true;
}

bool Template::WriteToFile(const char* name, int mode, platform::FileSystem& fs,
                           int* error) {
  CrashCheckpoint = 77020;
  std::unique_ptr<platform::File> f;
  int err = fs.Open(name, mode == 1 ? platform::OpenMode::kTruncate
                                    : platform::OpenMode::kAppend,
                    &f);
  if (err) {
    TheLog.SetMsgLevel(100) << (mode == 1 ? "Unable to create file '"
                                          : "Unable to append to file '")
                            << name << "': " << platform::SystemErrorText(err) << "\n";
    if (error) *error = err;
    return false;
  }
  err = f->Write(out.data(), out.size());
  // The file is always closed. A close error is reported only when the write succeeded, so the
  // write's error comes first.
  const int closed = f->Close();
  if (!err) err = closed;
  if (err) {
    TheLog.SetMsgLevel(100) << "Unable to write to file '" << name
                            << "': " << platform::SystemErrorText(err) << "\n";
    if (error) *error = err;
    return false;
  }
  if (error) *error = 0;
  return true;
}

void Template::ToText(std::string* text) const {
  *text = out;
  // The inverse of Process's line ends; the result is message text.
  for (char& c : *text)
    if (c == '\n') c = '\r';
}

void Template::ExpandLine(const char* text, size_t length, ShellQuoter* quoter,
                          const RunContext& ctx) {
  size_t i = 0;
  // With a quoter, every literal character passes through AppendCommandChar so that it keeps track
  // of the shell quoting that is open when a value is inserted.
  auto copy = [this, quoter](const char* p, size_t n) {
    if (!quoter) {
      out.append(p, n);
      return;
    }
    for (size_t k = 0; k < n; ++k) quoter->AppendCommandChar(p[k], &out);
  };
  while (i < length) {
    const void* at = memchr(text + i, '@', length - i);
    size_t pos = at ? static_cast<size_t>(static_cast<const char*>(at) - text)
                    : length;
    copy(text + i, pos - i);
    if (pos == length) break;
    // "@@" gives one "@", for example "a@@b" gives "a@b". The second "@" is consumed, so it never
    // starts a variable.
    if (pos + 1 < length && text[pos + 1] == '@') {
      copy("@", 1);
      i = pos + 2;
      continue;
    }
    size_t end = pos + 1;
    while (end < length && IsAsciiLetter(text[end])) ++end;
    // A lone "@" with no letters after it, or an unknown name, is copied unchanged together with
    // its letters.
    if (end == pos + 1 || !AppendVariable(text + pos + 1, end - pos - 1, quoter, ctx))
      copy(text + pos, end - pos);  // not a variable: stays as written
    i = end;
  }
}

bool Template::AppendVariable(const char* name, size_t n, ShellQuoter* quoter,
                              const RunContext& ctx) {
  const Variable* var = FindVariable(std::string_view(name, n));
  if (!var) return false;
  CrashCheckpoint = 77100 + static_cast<int32_t>(var - kVariables);
  std::string value;
  if (!msg && var->withoutMessage) {
    value = var->withoutMessage;
  } else {
    static const BlockLimits kNoLimits;
    static const ProcessOptions kNoOptions;
    // Limits come from the template's block first, then the global ones, then empty defaults;
    // options come from the context or defaults.
    const VarScope scope{msg, newMsg, ctx,
                         limits ? *limits : ctx.globalLimits ? *ctx.globalLimits : kNoLimits,
                         ctx.options ? *ctx.options : kNoOptions};
    value = var->value(scope);
    // In shell mode, the body's final line end is dropped before quoting, because it could not be
    // removed from the quoted text afterwards.
    if (var->body && quoter) DropLastLineEnd(&value);
  }
  if (quoter) {
    quoter->AppendValue(value, &out);
    return true;
  }
  out += value;
  // In text mode, the final line end is trimmed from `out` after appending. Without a message the
  // value is "Unknown" and nothing is trimmed.
  if (var->body && msg) DropLastLineEnd(&out);
  return true;
}

std::string ExpandText(const char* text, Message* message, const RunContext& ctx,
                       ExpandMode mode, const BlockLimits* limits) {
  CrashCheckpoint = 77030;
  if (!text) return std::string();
  Template t;
  t.msg = message;
  // The described message and the message being made are the same one here.
  t.newMsg = message;
  t.limits = limits;
  if (mode == ExpandMode::kShell) {
    // One quoter serves the whole text, so the quoting state carries from the text before a
    // variable to the text after it.
    ShellQuoter quoter;
    t.ExpandLine(text, strlen(text), &quoter, ctx);
  } else {
    t.ExpandLine(text, strlen(text), nullptr, ctx);
  }
  return std::move(t.out);
}

// Names in table order.
std::vector<std::string_view> TemplateVariableNames() {
  std::vector<std::string_view> names;
  for (const Variable& v : kVariables) names.push_back(v.name);
  return names;
}
