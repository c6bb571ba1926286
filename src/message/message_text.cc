// Molvex: netmail tracker and router for FidoNet-technology networks.
// Splitting stored message text into body and control lines, and building
// it again. Only the fixed header fields (area 127, subject 71, names 35
// bytes) are ever cut; control lines stay whole.
#include "message/message_text.h"

#include <cstring>

#include "core/checkpoint.h"
#include "core/ftn_address.h"
#include "core/log.h"
#include "core/oem.h"
#include "core/own_addresses.h"
#include "message/header_fields.h"
#include "message/message.h"

namespace {

constexpr char kOriginMark[] = "* Origin:";  // exact spelling
constexpr size_t kOriginMarkLen = sizeof kOriginMark - 1;

// True when the text at p starts with the upper-case pattern once upper-cased.
// Stops at the text's end or NUL, which match no pattern character.
bool UpperStartsWith(const char* p, const char* limit, const char* pattern) {
  for (; *pattern; ++p, ++pattern)
    if (p >= limit || OemUpperChar(static_cast<unsigned char>(*p)) !=
                          static_cast<unsigned char>(*pattern))
      return false;
  return true;
}

// A printf precision for the piece (which is not NUL-terminated).
int LogWidth(std::string_view piece) {
  return piece.size() > 0x7fffffff ? 0x7fffffff : static_cast<int>(piece.size());
}

bool Undef(int32_t part) { return (part & AF_UNDEF) != 0; }


// How much of an address a control line must give to be taken.
enum class Need {
  kAnyPart,  // MSGID: it only fills parts that are still unknown
  kNetNode,  // origin: replaces the whole sender; old lines lack the zone
  kZoneNetNode,  // INTL: its zones are its reason to exist
};

// An address read from message text. Mask marks ("*", "#", "H"...) are mask
// syntax, never a sender or recipient, so an address carrying one is taken
// as unreadable rather than let into the header. So is one that lacks a
// part its line replaces: a damaged line ("INTL 2:5020/1MPT 7") would
// otherwise overwrite the known net and node of the header with unknowns.
bool ReadMessageAddress(const char** cursor, FtnAddress* out, Need need) {
  out->Parse(cursor);
  if (!out->IsDefined()) return false;
  if ((out->zone | out->net | out->node | out->point) & AF_MASKBITS) return false;
  if (need != Need::kAnyPart && (Undef(out->net) || Undef(out->node)))
    return false;
  return need != Need::kZoneNetNode || !Undef(out->zone);
}

// FMPT/TOPT number: decimal after optional blanks and sign. Anything that
// is not a point number 0-65535 gives 0, so no mark bits reach the address.
int32_t ReadPointNumber(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  uint32_t v = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    v = v * 10 + static_cast<uint32_t>(text[i] - '0');
    if (v > 65535) return 0;
  }
  return negative ? 0 : static_cast<int32_t>(v);
}

// The address readers want NUL-terminated text; the line lies in the middle
// of the stored text. One buffer serves every line read.
const std::string& Terminated(std::string_view piece) {
  static thread_local std::string buffer;
  buffer.assign(piece);
  return buffer;
}

// The parts of a header the control lines fill in: a Message's own, or the
// copies a scan judges a message by before its text is split.
struct Parts {
  FtnAddress& from;
  FtnAddress& to;
  uint32_t& flags;
};

Parts PartsOf(Message& msg) { return Parts{msg.fromAddr, msg.toAddr, msg.flags}; }

void ApplyOrigin(Parts h, std::string_view rest) {
  CrashCheckpoint = 304;
  size_t open = rest.rfind('(');
  if (open == std::string_view::npos) return;
  size_t close = rest.rfind(')');
  size_t end = (close != std::string_view::npos && close > open) ? close
                                                                  : rest.size();
  const char* c = Terminated(rest.substr(open + 1, end - open - 1)).c_str();
  FtnAddress a;
  if (ReadMessageAddress(&c, &a, Need::kNetNode)) h.from = a;
}

