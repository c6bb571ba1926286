// Molvex: netmail tracker and router for FidoNet-technology networks.
// The message record, its attribute encodings, dates and log description.
#include "message/message.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <ctime>
#include <iterator>

#include "core/checkpoint.h"
#include "core/log.h"
#include "core/oem.h"
#include "platform/clock.h"

constexpr AttributeInfo kAttributes[kAttributeCount] = {
    {Message::kPvt, "Pvt", 0x0001, nullptr, "PVT"},
    {Message::kCra, "Cra", 0x0002, nullptr, "CRA"},
    {Message::kRcv, "Rcv", 0x0004, nullptr, "RCV"},
    {Message::kSnt, "Snt", 0x0008, nullptr, "SNT"},
    {Message::kAtt, "Att", 0x0010, nullptr, "FIL"},
    {Message::kTrn, "Trn", 0x0020, nullptr, nullptr},
    {Message::kOrp, "Orp", 0x0040, nullptr, nullptr},
    {Message::kKS, "K/S", 0x0080, nullptr, "K/S"},
    {Message::kLoc, "Loc", 0x0100, nullptr, nullptr},
    {Message::kHld, "Hld", 0x0200, nullptr, "HLD"},
    {Message::kFRQ, "FRQ", 0x0800, nullptr, "FRQ"},
    {Message::kRRQ, "RRQ", 0x1000, nullptr, "RRQ"},
    {Message::kIRR, "IRR", 0x2000, nullptr, nullptr},
    {Message::kARQ, "ARQ", 0x4000, nullptr, nullptr},
    {Message::kFURQ, "FURQ", 0x8000, nullptr, nullptr},
    {Message::kDir, "Dir", 0, "DIR", "DIR"},
    {Message::kImm, "Imm", 0, "IMM", "IMM"},
    {Message::kCfm, "Cfm", 0, "CFM", "CFM"},
    {Message::kTFS, "TFS", 0, "TFS", "TFS"},
    {Message::kKFS, "KFS", 0, "KFS", "KFS"},
    {Message::kScn, "Scn", 0, nullptr, nullptr},
    {Message::kLok, "Lok", 0, "LOK", "LOK"},
    {Message::kAS, "A/S", 0, "A/S", "A/S"},
};

namespace {

// The flag behind each bit of the attribute word; 0 for the bit without
// one (0x0400). A message's word is translated a bit at a time, not by a
// walk through every attribute.
constexpr std::array<uint32_t, 16> kFlagOfBit = [] {
  std::array<uint32_t, 16> t{};
  for (const AttributeInfo& a : kAttributes)
    for (unsigned b = 0; b < 16; ++b)
      if (a.wordBit == (1u << b)) t[b] = a.flag;
  return t;
}();

}  // namespace

const char* const kMonthNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

namespace {

const char* const* const kMonths = kMonthNames;
constexpr const char kDashes[] =
    "------------------------------------------------------";

uint32_t serialCounter = 0;

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' ||
         c == '\r';
}

// Reads up to two digits after optional white space, as "%02u" would
// (without its sign); false when no digit is there.
bool ReadTwoDigits(const char** cursor, int* out) {
  const char* p = *cursor;
  while (IsSpace(*p)) ++p;
  if (*p < '0' || *p > '9') return false;
  int v = *p++ - '0';
  if (*p >= '0' && *p <= '9') v = v * 10 + (*p++ - '0');
  *out = v;
  *cursor = p;
  return true;
}

bool ReadLiteral(const char** cursor, char c) {
  if (**cursor != c) return false;
  ++*cursor;
  return true;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A day-of-week name, followed by a blank.
bool IsWeekday(const char* p) {
  static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  if (!p[0] || !p[1] || !p[2] || !IsSpace(p[3])) return false;
  for (const char* d : kDays)
    if (EqualsNoCaseAscii(std::string_view(p, 3), d)) return true;
  return false;
}

// Every stored date passes here, so the word (at most three letters) is
// folded once and compared as three bytes rather than as twelve strings.
int MonthIndex(const char* word) {
  const char w[3] = {AsciiLower(word[0]), word[0] ? AsciiLower(word[1]) : '\0',
                     word[0] && word[1] ? AsciiLower(word[2]) : '\0'};
  static const char kLower[12][3] = {{'j', 'a', 'n'}, {'f', 'e', 'b'}, {'m', 'a', 'r'},
                                     {'a', 'p', 'r'}, {'m', 'a', 'y'}, {'j', 'u', 'n'},
                                     {'j', 'u', 'l'}, {'a', 'u', 'g'}, {'s', 'e', 'p'},
                                     {'o', 'c', 't'}, {'n', 'o', 'v'}, {'d', 'e', 'c'}};
  for (int i = 0; i < 12; ++i)
    if (memcmp(w, kLower[i], 3) == 0) return i;
  return 0;
}

}  // namespace

void SetFieldText(char* field, size_t fieldSize, std::string_view text) {
  if (fieldSize == 0) return;
  size_t n = text.size();
  const void* nul = memchr(text.data(), '\0', n);
  if (nul) n = static_cast<size_t>(static_cast<const char*>(nul) - text.data());
  if (n > fieldSize - 1) n = fieldSize - 1;
  if (n) memcpy(field, text.data(), n);
  memset(field + n, 0, fieldSize - n);
}

