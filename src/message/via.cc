// Molvex: netmail tracker and router for FidoNet-technology networks.
// Building, replacing and counting Via lines.
#include "message/via.h"

#include <cstring>
#include <ctime>

#include "core/version.h"
#include "core/checkpoint.h"
#include "core/file_utils.h"
#include "core/log.h"
#include "core/oem.h"
#include "core/own_addresses.h"
#include "message/message.h"
#include "message/message_text.h"
#include "platform/clock.h"

namespace {

// Sentinel for "no offset configured": ViaUtcOffset swaps it for the system's current offset, and
// any other value is used as it is.
constexpr int32_t kOffsetNotGiven = 99;

// OwnViaLine and DeleteOwnVia both build our address here, so the line that gets deleted matches
// the line that gets written; with no own-address table a default FtnAddress is formatted.
std::string OurAddressFor(const Message& msg, const MessageOptions& opts) {
  FtnAddress ours = opts.own ? opts.own->OurAkaFor(msg.toAddr) : FtnAddress();
  return ours.ToStr().c_str();
}

// If the conversion fails, this falls back to 1 Jan 1970, 00:00:00. The month is clamped so it
// always indexes kMonthNames within 0..11.
struct tm LocalAt(int64_t t) {
  struct tm tm {};
  if (!platform::LocalTime(t, &tm)) {
    tm = {};
    tm.tm_mday = 1;
    tm.tm_year = 70;
  }
  if (tm.tm_mon < 0 || tm.tm_mon > 11) tm.tm_mon = 0;
  return tm;
}

// The value in decimal, at least `width` digits; every routed message
// gets a Via line, and snprintf costs more than the rest of it together.
void AppendNumber(std::string* s, int64_t value, size_t width) {
  // The negation is done in unsigned arithmetic so that the most negative int64_t stays defined,
  // e.g. -5 becomes 2^64-5, then 0-v gives 5.
  uint64_t v = static_cast<uint64_t>(value);
  if (value < 0) {
    *s += '-';
    v = 0 - v;
  }
  char digits[24];
  size_t n = 0;
  do {
    digits[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0 && n < sizeof digits);
  // Digits are collected least significant first and written out reversed. Example: value 7 with
  // width 2 gives n=1, so one '0' is padded before it, giving "07".
  for (; n < width; --width) *s += '0';
  while (n > 0) *s += digits[--n];
}

}  // namespace

int32_t ViaUtcOffset(int32_t configured) {
  return configured == kOffsetNotGiven ? UtcOffsetHours() : configured;
}

std::string OwnViaLine(const Message& msg, int64_t now, const MessageOptions& opts) {
  CrashCheckpoint = 30910;
  int32_t offset = opts.utcOffset;
  std::string line = "\x01Via ";
  line += OurAddressFor(msg, opts);
  line.reserve(line.size() + 64);
  if (!opts.useNewVia) {
    // " Molvex VERSION DD Mon YYYY HH:MM:SS UTC+HH00"
    struct tm tm = LocalAt(now);
    line += " Molvex ";
    line += kVersion;
    line += ' ';
    AppendNumber(&line, tm.tm_mday, 2);
    line += ' ';
    line += kMonthNames[tm.tm_mon];
    line += ' ';
    AppendNumber(&line, tm.tm_year + 1900, 4);
    line += ' ';
    AppendNumber(&line, tm.tm_hour, 2);
    line += ':';
    AppendNumber(&line, tm.tm_min, 2);
    line += ':';
    AppendNumber(&line, tm.tm_sec, 2);
    // Example: offset -3 writes " UTC-", then 3 padded to "03", then "00", giving " UTC-0300".
    line += offset < 0 ? " UTC-" : " UTC+";
    AppendNumber(&line, offset < 0 ? -int64_t{offset} : offset, 2);
    line += "00";
  } else {
    // " @YYYYMMDD.HHMMSS.UTC Molvex VERSION"
    struct tm tm = LocalAt(now - static_cast<int64_t>(offset) * 3600);
    line += " @";
    AppendNumber(&line, tm.tm_year + 1900, 4);
    AppendNumber(&line, tm.tm_mon + 1, 2);
    AppendNumber(&line, tm.tm_mday, 2);
    line += '.';
    AppendNumber(&line, tm.tm_hour, 2);
    AppendNumber(&line, tm.tm_min, 2);
    AppendNumber(&line, tm.tm_sec, 2);
    line += ".UTC Molvex ";
    line += kVersion;
  }
  return line;
}

void AddVia(Message& msg, const MessageOptions& opts) {
  AddViaAt(msg, platform::Now(), opts);
}

// Any own Via already at the end is dropped first, so handling the same message again replaces our
// line instead of stacking a second one. The new line then goes through the ordinary kludge
// parser.
void AddViaAt(Message& msg, int64_t now, const MessageOptions& opts) {
  CrashCheckpoint = 30909;
  DeleteOwnVia(msg, opts);
  std::string line = OwnViaLine(msg, now, opts);
  CrashCheckpoint = 30911;
  const char* cursor = line.c_str();
  ParseKludgeLine(msg, &cursor);
}

// Only the last kludge is examined. It must start with our address plus a space and contain "
// Molvex " somewhere.
void DeleteOwnVia(Message& msg, const MessageOptions& opts) {
  CrashCheckpoint = 31502;
  if (msg.kludges.empty()) return;
  const Kludge* k = &msg.kludges.back();
  if (!k->name || !k->value || !EqualsNoCase(*k->name, "\x01Via")) return;
  std::string prefix = OurAddressFor(msg, opts) + " ";
  if (k->value->compare(0, prefix.size(), prefix) != 0) return;
  if (k->value->find(" Molvex ") == std::string::npos) return;
  CrashCheckpoint = 31503;
  if (TheLog.Shows(105))
    TheLog.SetMsgLevel(105) << "Delete our via. Via is '" << prefix << "'"
                            << " Via (or Klu) in msg: " << *k->name << " '--' "
                            << *k->value << "\n";
  msg.kludges.pop_back();
}

// Every kludge is scanned, not only the last one. A value containing `text` anywhere counts.
int CountVias(const Message& msg, const char* text) {
  CrashCheckpoint = 31510;
  if (!text) return 0;
  int n = 0;
  for (const Kludge& k : msg.kludges)
    if (k.name && k.value && EqualsNoCase(*k.name, "\x01VIA") &&
        k.value->find(text) != std::string::npos)
      ++n;
  return n;
}