void ApplyIntl(Parts h, std::string_view line) {
  CrashCheckpoint = 305;
  const char* c = Terminated(line).c_str();
  FtnAddress to;
  bool ok = ReadMessageAddress(&c, &to, Need::kZoneNetNode);
  // The printed addresses cost more than the rest of the line's work.
  const bool detail = TheLog.Shows(105);
  if (detail)
    TheLog.SetMsgLevel(105) << "Parse INTL: ToAddr   == '" << to.ToStr() << "'\n";
  if (ok) {
    h.to.zone = to.zone;
    h.to.net = to.net;
    h.to.node = to.node;
  }
  FtnAddress from;
  ok = ReadMessageAddress(&c, &from, Need::kZoneNetNode);
  if (detail)
    TheLog.SetMsgLevel(105) << "Parse INTL: FromAddr == '" << from.ToStr()
                          << "'\n";
  if (ok) {
    h.from.zone = from.zone;
    h.from.net = from.net;
    h.from.node = from.node;
  }
}

void ApplyFlags(Parts h, std::string_view rest) {
  CrashCheckpoint = 307;
  size_t i = 0;
  while (i < rest.size()) {
    if (rest[i] == ' ') {
      ++i;
      continue;
    }
    size_t end = rest.find(' ', i);
    if (end == std::string_view::npos) end = rest.size();
    std::string_view word = rest.substr(i, end - i);
    for (const AttributeInfo& a : kAttributes)
      if (a.flagsRead && EqualsNoCase(word, a.flagsRead)) h.flags |= a.flag;
    i = end;
  }
}

void ApplyMsgId(Parts h, std::string_view line) {
  CrashCheckpoint = 308;
  const char* c = Terminated(line).c_str();
  FtnAddress a;
  if (!ReadMessageAddress(&c, &a, Need::kAnyPart)) return;
  if (TheLog.Shows(105))
    TheLog.SetMsgLevel(105) << "MSGID is valid. FTN addr == '" << a.ToStr()
                          << "'\n";
  if (Undef(h.to.zone)) h.to.zone = a.zone;
  if (Undef(h.from.zone)) h.from.zone = a.zone;
  if (Undef(h.from.net)) h.from.net = a.net;
  if (Undef(h.from.node)) h.from.node = a.node;
  if (Undef(h.from.point)) h.from.point = a.point;
}

// A line that leaves the body: a control line, SEEN-BY, origin or tear line.
bool IsControlLineStart(const char* p, const char* limit) {
  switch (*p) {  // most body lines are decided by their first byte
    case '\x01':
      return true;
    case 'S':
    case 's':
      return UpperStartsWith(p, limit, "SEEN-BY:");
    case ' ':
      return UpperStartsWith(p, limit, " * ORIGIN:");
    case '-':
      return UpperStartsWith(p, limit, "--- ") || UpperStartsWith(p, limit, "---\n") ||
             UpperStartsWith(p, limit, "---\r");
    default:
      return false;
  }
}

// "zone:net/node" of an address whose parts hold no mark, as ToStr spells
// it; false for any other. The INTL line is written twice for every
// message routed.
bool AppendNodeAddress(std::string* out, const FtnAddress& a) {
  constexpr int32_t kMarks = AF_MASKBITS | AF_UNDEF;
  if (((a.zone | a.net | a.node) & kMarks) != 0) return false;
  const int32_t parts[3] = {a.zone, a.net, a.node};
  const char seps[3] = {':', '/', '\0'};
  for (int i = 0; i < 3; ++i) {
    char digits[8];
    size_t n = 0;
    unsigned v = static_cast<unsigned>(parts[i]) & 0xffff;
    do {
      digits[n++] = static_cast<char>('0' + v % 10);
      v /= 10;
    } while (v != 0);
    while (n > 0) *out += digits[--n];
    if (seps[i]) *out += seps[i];
  }
  return true;
}