Message::Message() : date(0) {
  Clear();
}

void Message::Clear() {
  CrashCheckpoint = 229;
  body.clear();  // the capacity stays for the next message read into it
  // A few dozen entries cover ordinary messages; one with thousands of
  // control lines does not pin them all for the rest of the run.
  constexpr size_t kMaxSpare = 64;
  const size_t room = kMaxSpare - std::min(kMaxSpare, spareKludges_.size());
  auto kept = kludges.begin();
  std::advance(kept, std::min(room, kludges.size()));
  spareKludges_.splice(spareKludges_.end(), kludges, kludges.begin(), kept);
  kludges.clear();
  memset(subject, 0, sizeof subject);
  memset(fromName, 0, sizeof fromName);
  memset(toName, 0, sizeof toName);
  memset(area, 0, sizeof area);
  memset(routedVia, 0, sizeof routedVia);
  cost = timesRead = replyTo = nextReply = 0;
  hdrZones = hdrPoints = 0;
  fromAddr = FtnAddress();
  toAddr = FtnAddress();
  flags = kEmpty;
  hasStoredDate_ = false;
}

std::string Message::AttrText() const {
  std::string s;
  for (const AttributeInfo& a : kAttributes) {
    if (!Has(a.flag)) continue;
    s += a.name;
    s += ' ';
  }
  if (!s.empty()) s.pop_back();
  return s;
}

std::string Message::FlagsText() const {
  std::string s;
  for (const AttributeInfo& a : kAttributes) {
    if (!a.flagsWritten || !Has(a.flag)) continue;
    s += a.flagsWritten;
    s += ' ';
  }
  if (!s.empty()) s.pop_back();
  return s;
}

uint16_t Message::AttrToWord() const {
  uint16_t w = 0;
  for (unsigned b = 0; b < 16; ++b)
    if (flags & kFlagOfBit[b]) w = static_cast<uint16_t>(w | (1u << b));
  return w;
}

void Message::AttrFromWord(uint16_t word) { flags |= FlagsOfWord(word); }

uint32_t Message::FlagsOfWord(uint16_t word) {
  uint32_t f = 0;
  for (unsigned w = word; w != 0; w &= w - 1) f |= kFlagOfBit[std::countr_zero(w)];
  return f;
}

uint32_t Message::LineCount() const {
  if (body.empty()) return 0;
  uint32_t n = 0;
  for (char c : body)
    if (c == '\r') ++n;
  if (body.back() != '\r') ++n;
  return n;
}

void Message::Recode(const RecodeTable& table) {
  CrashCheckpoint = 231;
  RecodeTable t = table;
  t[0] = 0;  // fields must keep their terminator whatever the table says
  for (size_t i = 0; i < body.size(); ++i) {
    body[i] = static_cast<char>(t[static_cast<unsigned char>(body[i])]);
    if (body[i] == '\0') {
      body.resize(i);
      break;
    }
  }
  auto field = [&t](char* f, size_t n) {
    for (size_t i = 0; i < n; ++i)
      f[i] = static_cast<char>(t[static_cast<unsigned char>(f[i])]);
    f[n - 1] = '\0';
  };
  field(subject, sizeof subject);
  field(fromName, sizeof fromName);
  field(toName, sizeof toName);
  for (Kludge& k : kludges) k.Recode(t);
}

Message& Message::CopyHeader(const Message& source) {
  CrashCheckpoint = 230;
  if (&source == this) return *this;
  fromAddr = source.fromAddr;
  toAddr = source.toAddr;
  body = source.body;
  memcpy(subject, source.subject, sizeof subject);
  memcpy(fromName, source.fromName, sizeof fromName);
  memcpy(toName, source.toName, sizeof toName);
  cost = source.cost;
  replyTo = source.replyTo;
  nextReply = source.nextReply;
  hdrZones = source.hdrZones;
  hdrPoints = source.hdrPoints;
  flags = source.flags;
  return *this;
}

void Message::SetBody(const char* bytes, size_t length) {
  CrashCheckpoint = 232;
  if (!bytes) length = 0;
  const void* nul = length ? memchr(bytes, '\0', length) : nullptr;
  if (nul) length = static_cast<size_t>(static_cast<const char*>(nul) - bytes);
  body.assign(bytes ? bytes : "", length);
  Set(kEmpty, false);
}

Kludge* Message::NewKludge() {
  if (spareKludges_.empty()) return &kludges.emplace_back();
  kludges.splice(kludges.end(), spareKludges_, spareKludges_.begin());
  return &kludges.back();
}

