// Molvex: netmail tracker and router for FidoNet-technology networks.
#include "platform/clock.h"

#include <stdlib.h>
#include <time.h>

namespace platform {

int64_t Now() { return static_cast<int64_t>(time(nullptr)); }

void InitTimeZone() {
  // Without TZ the C library looks at /etc/localtime again on every local
  // time conversion (a file status call each time: most of the cost of
  // reading a stored date). Naming that same file in TZ makes it read the
  // rules once; the zone and child processes see no difference.
  const char* tz = getenv("TZ");
  if (!tz || !*tz) setenv("TZ", ":/etc/localtime", 1);
  tzset();
}

bool LocalTime(int64_t t, struct tm* out) {
  time_t tt = static_cast<time_t>(t);
  return localtime_r(&tt, out) != nullptr;
}

bool UtcTime(int64_t t, struct tm* out) {
  time_t tt = static_cast<time_t>(t);
  return gmtime_r(&tt, out) != nullptr;
}

namespace {

bool IsLeap(int64_t year) {
  return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

int DaysInMonth(int64_t year, int month0) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month0 == 1 && IsLeap(year) ? 29 : kDays[month0];
}

bool SameWallClock(const struct tm& a, const struct tm& b) {
  return a.tm_sec == b.tm_sec && a.tm_min == b.tm_min && a.tm_hour == b.tm_hour &&
         a.tm_mday == b.tm_mday && a.tm_mon == b.tm_mon && a.tm_year == b.tm_year;
}

}  // namespace

int64_t MakeLocalTime(struct tm* tm) {
  // mktime consults the environment and walks the zone rules several times
  // on every call, and a scan converts one stored date per message. A wall
  // clock time whose fields are in range is the UTC reading of the same
  // fields minus the zone's offset at that moment: guess the offset seen
  // last, and let localtime_r confirm the guess (or correct it once). Times
  // that do not exist locally, fields that need normalising and a given
  // summer-time flag are left to mktime.
  const int64_t year = int64_t{tm->tm_year} + 1900;
  if (tm->tm_isdst < 0 && tm->tm_mon >= 0 && tm->tm_mon < 12 && tm->tm_mday >= 1 &&
      tm->tm_mday <= DaysInMonth(year, tm->tm_mon) && tm->tm_hour >= 0 &&
      tm->tm_hour < 24 && tm->tm_min >= 0 && tm->tm_min < 60 && tm->tm_sec >= 0 &&
      tm->tm_sec < 60) {
    static thread_local long offset = 0;
    const int64_t wall = DaysFromCivil(year, tm->tm_mon + 1, tm->tm_mday) * 86400 +
                         tm->tm_hour * 3600 + tm->tm_min * 60 + tm->tm_sec;
    for (int attempt = 0; attempt < 2; ++attempt) {
      const time_t t = static_cast<time_t>(wall - offset);
      struct tm local;
      if (!localtime_r(&t, &local)) break;
      if (SameWallClock(local, *tm)) {
        *tm = local;
        return static_cast<int64_t>(t);
      }
      offset = local.tm_gmtoff;
    }
  }
  return static_cast<int64_t>(mktime(tm));
}

int64_t DaysFromCivil(int64_t year, int month, int day) {
  year -= month <= 2;
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const int64_t yoe = year - era * 400;
  const int64_t mp = (month + 9) % 12;
  const int64_t doy = (153 * mp + 2) / 5 + day - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

void CivilFromDays(int64_t days, int64_t* year, int* month, int* day) {
  days += 719468;
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const int64_t doe = days - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  *day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  *month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  *year = yoe + era * 400 + (*month <= 2);
}

}  // namespace platform