std::string IntlValue(const Message& msg) {
  std::string v;
  v.reserve(24);
  if (AppendNodeAddress(&v, msg.toAddr)) {
    v += ' ';
    if (AppendNodeAddress(&v, msg.fromAddr)) return v;
  }
  FtnAddress to = msg.toAddr, from = msg.fromAddr;
  to.point = 0;
  from.point = 0;
  v = to.ToStr().c_str();
  v += ' ';
  v += from.ToStr().c_str();
  return v;
}

std::string MsgIdValue(const Message& msg) {
  char serial[16];
  snprintf(serial, sizeof serial, "%08lx",
           static_cast<unsigned long>(NextSerial()));
  std::string v = msg.fromAddr.ToStr().c_str();
  v += ' ';
  v += serial;
  return v;
}

void AppendLine(Message& msg, const std::string& line) {
  msg.NewKludge()->SetLine(line);
}

}  // namespace

namespace {

void OwnZone(FtnAddress& from, FtnAddress& to, const MessageOptions& opts) {
  CrashCheckpoint = 309;
  if (!opts.useOwnZone) return;
  for (FtnAddress* a : {&from, &to}) {
    if (!Undef(a->zone)) continue;
    FtnAddress probe = *a;
    probe.zone = AF_ANY;
    a->zone = opts.own ? opts.own->OurAkaFor(probe).zone : AF_UNDEF;
  }
}

}  // namespace

void ApplyOwnZone(Message& msg, const MessageOptions& opts) {
  OwnZone(msg.fromAddr, msg.toAddr, opts);
}

namespace {

// Finds line ends in a text that ends at `limit`: the first CR or LF from a
// line's start. LF is rare in stored text, so its next place is kept and
// looked for again only once the walk has passed it; each byte is then
// searched at most twice, however the lines end.
class LineEnds {
 public:
  explicit LineEnds(const char* limit) : limit_(limit) {}
  const char* From(const char* p) {
    if (!nextLf_ || nextLf_ < p) {
      const void* lf = memchr(p, '\n', static_cast<size_t>(limit_ - p));
      nextLf_ = lf ? static_cast<const char*>(lf) : limit_;
    }
    const void* cr = memchr(p, '\r', static_cast<size_t>(nextLf_ - p));
    return cr ? static_cast<const char*>(cr) : nextLf_;
  }

 private:
  const char* limit_;
  const char* nextLf_ = nullptr;
};

// Which of the control lines that fill the header a first word names.
enum class HeaderLine { kNone, kFmpt, kTopt, kIntl, kFlags, kMsgId };

HeaderLine HeaderLineOf(std::string_view word) {
  // Most lines are decided by their length alone.
  switch (word.size()) {
    case 5:
      if (EqualsNoCase(word, "\x01" "FMPT")) return HeaderLine::kFmpt;
      if (EqualsNoCase(word, "\x01TOPT")) return HeaderLine::kTopt;
      if (EqualsNoCase(word, "\x01INTL")) return HeaderLine::kIntl;
      return HeaderLine::kNone;
    case 6:
      return EqualsNoCase(word, "\x01" "FLAGS") ? HeaderLine::kFlags : HeaderLine::kNone;
    case 7:
      return EqualsNoCase(word, "\x01MSGID:") ? HeaderLine::kMsgId : HeaderLine::kNone;
    default:
      return HeaderLine::kNone;
  }
}

// What one split control line does to the header: the origin line, FMPT,
// TOPT, INTL, FLAGS and MSGID fill it in; any other line leaves it.
void ApplyHeaderLine(Parts h, const KludgeLineSplit& s) {
  if (s.word.empty()) {
    if (s.rest.substr(0, kOriginMarkLen) == kOriginMark) ApplyOrigin(h, s.rest);
    return;
  }
  switch (HeaderLineOf(s.word)) {
    case HeaderLine::kFmpt:
      CrashCheckpoint = 306;
      h.from.point = ReadPointNumber(s.rest);
      break;
    case HeaderLine::kTopt:
      CrashCheckpoint = 306;
      h.to.point = ReadPointNumber(s.rest);
      break;
    case HeaderLine::kIntl:
      ApplyIntl(h, s.rest);
      break;
    case HeaderLine::kFlags:
      ApplyFlags(h, s.rest);
      break;
    case HeaderLine::kMsgId:
      ApplyMsgId(h, s.rest);
      break;
    case HeaderLine::kNone:
      break;
  }
}

// The line at *cursor (which ends at a CR, an LF or `limit`; the text holds
// no NUL before `limit`): fills the header, joins the kludges; *cursor moves
// past the line and its line end.
void TakeKludgeLine(Message& msg, const char** cursor, const char* limit,
                    LineEnds& ends) {
  CrashCheckpoint = 303;
  const char* p = *cursor;
  if (p >= limit) return;
  const char* e = ends.From(p);
  std::string_view raw(p, static_cast<size_t>(e - p));
  if (e < limit && *e == '\r') {
    ++e;
    if (e < limit && *e == '\n') ++e;
  } else if (e < limit && *e == '\n') {
    ++e;
    if (e < limit && *e == '\r') ++e;
  }
  *cursor = e;
  if (raw.empty()) return;

  KludgeLineSplit s = SplitKludgeLine(raw);
  if (TheLog.Shows(105))
    TheLog.SetMsgLevel(105).Write("Split kludge. p == '%.*s', p2 == '%.*s'\n",
                                  LogWidth(s.word), s.word.data(),
                                  LogWidth(s.rest), s.rest.data());

  ApplyHeaderLine(PartsOf(msg), s);
  msg.NewKludge()->AssignSplit(s);
}

}  // namespace

