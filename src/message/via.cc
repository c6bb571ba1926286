// Molvex: netmail tracker and router for FidoNet-technology networks.
// Building, replacing and counting Via lines.
#include "message/via.h"

#include <cstdio>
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

constexpr int32_t kOffsetNotGiven = 99;

std::string OurAddressFor(const Message& msg, const MessageOptions& opts) {
  FtnAddress ours = opts.own ? opts.own->OurAkaFor(msg.toAddr) : FtnAddress();
  return ours.ToStr().c_str();
}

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

}  // namespace

int32_t ViaUtcOffset(int32_t configured) {
  return configured == kOffsetNotGiven ? UtcOffsetHours() : configured;
}

std::string OwnViaLine(const Message& msg, int64_t now, const MessageOptions& opts) {
  CrashCheckpoint = 30910;
  int32_t offset = opts.utcOffset;
  std::string line = "\x01Via ";
  line += OurAddressFor(msg, opts);
  char buf[96];
  if (!opts.useNewVia) {
    struct tm tm = LocalAt(now);
    snprintf(buf, sizeof buf, " Molvex %s %02d %s %04d %02d:%02d:%02d UTC%+03d00",
             kVersion, tm.tm_mday, kMonthNames[tm.tm_mon], tm.tm_year + 1900,
             tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(offset));
  } else {
    struct tm tm = LocalAt(now - static_cast<int64_t>(offset) * 3600);
    snprintf(buf, sizeof buf, " @%04d%02d%02d.%02d%02d%02d.UTC Molvex %s",
             tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
             tm.tm_min, tm.tm_sec, kVersion);
  }
  line += buf;
  return line;
}

void AddVia(Message& msg, const MessageOptions& opts) {
  AddViaAt(msg, platform::Now(), opts);
}

void AddViaAt(Message& msg, int64_t now, const MessageOptions& opts) {
  CrashCheckpoint = 30909;
  DeleteOwnVia(msg, opts);
  std::string line = OwnViaLine(msg, now, opts);
  CrashCheckpoint = 30911;
  const char* cursor = line.c_str();
  ParseKludgeLine(msg, &cursor);
}

void DeleteOwnVia(Message& msg, const MessageOptions& opts) {
  CrashCheckpoint = 31502;
  List<Kludge>::Node* last = msg.kludges.last;
  if (!last) return;
  const Kludge* k = last->item;
  if (!k->name || !k->value || !EqualsNoCase(*k->name, "\x01Via")) return;
  std::string prefix = OurAddressFor(msg, opts) + " ";
  if (k->value->compare(0, prefix.size(), prefix) != 0) return;
  if (k->value->find(" Molvex ") == std::string::npos) return;
  CrashCheckpoint = 31503;
  if (TheLog.Shows(105))
    TheLog.SetMsgLevel(105) << "Delete our via. Via is '" << prefix << "'"
                            << " Via (or Klu) in msg: " << *k->name << " '--' "
                            << *k->value << "\n";
  msg.kludges.Unlink(last);
  delete last;
}

int CountVias(const Message& msg, const char* text) {
  CrashCheckpoint = 31510;
  if (!text) return 0;
  int n = 0;
  for (const Kludge* k : msg.kludges)
    if (k->name && k->value && EqualsNoCase(*k->name, "\x01VIA") &&
        k->value->find(text) != std::string::npos)
      ++n;
  return n;
}
