// Molvex: netmail tracker and router for FidoNet-technology networks.
// The variables whose values a message and the settings hold directly.
// Names compare without regard to case and end at the first character that
// is not an ASCII letter, so "@FromZone2" is the zone followed by "2".
#include "process/expand_text.h"

#include <cctype>
#include <cstring>
#include <ctime>
#include <string_view>

#include "app/version.h"
#include "config/settings.h"
#include "core/ftn_address.h"
#include "message/message.h"
#include "message/via.h"
#include "nodelist/nodelists.h"
#include "platform/clock.h"

namespace {

// Equal only when the lengths match, so "Date" never matches "DateX". Each byte is cast to
// unsigned char before tolower, because tolower is undefined for negative values other than EOF.
bool SameNoCase(std::string_view a, const char* b) {
  size_t n = strlen(b);
  if (a.size() != n) return false;
  for (size_t i = 0; i < n; ++i)
    if (tolower(static_cast<unsigned char>(a[i])) !=
        tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// Copies the address's text into a std::string, the form every variable value takes.
std::string Addr(const FtnAddress& a) { return a.ToStr().c_str(); }

// One part as it prints inside a whole address.
std::string Part(int32_t part) {
  // Prints the part as the zone of an otherwise empty address and keeps the text before the first
  // ':', so the number reads just as it would inside a whole address.
  std::string s = Addr(FtnAddress(part, 0, 0, 0));
  return s.substr(0, s.find(':'));
}

std::string PointText(int32_t point) {
  // An undefined point reads as "0" instead of going through Part.
  return (point & AF_UNDEF) ? "0" : Part(point);
}

// "p1.f12.n450.z2": the address as a domain name.
std::string InetAddr(const FtnAddress& a) {
  std::string s;
  // The "p" label appears only for a point with no mask bits, not undefined, and nonzero in its
  // low 16 bits. So 2:450/12.1 gives "p1.f12.n450.z2", while 2:450/12 gives just "f12.n450.z2".
  if (!(a.point & AF_MASKBITS) && !(a.point & AF_UNDEF) && (a.point & 0xFFFF))
    s = "p" + std::to_string(a.point & 0xFFFF) + ".";
  return s + "f" + Part(a.node) + ".n" + Part(a.net) + ".z" + Part(a.zone);
}

std::string KludgeValue(const Message& m, const char* name) {
  // The first kludge whose name matches and that has a value wins; with none, the result is
  // "Unknown".
  for (const Kludge* k : m.kludges) {
    const char* n = k->NameText();
    if (n && SameNoCase(n, name) && k->ValueText()) return k->ValueText();
  }
  return "Unknown";
}

int64_t AgeInDays(int64_t date) {
  int64_t now = platform::Now();
  // A missing date (0) or one in the future counts as age 0 instead of a negative number.
  if (date == 0 || date > now) return 0;
  // Whole days, rounded down: a date 3 days and 5 hours back gives (259200 + 18000) / 86400 = 3.
  return (now - date) / 86400;
}

std::string NowText() {
  struct tm tm {};
  platform::LocalTime(platform::Now(), &tm);
  char buf[32];
  // tm_mon runs from 0 to 11 and indexes kMonthNames. The month name is followed by the day and
  // then hours, minutes and seconds, each two digits.
  snprintf(buf, sizeof buf, "%s %02d %02d:%02d:%02d", kMonthNames[tm.tm_mon],
           tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  return buf;
}

// The value of a variable that needs no message; false when the name is
// not one of them.
bool GlobalValue(std::string_view name, std::string* out) {
  // ExpandText tries these names before MessageValue, so they never depend on the message.
  if (SameNoCase(name, "Nodelists")) *out = NodeLists::NamesList();
  else if (SameNoCase(name, "Sysop")) *out = SysopName;
  else if (SameNoCase(name, "Date")) *out = NowText();
  else if (SameNoCase(name, "MaxAge"))
    *out = MaxAge ? std::to_string(MaxAge) : "NA";
  else if (SameNoCase(name, "MaxAttachSize"))
    *out = MaxAttachSize ? std::to_string(MaxAttachSize) : "NA";
  else if (SameNoCase(name, "Tearline"))
    *out = "--- " + (TearlineText.empty() ? std::string(kVersion).insert(0, "Molvex ")
                                          : TearlineText);
  else if (SameNoCase(name, "Version")) *out = kVersion;
  else return false;
  return true;
}

// The value of a message variable; false when the name is not one.
bool MessageValue(std::string_view name, Message* msg, std::string* out) {
  static const char* const kNames[] = {
      "ToName", "FromName", "Subject", "MsgAttr", "FromAddr", "ToAddr",
      "FromZone", "FromNet", "FromNode", "FromPoint", "ToZone", "ToNet",
      "ToNode", "ToPoint", "InetFromAddr", "InetToAddr", "MyAddr", "MsgDate",
      "MsgAge", "MsgAttachSize", "Origin", "MsgLoops", "MsgAreaName",
      "MsgSize", "MsgLines", "MsgRoutedVia", "MsgID", "MsgReply"};
  int which = -1;
  // The loop runs through the whole list; the names are distinct, so at most one of them sets
  // `which`.
  for (int i = 0; i < static_cast<int>(std::size(kNames)); ++i)
    if (SameNoCase(name, kNames[i])) which = i;
  if (which < 0) return false;
  // Without a message, the address parts (indexes 6–13) read "-1", MsgSize and MsgLines read "0",
  // and MyAddr reads our main address. Every other message variable reads "Unknown". The name
  // still counts as known, so it is not left as written.
  if (!msg) {
    if (which >= 6 && which <= 13) *out = "-1";
    else if (which == 23 || which == 24) *out = "0";
    else if (which == 16) *out = Addr(OurAddress);
    else *out = "Unknown";
    return true;
  }
  const Message& m = *msg;
  switch (which) {
    case 0: *out = m.toName; break;
    case 1: *out = m.fromName; break;
    case 2: *out = m.subject; break;
    case 3: *out = m.AttrText(); break;
    case 4: *out = Addr(m.fromAddr); break;
    case 5: *out = Addr(m.toAddr); break;
    case 6: *out = Part(m.fromAddr.zone); break;
    case 7: *out = Part(m.fromAddr.net); break;
    case 8: *out = Part(m.fromAddr.node); break;
    case 9: *out = PointText(m.fromAddr.point); break;
    case 10: *out = Part(m.toAddr.zone); break;
    case 11: *out = Part(m.toAddr.net); break;
    case 12: *out = Part(m.toAddr.node); break;
    case 13: *out = PointText(m.toAddr.point); break;
    case 14: *out = InetAddr(m.fromAddr); break;
    case 15: *out = InetAddr(m.toAddr); break;
    // Gives the address of ours that OurAkaFor picks for the message's destination.
    case 16: *out = Addr(OurAkaFor(m.toAddr)); break;
    case 17: *out = DateToText(m.date); break;
    case 18: *out = std::to_string(AgeInDays(m.date)); break;
    case 19: *out = std::to_string(m.AttachSize()); break;
    case 20: *out = " * Origin: " + OriginText + " (" + Addr(m.fromAddr) + ")"; break;
    case 21:
      *out = std::to_string(LoopStr.empty() ? 0 : CountVias(m, LoopStr.c_str()));
      break;
    // Only echomail has an area name; any other message reads "Unknown".
    case 22: *out = m.echomail() ? m.area : "Unknown"; break;
    case 23: *out = std::to_string(m.BodyLength()); break;
    case 24: *out = std::to_string(m.LineCount()); break;
    case 25: *out = m.routedVia; break;
    case 26: *out = KludgeValue(m, "\x01MSGID:"); break;
    case 27: *out = KludgeValue(m, "\x01REPLY:"); break;
  }
  return true;
}

}  // namespace

std::string ExpandText(const char* text, Message* msg) {
  std::string out;
  if (!text) return out;
  // Text is copied through unchanged up to each '@'.
  for (const char* p = text; *p;) {
    if (*p != '@') {
      out += *p++;
      continue;
    }
    // "@@" becomes one '@' and both characters are consumed, so "a@@b" gives "a@b".
    if (p[1] == '@') {
      out += '@';
      p += 2;
      continue;
    }
    const char* start = ++p;
    while (isalpha(static_cast<unsigned char>(*p))) ++p;
    std::string_view name(start, static_cast<size_t>(p - start));
    std::string value;
    // An empty name (an '@' before a non-letter, or at the end) and an unknown name are both
    // written back with their '@'. So "@Foo" stays "@Foo" and a trailing '@' survives.
    if (!name.empty() &&
        (GlobalValue(name, &value) || MessageValue(name, msg, &value))) {
      out += value;
    } else {
      out += '@';
      out.append(name);
    }
  }
  return out;
}