void ParseKludgeLine(Message& msg, const char** cursor) {
  if (!*cursor) return;
  const char* limit = *cursor + strlen(*cursor);
  LineEnds ends(limit);
  TakeKludgeLine(msg, cursor, limit, ends);
}

namespace {

bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

// The line at p (up to its CR, LF or `limit`), split as TakeKludgeLine
// splits it.
std::string_view LineAt(const char* p, const char* limit, LineEnds& ends) {
  return std::string_view(p, static_cast<size_t>(ends.From(p) - p));
}

}  // namespace

void HeaderFromControlLine(const char* line, HeaderFields* fields) {
  if (!line) return;
  const char* limit = line + strlen(line);
  LineEnds ends(limit);
  const std::string_view raw = LineAt(line, limit, ends);
  if (raw.empty()) return;
  ApplyHeaderLine(Parts{fields->fromAddr, fields->toAddr, fields->flags},
                  SplitKludgeLine(raw));
}

bool HeaderFromText(std::string_view stored, const MessageOptions& opts,
                    HeaderFields* fields) {
  CrashCheckpoint = 315;
  Parts h{fields->fromAddr, fields->toAddr, fields->flags};
  const char* p = stored.data();
  const void* nul = stored.empty() ? nullptr : memchr(p, '\0', stored.size());
  const char* const limit = nul ? static_cast<const char*>(nul) : p + stored.size();
  LineEnds ends(limit);
  // One line taken as SetText takes it: applied, then passed with its
  // line end.
  auto take = [&]() {
    const std::string_view raw = LineAt(p, limit, ends);
    if (!raw.empty()) ApplyHeaderLine(h, SplitKludgeLine(raw));
    const char* e = raw.data() + raw.size();
    if (e < limit) {
      const char pair = *e == '\r' ? '\n' : '\r';
      ++e;
      if (e < limit && *e == pair) ++e;
    }
    p = e;
  };
  if (p < limit && stored.substr(0, 5) == "AREA:") {
    take();
    h.flags |= Message::kEchomail;
  }
  while (p < limit && IsControlLineStart(p, limit)) take();
  if (p < limit) {
    // Body text: a line of it, however short, reaches the body.
    h.flags &= ~Message::kEmpty;
    const char* const body = p;
    // Every line start after it follows a CR or an LF. A control line
    // there that fills the header must be applied in its turn, among the
    // origin lines: the whole split does that.
    for (const char* q = body;; ++q) {
      q = static_cast<const char*>(memchr(q, '\x01', static_cast<size_t>(limit - q)));
      if (!q) break;
      if (!IsLineEnd(q[-1])) continue;  // q > body: body text does not start with it
      const char* w = q;
      while (w < limit && *w != ' ' && !IsLineEnd(*w)) ++w;
      if (HeaderLineOf(std::string_view(q, static_cast<size_t>(w - q))) != HeaderLine::kNone)
        return false;
    }
    // The origin lines, in their order, each replacing the sender.
    for (const char* q = body;; ++q) {
      q = static_cast<const char*>(memchr(q, '*', static_cast<size_t>(limit - q)));
      if (!q) break;
      if (q == body || q[-1] != ' ') continue;
      const char* start = q - 1;
      if ((start > body && !IsLineEnd(start[-1])) ||
          static_cast<size_t>(limit - q) < kOriginMarkLen ||
          memcmp(q, kOriginMark, kOriginMarkLen) != 0)
        continue;
      ApplyHeaderLine(h, SplitKludgeLine(LineAt(start, limit, ends)));
    }
  }
  OwnZone(h.from, h.to, opts);
  return true;
}

