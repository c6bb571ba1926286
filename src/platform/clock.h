// Molvex: netmail tracker and router for FidoNet-technology networks.
// Calendar time and its local and UTC break-down.
#ifndef MOLVEX_PLATFORM_CLOCK_H_
#define MOLVEX_PLATFORM_CLOCK_H_

#include <cstdint>
#include <ctime>

namespace platform {

/// Seconds since the epoch.
int64_t Now();
/// Reads the time-zone rules from the environment (TZ); without TZ, the
/// system's zone, read once.
void InitTimeZone();
bool LocalTime(int64_t t, struct tm* out);
bool UtcTime(int64_t t, struct tm* out);
/// Local broken-down time to calendar time (tm_isdst as given); -1 on error.
int64_t MakeLocalTime(struct tm* tm);
/// Days from 1 January 1970 to a date of the proleptic Gregorian calendar
/// (month 1-12); pure arithmetic, no time zone.
int64_t DaysFromCivil(int64_t year, int month, int day);
/// The date `days` after 1 January 1970, its inverse.
void CivilFromDays(int64_t days, int64_t* year, int* month, int* day);

}  // namespace platform

#endif  // MOLVEX_PLATFORM_CLOCK_H_
