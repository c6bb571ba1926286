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

enum class Var {
  kNodelists,
  kToName,
  kFromName,
  kSubject,
  kMsgHeader,
  kMsgKludges,
  kMsgVias,
  kMsgAttr,
  kSysop,
  kFromAddr,
  kToAddr,
  kFromZone,
  kFromNet,
  kFromNode,
  kFromPoint,
  kToZone,
  kToNet,
  kToNode,
  kToPoint,
  kInetFromAddr,
  kInetToAddr,
  kMyAddr,
  kMsgBody,
  kMsgDate,
  kDate,
  kMsgAge,
  kMaxAge,
  kMsgOrigin,
  kMsgTearline,
  kMsgNOrigin,
  kMsgNTearline,
  kMsgAttachSize,
  kMaxAttachSize,
  kOrigin,
  kTearline,
  kMsgLoops,
  kMsgAreaName,
  kMsgSize,
  kMsgLines,
  kMsgRoutedVia,
  kMsgID,
  kMsgReply,
  kVersion,
};

struct VarName {
  std::string_view name;
  Var var;
};

constexpr VarName kVariables[] = {
    {"Nodelists", Var::kNodelists},
    {"ToName", Var::kToName},
    {"FromName", Var::kFromName},
    {"Subject", Var::kSubject},
    {"MsgHeader", Var::kMsgHeader},
    {"MsgKludges", Var::kMsgKludges},
    {"MsgVias", Var::kMsgVias},
    {"MsgAttr", Var::kMsgAttr},
    {"Sysop", Var::kSysop},
    {"FromAddr", Var::kFromAddr},
    {"ToAddr", Var::kToAddr},
    {"FromZone", Var::kFromZone},
    {"FromNet", Var::kFromNet},
    {"FromNode", Var::kFromNode},
    {"FromPoint", Var::kFromPoint},
    {"ToZone", Var::kToZone},
    {"ToNet", Var::kToNet},
    {"ToNode", Var::kToNode},
    {"ToPoint", Var::kToPoint},
    {"InetFromAddr", Var::kInetFromAddr},
    {"InetToAddr", Var::kInetToAddr},
    {"MyAddr", Var::kMyAddr},
    {"MsgBody", Var::kMsgBody},
    {"MsgDate", Var::kMsgDate},
    {"Date", Var::kDate},
    {"MsgAge", Var::kMsgAge},
    {"MaxAge", Var::kMaxAge},
    {"MsgOrigin", Var::kMsgOrigin},
    {"MsgTearline", Var::kMsgTearline},
    {"MsgNOrigin", Var::kMsgNOrigin},
    {"MsgNTearline", Var::kMsgNTearline},
    {"MsgAttachSize", Var::kMsgAttachSize},
    {"MaxAttachSize", Var::kMaxAttachSize},
    {"Origin", Var::kOrigin},
    {"Tearline", Var::kTearline},
    {"MsgLoops", Var::kMsgLoops},
    {"MsgAreaName", Var::kMsgAreaName},
    {"MsgSize", Var::kMsgSize},
    {"MsgLines", Var::kMsgLines},
    {"MsgRoutedVia", Var::kMsgRoutedVia},
    {"MsgID", Var::kMsgID},
    {"MsgReply", Var::kMsgReply},
    {"Version", Var::kVersion},
};

bool IsAsciiLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool FindVariable(const char* name, size_t n, Var* var) {
  for (const VarName& v : kVariables) {
    if (EqualsNoCaseAscii(std::string_view(name, n), v.name)) {
      *var = v.var;
      return true;
    }
  }
  return false;
}

std::string FieldText(const char* field, size_t size) {
  return std::string(field, strnlen(field, size));
}

std::string AddrText(const FtnAddress& a) { return a.ToStr().c_str(); }

// One address part as it prints inside a whole address.
std::string PartText(int32_t part) {
  std::string s = AddrText(FtnAddress(part, 0, 0, 0));
  return s.substr(0, s.find(':'));
}

