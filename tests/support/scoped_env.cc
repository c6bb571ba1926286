// Molvex: netmail tracker and router for FidoNet-technology networks.
#include "support/scoped_env.h"

#include <cstdlib>
#include <ctime>
#include <filesystem>


// Saves TZ first so the destructor can restore exactly what was there, including its absence.
ScopedTz::ScopedTz(const char* zone, const char* posixRule) {
  const char* old = getenv("TZ");
  had_ = old != nullptr;
  if (old) old_ = old;
  bool haveZone =
      std::filesystem::exists(std::string("/usr/share/zoneinfo/") + zone);
  setenv("TZ", haveZone ? zone : posixRule, 1);
  // tzset rereads TZ; without it, later mktime and localtime calls could keep using the old zone.
  tzset();
}

ScopedTz::~ScopedTz() {
  if (had_)
    setenv("TZ", old_.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
}

int64_t LocalSeconds(int year, int month, int day, int hour, int minute,
                     int second) {
  struct tm tm {};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  // -1 lets mktime decide from the zone's rules whether daylight saving applies on that date.
  tm.tm_isdst = -1;
  return static_cast<int64_t>(mktime(&tm));
}
