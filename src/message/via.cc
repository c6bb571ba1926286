// Molvex: netmail tracker and router for FidoNet-technology networks.
// Building, replacing and counting Via lines.
#include "message/via.h"

#include <cstdio>
#include <cstring>
#include <ctime>

#include "app/version.h"
#include "config/settings.h"
#include "core/checkpoint.h"
#include "core/file_utils.h"
#include "core/log.h"
#include "core/oem.h"
#include "message/message.h"
#include "platform/clock.h"

namespace {

constexpr int32_t kOffsetNotGiven = 99;

bool SameNoCase(const std::string& a, const char* b) {
  size_t n = strlen(b);
  if (a.size() != n) return false;
  for (size_t i = 0; i < n; ++i)
    if (OemUpperChar(static_cast<unsigned char>(a[i])) !=
        OemUpperChar(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

std::string OurAddressFor(const Message& msg) {
  return OurAkaFor(msg.toAddr).ToStr().c_str();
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

int32_t ViaUtcOffset() {
  if (UtcOffsetSetting == kOffsetNotGiven) UtcOffsetSetting = UtcOffsetHours();
  return UtcOffsetSetting;
}

std::string OwnViaLine(const Message& msg, int64_t now) {
  CrashCheckpoint = 30910;
  int32_t offset = ViaUtcOffset();
  std::string line = "\x01Via ";
  line += OurAddressFor(msg);
  char buf[96];
  if (!UseNewVia) {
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

void AddVia(Message& msg) { AddViaAt(msg, platform::Now()); }

void AddViaAt(Message& msg, int64_t now) {
  CrashCheckpoint = 30909;
  DeleteOwnVia(msg);
  std::string line = OwnViaLine(msg, now);
  CrashCheckpoint = 30911;
  const char* cursor = line.c_str();
  ParseKludgeLine(msg, &cursor);
}

void DeleteOwnVia(Message& msg) {
  CrashCheckpoint = 31502;
  List<Kludge>::Node* last = msg.kludges.last;
  if (!last) return;
  const Kludge* k = last->item;
  if (!k->name || !k->value || !SameNoCase(*k->name, "\x01Via")) return;
  std::string prefix = OurAddressFor(msg) + " ";
  if (k->value->compare(0, prefix.size(), prefix) != 0) return;
  if (k->value->find(" Molvex ") == std::string::npos) return;
  CrashCheckpoint = 31503;
  if (LogLevelSetting > 4)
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
    if (k->name && k->value && SameNoCase(*k->name, "\x01VIA") &&
        k->value->find(text) != std::string::npos)
      ++n;
  return n;
}