void Message::Dump() const {
  CrashCheckpoint = 233;
  Log& log = TheLog;
  log.SetMsgLevel(105) << kDashes << "\n";
  log.SetMsgLevel(105) << "Message is " << (empty() ? "Empty" : "not Empty")
                       << "\n";
  log.SetMsgLevel(105) << "Message is "
                       << (echomail() ? "Echomail" : "Netmail") << "\n";
  if (echomail()) log.SetMsgLevel(105) << "Area: " << area << "\n";
  log.SetMsgLevel(105) << "Kludges:" << "\n";
  for (const Kludge& k : kludges) {
    log.SetMsgLevel(105);
    if (k.name) log << "'" << *k.name << "'";
    if (k.value) log << " --- '" << *k.value << "'";
    log << "\n";
  }
  log.SetMsgLevel(105) << kDashes << "\n";
  log.SetMsgLevel(105) << "From : " << fromName << " (" << fromAddr.ToStr()
                       << ")" << "\n";
  log.SetMsgLevel(105) << "To   : " << toName << " (" << toAddr.ToStr() << ")"
                       << "\n";
  log.SetMsgLevel(105) << "Attr : " << AttrText() << "\n";
  log.SetMsgLevel(105) << "Subj : " << subject << "\n";
  log.SetMsgLevel(105) << "Time : " << DateToText(date) << "\n";
  int64_t now = platform::Now();
  long long age = 0;
  if (date != 0 && date <= now) age = static_cast<long long>((now - date) / 86400);
  log.SetMsgLevel(105) << "Age  : " << age << "\n";
  log.SetMsgLevel(105) << "Bytes: " << BodyLength() << "\n";
  log.SetMsgLevel(105) << "Lines: " << LineCount() << "\n";
  log.SetMsgLevel(105) << kDashes << "\n";
}

const char* DateToText(int64_t time) {
  CrashCheckpoint = 234;
  static char text[20];
  struct tm tm {};
  if (!platform::LocalTime(time, &tm)) {
    tm = {};
    tm.tm_mday = 1;
    tm.tm_year = 70;
  }
  int year = (tm.tm_year + 1900) % 100;
  if (year < 0) year += 100;
  int mon = tm.tm_mon >= 0 && tm.tm_mon < 12 ? tm.tm_mon : 0;
  char wide[64];
  snprintf(wide, sizeof wide, "%02u %3.3s %02u  %02u:%02u:%02u",
           static_cast<unsigned>(tm.tm_mday), kMonths[mon],
           static_cast<unsigned>(year), static_cast<unsigned>(tm.tm_hour),
           static_cast<unsigned>(tm.tm_min), static_cast<unsigned>(tm.tm_sec));
  SetFieldText(text, sizeof text, wide);
  return text;
}

int64_t DateFromText(const char* text) {
  CrashCheckpoint = 235;
  int day = 1, year = 0, hour = 0, minute = 0, second = 0;
  bool fullYear = false;
  char word[4] = {0, 0, 0, 0};
  // "%02u %3s %02u  %02u:%02u:%02u": reading stops at the first misfit and
  // the fields not reached keep the values above. The other form of
  // FTS-0001, "Www DD Mon YY HH:MM" (SEAdog), starts with the day of the
  // week; a four-digit year is read whole.
  const char* p = text ? text : "";
  do {
    const char* q = p;
    while (IsSpace(*q)) ++q;
    if (IsWeekday(q)) p = q + 3;
    if (!ReadTwoDigits(&p, &day)) break;
    while (IsSpace(*p)) ++p;
    int n = 0;
    while (n < 3 && *p && !IsSpace(*p)) word[n++] = *p++;
    if (n == 0) break;
    if (!ReadTwoDigits(&p, &year)) break;
    if (IsDigit(p[0]) && IsDigit(p[1]) && !IsDigit(p[2])) {
      year = year * 100 + (p[0] - '0') * 10 + (p[1] - '0');
      fullYear = true;
      p += 2;
    }
    if (!ReadTwoDigits(&p, &hour)) break;
    if (!ReadLiteral(&p, ':') || !ReadTwoDigits(&p, &minute)) break;
    if (!ReadLiteral(&p, ':') || !ReadTwoDigits(&p, &second)) break;
  } while (false);
  struct tm tm {};
  tm.tm_mday = day;
  tm.tm_mon = MonthIndex(word);
  tm.tm_year = (fullYear ? year : year < 70 ? 2000 + year : 1900 + year) - 1900;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  tm.tm_isdst = -1;  // the system decides whether summer time applied
  return platform::MakeLocalTime(&tm);
}

void Message::SetStoredDate(std::string_view text) {
  const void* nul = memchr(text.data(), '\0', text.size());
  size_t n = nul ? static_cast<size_t>(static_cast<const char*>(nul) - text.data())
                 : text.size();
  if (n > sizeof storedDate_ - 1) n = sizeof storedDate_ - 1;
  memcpy(storedDate_, text.data(), n);
  storedDate_[n] = '\0';
  date = DateFromText(storedDate_);
  storedDateFor_ = date;
  hasStoredDate_ = true;
}

const char* Message::DateTextToStore() const {
  // The text as read goes back as it was, whatever its form, unless the
  // date was changed since: another program's date, or one nobody can
  // read, is not ours to rewrite.
  if (hasStoredDate_ && date == storedDateFor_) return storedDate_;
  return DateToText(date);
}

uint32_t NextSerial() {
  uint32_t now = static_cast<uint32_t>(platform::Now());
  return now * 8u + serialCounter++;
}