void SetText(Message& msg, const char* text, const MessageOptions& opts) {
  SetText(msg, text ? std::string_view(text) : std::string_view(), opts);
}

void SetText(Message& msg, std::string_view stored, const MessageOptions& opts) {
  CrashCheckpoint = 300;
  // The text ends at its first NUL; from here on every line end is a CR or
  // an LF before `limit`.
  const char* p = stored.data();
  const void* nul = stored.empty() ? nullptr : memchr(p, '\0', stored.size());
  const char* const limit = nul ? static_cast<const char*>(nul) : p + stored.size();
  if (p == limit) {
    ApplyOwnZone(msg, opts);
    return;
  }
  if (stored.substr(0, 5) == "AREA:") {
    CrashCheckpoint = 301;
    const char* a = p + 5;
    size_t n = 0;
    while (n < Message::kAreaSize - 1 && a + n < limit && a[n] != '\r' && a[n] != '\n')
      ++n;
    msg.SetArea(std::string_view(a, n));
    LineEnds ends(limit);
    TakeKludgeLine(msg, &p, limit, ends);
    msg.Set(Message::kEchomail);
  }

  CrashCheckpoint = 302;
  std::string& body = msg.body;
  body.clear();
  body.reserve(static_cast<size_t>(limit - p));
  // Body lines ended by a lone CR are stored as they stand, so a run of them
  // goes over in one piece, cut only where a control line, a line end with
  // LF or the end of the text comes.
  const char* run = p;
  LineEnds ends(limit);
  while (p < limit) {  // p is at the start of a line here
    if (IsControlLineStart(p, limit)) {
      body.append(run, static_cast<size_t>(p - run));
      TakeKludgeLine(msg, &p, limit, ends);
      run = p;
      continue;
    }
    const char* q = ends.From(p);
    if (q == limit) {
      p = limit;
      break;
    }
    const char next = q + 1 < limit ? q[1] : '\0';
    if (*q == '\r' && next != '\n') {
      p = q + 1;
      continue;
    }
    // CR LF, LF and LF CR are each one line end, stored as CR.
    body.append(run, static_cast<size_t>(q - run));
    body += '\r';
    const char pair = *q == '\r' ? '\n' : '\r';
    p = q + (next == pair ? 2 : 1);
    run = p;
  }
  body.append(run, static_cast<size_t>(p - run));
  if (!body.empty()) msg.Set(Message::kEmpty, false);
  ApplyOwnZone(msg, opts);
}

