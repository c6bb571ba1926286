// Molvex: netmail tracker and router for FidoNet-technology networks.
#include "bases/area/area_header.h"

#include <cstdio>
#include <ctime>

#include "platform/clock.h"

// Converts times into the wall-clock fields that areas store and formats them as FTS-0001 date
// text; any date valid() rejects, the all-zero one included, formats as empty.
bool WallClock::valid() const {
  return month >= 1 && month <= 12 && day >= 1 && day <= 31 && hour >= 0 &&
         hour <= 23 && minute >= 0 && minute <= 59 && second >= 0 && second <= 59;
}

WallClock WallClockFromTime(int64_t t) {
  struct tm tm;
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
  w.second = tm.tm_sec > 59 ? 59 : tm.tm_sec;  // a leap second
  return w;
}

std::string FtsDateText(const WallClock& w) {
  static const char* const kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  if (!w.valid()) return std::string();
  // "DD Mon YY  HH:MM:SS", put together by hand: a scan makes one per
  // message.
  std::string out(19, ' ');
  // The blanks at 2, 6, 9 and 10 stay as separators; the month name fills 3 to 5.
  auto two = [&out](size_t at, int v) {
    // Only the last two digits are kept, so no field grows past its place.
    out[at] = static_cast<char>('0' + v / 10 % 10);
    out[at + 1] = static_cast<char>('0' + v % 10);
  };
  two(0, w.day);
  out.replace(3, 3, kMonths[w.month - 1], 3);
  // The year is kept non-negative modulo 100: 2004 gives "04", -1 gives "99".
  two(7, ((w.year % 100) + 100) % 100);
  two(11, w.hour);
  out[13] = ':';
  two(14, w.minute);
  out[16] = ':';
  two(17, w.second);
  return out;
}
