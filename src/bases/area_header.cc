// Molvex: netmail tracker and router for FidoNet-technology networks.
#include "bases/area_header.h"

#include <cstdio>
#include <ctime>

#include "platform/clock.h"

// Checks only the month, day and time ranges: the year is not checked, and a day up to 31 passes
// in any month (31 February is valid here).
bool WallClock::valid() const {
  return month >= 1 && month <= 12 && day >= 1 && day <= 31 && hour >= 0 &&
         hour <= 23 && minute >= 0 && minute <= 59 && second >= 0 && second <= 59;
}

WallClock WallClockFromTime(int64_t t) {
  struct tm tm;
  // A failed conversion gives a default WallClock, which is not valid.
  if (!platform::LocalTime(t, &tm)) return WallClock();
  return WallClockFromTm(tm);
}

WallClock WallClockFromTm(const struct tm& tm) {
  WallClock w;
  w.year = tm.tm_year + 1900;
  w.month = tm.tm_mon + 1;
  w.day = tm.tm_mday;
  w.hour = tm.tm_hour;
  w.minute = tm.tm_min;
  // tm_sec may be 60; clamping it keeps the result valid().
  w.second = tm.tm_sec > 59 ? 59 : tm.tm_sec;  // a leap second
  return w;
}

std::string FtsDateText(const WallClock& w) {
  static const char* const kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // An invalid date gives empty text. Otherwise 2024-03-15 10:30:45 gives "15 Mar 24  10:30:45",
  // with two spaces. The double modulo keeps the two-digit year non-negative.
  if (!w.valid()) return std::string();
  char buf[32];
  snprintf(buf, sizeof buf, "%02d %s %02d  %02d:%02d:%02d", w.day, kMonths[w.month - 1],
           ((w.year % 100) + 100) % 100, w.hour, w.minute, w.second);
  return buf;
}
