// Molvex: netmail tracker and router for FidoNet-technology networks.
#include "platform/clock.h"

#include <gtest/gtest.h>

#include <ctime>

#include "support/scoped_env.h"

namespace {

struct tm Fields(int year, int month0, int day, int hour, int minute, int second) {
  struct tm t {};
  t.tm_year = year - 1900;
  t.tm_mon = month0;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  t.tm_isdst = -1;
  return t;
}

bool ReadsAs(int64_t t, const struct tm& wanted) {
  struct tm local {};
  return platform::LocalTime(t, &local) && local.tm_year == wanted.tm_year &&
         local.tm_mon == wanted.tm_mon && local.tm_mday == wanted.tm_mday &&
         local.tm_hour == wanted.tm_hour && local.tm_min == wanted.tm_min &&
         local.tm_sec == wanted.tm_sec;
}

// The answer must be mktime's wherever the wall clock names one moment, and
// one of the two moments where it names two (the hour repeated in autumn).
void CompareWithMktime(int year) {
  for (int month = 0; month < 12; ++month)
    for (int day = 1; day <= 31; ++day)
      for (int minute = 0; minute < 24 * 60; minute += 10) {
        struct tm a = Fields(year, month, day, minute / 60, minute % 60, 17);
        struct tm b = a;
        const struct tm wanted = a;
        const int64_t ours = platform::MakeLocalTime(&a);
        const int64_t theirs = static_cast<int64_t>(mktime(&b));
        if (ours == theirs) continue;
        ASSERT_TRUE(ReadsAs(ours, wanted) && ReadsAs(theirs, wanted))
            << year << "-" << month + 1 << "-" << day << " minute " << minute << ": "
            << ours << " vs " << theirs;
      }
}

TEST(ClockTest, LocalTimeAgreesWithTheCLibrary) {
  const struct Zone {
    const char* name;
    const char* rule;
  } zones[] = {
      {"Europe/Berlin", "CET-1CEST,M3.5.0,M10.5.0/3"},
      // Summer time of half an hour, and zones off the whole hour.
      {"Australia/Lord_Howe", "<+1030>-10:30<+11>-11,M10.1.0,M4.1.0"},
      {"America/St_Johns", "NST3:30NDT,M3.2.0,M11.1.0"},
      {"UTC", "UTC0"},
  };
  for (const Zone& z : zones) {
    ScopedTz tz(z.name, z.rule);
    SCOPED_TRACE(z.name);
    CompareWithMktime(2021);
    CompareWithMktime(1975);
  }
}

TEST(ClockTest, FieldsOutOfRangeAreNormalisedAsByMktime) {
  ScopedTz tz("Europe/Berlin", "CET-1CEST,M3.5.0,M10.5.0/3");
  const struct tm rows[] = {
      Fields(2021, 1, 30, 12, 0, 0),   // 30 February
      Fields(2021, 0, 0, 12, 0, 0),    // day 0
      Fields(2021, 5, 10, 25, 0, 0),   // hour 25
      Fields(2021, 5, 10, 12, 99, 99),
      Fields(2021, 12, 1, 0, 0, 0),    // month 13
  };
  for (const struct tm& r : rows) {
    struct tm a = r, b = r;
    EXPECT_EQ(static_cast<int64_t>(mktime(&b)), platform::MakeLocalTime(&a));
    EXPECT_EQ(b.tm_mday, a.tm_mday);
  }
  // A summer-time flag given by the caller is honoured as mktime does.
  struct tm a = Fields(2021, 6, 1, 12, 0, 0), b = a;
  a.tm_isdst = b.tm_isdst = 0;
  EXPECT_EQ(static_cast<int64_t>(mktime(&b)), platform::MakeLocalTime(&a));
}

}  // namespace

// The calendar arithmetic against the C library's UTC break-down, over
// dates before 1970, leap days, century years and the end of 32-bit
// stamps.
TEST(ClockTest, DaysAndDatesAgreeWithTheCLibrary) {
  for (int64_t t : {int64_t{-86400} * 365 * 400, int64_t{-1}, int64_t{0}, int64_t{951782400},
                    int64_t{951868800}, int64_t{4107542400}, int64_t{0xFFFFFFFF},
                    int64_t{1709164800}, int64_t{253402300799}}) {
    struct tm tm;
    ASSERT_TRUE(platform::UtcTime(t, &tm)) << t;
    const int64_t days = t >= 0 ? t / 86400 : -((-t + 86399) / 86400);
    int64_t year = 0;
    int month = 0, day = 0;
    platform::CivilFromDays(days, &year, &month, &day);
    EXPECT_EQ(tm.tm_year + 1900, year) << t;
    EXPECT_EQ(tm.tm_mon + 1, month) << t;
    EXPECT_EQ(tm.tm_mday, day) << t;
    EXPECT_EQ(days, platform::DaysFromCivil(year, month, day)) << t;
  }
}