std::string PointText(int32_t point) {
  return (point & AF_UNDEF) ? "0" : PartText(point);
}

std::string InetText(const FtnAddress& a) {
  std::string s;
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

const Kludge* FindKludge(const Message& m, std::string_view name) {
  for (const Kludge& k : m.kludges)
    if (k.name && EqualsNoCase(*k.name, name)) return &k;
  return nullptr;
}

// The lines that show where a message went: SEEN-BY, PATH, Via, Recd and
// Forwarded.
bool IsRouteName(const std::string& name) {
  static constexpr std::string_view kNames[] = {
      "SEEN-BY:", "\x01PATH:", "\x01Via", "\x01Recd", "\x01" "Forwarded"};
  for (std::string_view n : kNames)
    if (EqualsNoCase(name, n)) return true;
  return false;
}

void AppendKludgeLine(const Kludge& k, std::string* s) {
  const std::string& name = *k.name;
  if (EqualsNoCase(name, "SEEN-BY:")) {
    // Not a SEEN-BY line for tossers that meet it in a new message.
    *s += "SEEN+BY:";
  } else if (name[0] == '\x01') {
    *s += '@';
    s->append(name, 1, std::string::npos);
  } else {
    *s += name;
  }
  if (k.value) {
    *s += ' ';
    *s += *k.value;
  }
}

// MsgKludges (routing lines false) or MsgVias (true).
std::string KludgeLines(const Message& m, bool routing) {
  std::string s;
  for (const Kludge& k : m.kludges) {
    if (!k.name || k.name->empty()) continue;
    bool route = IsRouteName(*k.name);
    if (route != routing) continue;
    if (!routing && (EqualsNoCase(*k.name, "---") ||
                     EqualsNoCase(*k.name, " * Origin:")))
      continue;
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
    if (body[i] == '\r' &&
        ((i > 0 && body[i - 1] == '\n') || (i + 1 < n && body[i + 1] == '\n')))
      continue;
    s += body[i];
  }
  return s;
}

std::string CurrentDateText() {
  struct tm tm {};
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
  if (m.date == 0 || m.date > now) return 0;
  return (now - m.date) / 86400;
}

// A limit as templates print it: "NA" when none is set.
std::string LimitText(uint32_t value) {
  return value > 0 ? std::to_string(value) : std::string("NA");
}

// Variables that describe `msg` and print "Unknown" without one.
bool NeedsMessage(Var v) {
  switch (v) {
    case Var::kNodelists:
    case Var::kSysop:
    case Var::kMyAddr:
    case Var::kDate:
    case Var::kMaxAge:
    case Var::kMaxAttachSize:
    case Var::kOrigin:
    case Var::kTearline:
    case Var::kVersion:
      return false;
    default:
      return true;
  }
}

// The template file as a text file reads it: a CR LF pair is one line
// end; NUL bytes, which no text line holds, are dropped.
std::string TextOf(const std::string& raw) {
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
  if (!name || !*name || fs.Access(name, true, false) != 0) return false;
  platform::FileStat st;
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
  for (size_t i = 0; i < text.size();) {
    size_t n = std::min(kPieceSize, text.size() - i);
    const void* lf = memchr(text.data() + i, '\n', n);
    if (lf) n = static_cast<size_t>(static_cast<const char*>(lf) - (text.data() + i)) + 1;
    ExpandLine(text.data() + i, n, nullptr, ctx);
    i += n;
  }
  if (failed) {
    TheLog.SetMsgLevel(100) << "Error reading template file '" << file << "'\n";
    return false;
  }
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
  for (char& c : *text)
    if (c == '\n') c = '\r';
}

void Template::ExpandLine(const char* text, size_t length, ShellQuoter* quoter,
                          const RunContext& ctx) {
  size_t i = 0;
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
    if (pos + 1 < length && text[pos + 1] == '@') {
      copy("@", 1);
      i = pos + 2;
      continue;
    }
    size_t end = pos + 1;
    while (end < length && IsAsciiLetter(text[end])) ++end;
    if (end == pos + 1 || !AppendVariable(text + pos + 1, end - pos - 1, quoter, ctx))
      copy(text + pos, end - pos);  // not a variable: stays as written
    i = end;
  }
}

