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

int64_t MakeLocalTime(struct tm* tm) { return static_cast<int64_t>(mktime(tm)); }

}  // namespace platform