void UpdateKludges(Message& msg, const MessageOptions& opts) {
  CrashCheckpoint = 310;
  ApplyOwnZone(msg, opts);
  const bool zonesKnown = !Undef(msg.toAddr.zone) && !Undef(msg.fromAddr.zone);
  const std::string flagsText = msg.FlagsText();
  const uint32_t fromPoint = static_cast<uint32_t>(msg.fromAddr.point) & 0xffff;
  const uint32_t toPoint = static_cast<uint32_t>(msg.toAddr.point) & 0xffff;
  bool intl = false, msgid = false, fmpt = false, topt = false, flags = false;

  CrashCheckpoint = 311;
  for (Kludge& k : msg.kludges) {
    if (!k.name) continue;
    switch (HeaderLineOf(*k.name)) {
      case HeaderLine::kIntl:
        if (!zonesKnown) {
          k.MakeCleared();
        } else {
          k.Set("\x01INTL", IntlValue(msg).c_str());
          intl = true;
        }
        break;
      case HeaderLine::kMsgId:
        msgid = true;
        if (!msg.renewMsgId()) break;
        if (Undef(msg.fromAddr.zone))
          k.MakeCleared();
        else
          k.Set("\x01MSGID:", MsgIdValue(msg).c_str());
        break;
      case HeaderLine::kFmpt:
        fmpt = true;
        if (fromPoint)
          k.Set("\x01" "FMPT", std::to_string(fromPoint).c_str());
        else
          k.MakeCleared();
        break;
      case HeaderLine::kTopt:
        topt = true;
        if (toPoint)
          k.Set("\x01TOPT", std::to_string(toPoint).c_str());
        else
          k.MakeCleared();
        break;
      case HeaderLine::kFlags:
        flags = true;
        if (!flagsText.empty())
          k.Set("\x01" "FLAGS", flagsText.c_str());
        else
          k.MakeCleared();
        break;
      case HeaderLine::kNone:
        if (EqualsNoCase(*k.name, kOriginName)) {
          std::string v = k.value ? *k.value : std::string();
          size_t open = v.rfind('(');
          if (open != std::string::npos) v.resize(open);
          v += '(';
          v += msg.fromAddr.ToStr().c_str();
          v += ')';
          k.Set(kOriginName, v.c_str());
        }
        break;
    }
  }

  CrashCheckpoint = 312;
  // Tossers take the destination zone from INTL alone, so a message
  // between zones without it would be delivered in the sender's zone.
  const bool interZone = zonesKnown && msg.toAddr.zone != msg.fromAddr.zone;
  if ((opts.forceIntl || interZone) && !intl && zonesKnown)
    AppendLine(msg, "\x01INTL " + IntlValue(msg));
  if (!msgid && !Undef(msg.fromAddr.zone))
    AppendLine(msg, "\x01MSGID: " + MsgIdValue(msg));
  if (fromPoint && !fmpt)
    AppendLine(msg, "\x01" "FMPT " + std::to_string(fromPoint));
  if (toPoint && !topt) AppendLine(msg, "\x01TOPT " + std::to_string(toPoint));
  if (!flagsText.empty() && !flags) AppendLine(msg, "\x01" "FLAGS " + flagsText);
}

bool AppendKludgeText(const Message& msg, KludgeGroup group, std::string* out) {
  CrashCheckpoint = 313;
  bool any = false;
  for (const Kludge& k : msg.kludges) {
    KludgeGroup g;
    if (!KludgeGroupOf(k, &g) || g != group) continue;
    if (k.name) *out += *k.name;
    if (k.name && k.value) *out += ' ';
    if (k.value) *out += *k.value;
    *out += '\r';
    any = true;
  }
  return any;
}

std::string KludgeText(const Message& msg, KludgeGroup group) {
  std::string s;
  AppendKludgeText(msg, group, &s);
  return s;
}

void WriteText(Message& msg, const MessageOptions& opts, std::string* out) {
  CrashCheckpoint = 314;
  UpdateKludges(msg, opts);
  AppendKludgeText(msg, KludgeGroup::kLeading, out);
  if (!msg.empty() && !msg.body.empty()) {
    *out += msg.body;
    if (msg.body.back() != '\r') *out += '\r';
  }
  AppendKludgeText(msg, KludgeGroup::kTrailing, out);
  out->push_back('\0');
}