bool Template::AppendVariable(const char* name, size_t n, ShellQuoter* quoter,
                              const RunContext& ctx) {
  Var var;
  if (!FindVariable(name, n, &var)) return false;
  static const BlockLimits kNoLimits;
  static const ProcessOptions kNoOptions;
  const BlockLimits& lim =
      limits ? *limits : ctx.globalLimits ? *ctx.globalLimits : kNoLimits;
  const ProcessOptions& opt = ctx.options ? *ctx.options : kNoOptions;
  CrashCheckpoint = 77100 + static_cast<int32_t>(var);
  const Message* m = msg;
  std::string value;
  if (!m && NeedsMessage(var)) {
    switch (var) {
      case Var::kFromZone:
      case Var::kFromNet:
      case Var::kFromNode:
      case Var::kFromPoint:
      case Var::kToZone:
      case Var::kToNet:
      case Var::kToNode:
      case Var::kToPoint:
        value = "-1";
        break;
      case Var::kMsgSize:
      case Var::kMsgLines:
        value = "0";
        break;
      default:
        value = kUnknown;
        break;
    }
  } else {
    switch (var) {
      case Var::kNodelists:
        value = ctx.nodelists ? ctx.nodelists->NamesList() : std::string();
        break;
      case Var::kToName:
        value = FieldText(m->toName, sizeof m->toName);
        break;
      case Var::kFromName:
        value = FieldText(m->fromName, sizeof m->fromName);
        break;
      case Var::kSubject:
        value = FieldText(m->subject, sizeof m->subject);
        break;
      case Var::kMsgHeader:
        value = HeaderText(*m);
        break;
      case Var::kMsgKludges:
        value = KludgeLines(*m, false);
        break;
      case Var::kMsgVias:
        value = KludgeLines(*m, true);
        break;
      case Var::kMsgAttr:
        value = m->AttrText();
        break;
      case Var::kSysop:
        value = opt.sysopName;
        break;
      case Var::kFromAddr:
        value = AddrText(m->fromAddr);
        break;
      case Var::kToAddr:
        value = AddrText(m->toAddr);
        break;
      case Var::kFromZone:
        value = PartText(m->fromAddr.zone);
        break;
      case Var::kFromNet:
        value = PartText(m->fromAddr.net);
        break;
      case Var::kFromNode:
        value = PartText(m->fromAddr.node);
        break;
      case Var::kFromPoint:
        value = PointText(m->fromAddr.point);
        break;
      case Var::kToZone:
        value = PartText(m->toAddr.zone);
        break;
      case Var::kToNet:
        value = PartText(m->toAddr.net);
        break;
      case Var::kToNode:
        value = PartText(m->toAddr.node);
        break;
      case Var::kToPoint:
        value = PointText(m->toAddr.point);
        break;
      case Var::kInetFromAddr:
        value = InetText(m->fromAddr);
        break;
      case Var::kInetToAddr:
        value = InetText(m->toAddr);
        break;
      case Var::kMyAddr:
        value = !ctx.own ? AddrText(FtnAddress())
                : AddrText(newMsg ? ctx.own->OurAkaFor(newMsg->toAddr) : ctx.own->main());
        break;
      case Var::kMsgBody:
        value = BodyText(m->body);
        if (!quoter) {
          // The body's last line end gives way to the template's own.
          out += value;
          if (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
            out.pop_back();
          return true;
        }
        if (!value.empty() && (value.back() == '\n' || value.back() == '\r'))
          value.pop_back();
        break;
      case Var::kMsgDate:
        value = DateToText(m->date);
        break;
      case Var::kDate:
        value = CurrentDateText();
        break;
      case Var::kMsgAge:
        value = std::to_string(AgeInDays(*m));
        break;
      case Var::kMaxAge:
        value = LimitText(lim.maxAge);
        break;
      case Var::kMsgOrigin:
      case Var::kMsgNOrigin: {
        const Kludge* k = FindKludge(*m, " * Origin:");
        if (k) {
          value = var == Var::kMsgOrigin ? " + Origin: " : " * Origin: ";
          if (k->value) value += *k->value;
        } else if (var == Var::kMsgNOrigin) {
          value = " * Origin: Default Molvex origin. (" + AddrText(m->fromAddr) + ")";
        }
        break;
      }
      case Var::kMsgTearline:
      case Var::kMsgNTearline: {
        const Kludge* k = FindKludge(*m, "---");
        if (k) {
          value = var == Var::kMsgTearline ? "-+-" : "---";
          if (k->value && !k->value->empty()) value += " " + *k->value;
        } else if (var == Var::kMsgNTearline) {
          value = std::string("--- Molvex ") + kVersion;
        }
        break;
      }
      case Var::kMsgAttachSize: {
        // Resolved as the attach-size mask resolves them: against the
        // block's file inbound when it has one.
        AttachScope scope{ctx.fs, lim.fileInbound, opt.skipHiddenFiles, ctx.own};
        uint32_t size = AttachSize(*m, scope);
        value = std::to_string(size == kAttachSizeUnknown ? 0 : size);
        break;
      }
      case Var::kMaxAttachSize:
        value = LimitText(lim.maxAttachSize);
        break;
      case Var::kOrigin: {
        const Message* made = newMsg ? newMsg : msg;
        value = " * Origin: " + opt.origin + " (" +
                (made ? AddrText(made->fromAddr) : std::string(kUnknown)) + ")";
        break;
      }
      case Var::kTearline:
        value = "--- " + (opt.tearline.empty() ? std::string("Molvex ") + kVersion
                                               : opt.tearline);
        break;
      case Var::kMsgLoops: {
        const std::string& loop = lim.loopStr;
        value = std::to_string(CountVias(*m, loop.empty() ? nullptr : loop.c_str()));
        break;
      }
      case Var::kMsgAreaName:
        value = m->echomail() ? FieldText(m->area, sizeof m->area) : kUnknown;
        break;
      case Var::kMsgSize:
        value = std::to_string(m->BodyLength());
        break;
      case Var::kMsgLines:
        value = std::to_string(m->LineCount());
        break;
      case Var::kMsgRoutedVia:
        value = FieldText(m->routedVia, sizeof m->routedVia);
        break;
      case Var::kMsgID:
      case Var::kMsgReply: {
        const Kludge* k =
            FindKludge(*m, var == Var::kMsgID ? "\x01MSGID:" : "\x01REPLY:");
        value = k ? (k->value ? *k->value : std::string()) : kUnknown;
        break;
      }
      case Var::kVersion:
        value = kVersion;
        break;
    }
  }
  if (quoter)
    quoter->AppendValue(value, &out);
  else
    out += value;
  return true;
}

std::string ExpandText(const char* text, Message* message, const RunContext& ctx,
                       ExpandMode mode, const BlockLimits* limits) {
  CrashCheckpoint = 77030;
  if (!text) return std::string();
  Template t;
  t.msg = message;
  t.newMsg = message;
  t.limits = limits;
  if (mode == ExpandMode::kShell) {
    ShellQuoter quoter;
    t.ExpandLine(text, strlen(text), &quoter, ctx);
  } else {
    t.ExpandLine(text, strlen(text), nullptr, ctx);
  }
  return std::move(t.out);
}

std::vector<std::string_view> TemplateVariableNames() {
  std::vector<std::string_view> names;
  for (const VarName& v : kVariables) names.push_back(v.name);
  return names;
}
