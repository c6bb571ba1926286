// Molvex: netmail tracker and router for FidoNet-technology networks.
#include "process/time_slot.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "process/semaphore.h"
#include "core/log.h"
#include "support/log_capture.h"

namespace {

// Seconds from midnight, e.g. H(10) is 36000 and H(6) is 21600.
constexpr int32_t H(int h, int m = 0) { return (h * 60 + m) * 60; }

class TimeSlotTest : public ::testing::Test {
 protected:
  // The TZ value is saved before being forced to UTC, so local-time conversion agrees with the
  // timegm values of At, and TearDown puts it back or removes it as before.
  void SetUp() override {
    const char* tz = getenv("TZ");
    had_tz_ = tz != nullptr;
    if (tz) saved_tz_ = tz;
    setenv("TZ", "UTC0", 1);
    tzset();
  }
  void TearDown() override {
    if (had_tz_) setenv("TZ", saved_tz_.c_str(), 1); else unsetenv("TZ");
    tzset();
  }
  // 2026-12-16 is a Wednesday; day 0 of that week is Sunday 2026-12-13.
  static int64_t At(int mday, int h, int m) {
    struct tm tm {};
    tm.tm_year = 126;
    tm.tm_mon = 11;
    tm.tm_mday = mday;
    tm.tm_hour = h;
    tm.tm_min = m;
    return static_cast<int64_t>(timegm(&tm));
  }
  bool Allows(std::vector<TimeSlot>* slots, int64_t now, int64_t last) {
    return TimesAllow(*slots, now, last);
  }

  bool had_tz_ = false;
  std::string saved_tz_;
};

TEST_F(TimeSlotTest, DailyMomentHonoursLastRun) {
  std::vector<TimeSlot> slots;
  // The builder is given the current time (08:00 on the 16th), from which it places the slots of
  // the day or week.
  TimeSlotBuilder b(&slots, At(16, 8, 0));
  b.StartDaily();
  b.AddTime(H(10));
  b.Finish();
  ASSERT_EQ(1u, slots.size());
  // The last run at 09:30 came before the 10:00 moment, so the moment is due again. After a run at
  // 10:05 it is not. With no last run (0), only the current time must be past 10:00.
  EXPECT_TRUE(Allows(&slots, At(16, 10, 15), At(16, 9, 30)));
  EXPECT_FALSE(Allows(&slots, At(16, 10, 15), At(16, 10, 5)));
  EXPECT_TRUE(Allows(&slots, At(16, 10, 15), 0));  // -t
  EXPECT_FALSE(Allows(&slots, At(16, 9, 59), 0));  // not yet
}

TEST_F(TimeSlotTest, WindowOverMidnightIsSplit) {
  std::vector<TimeSlot> slots;
  TimeSlotBuilder b(&slots, At(16, 8, 0));
  b.StartDaily();
  // A window from 23:00 to 01:00 becomes two slots: 23:00 to the end of the day, and midnight to
  // 01:00.
  b.AddRange(H(23), H(1));
  b.Finish();
  ASSERT_EQ(2u, slots.size());
  EXPECT_TRUE(Allows(&slots, At(16, 0, 30), 0));
  EXPECT_TRUE(Allows(&slots, At(16, 23, 30), 0));
  EXPECT_TRUE(Allows(&slots, At(16, 1, 0) + 59, 0));  // the end minute is included
  EXPECT_FALSE(Allows(&slots, At(16, 12, 0), 0));
}

TEST_F(TimeSlotTest, PeriodAndBareSchedules) {
  std::vector<TimeSlot> slots;
  TimeSlotBuilder b(&slots, At(16, 8, 0));
  b.StartDaily();
  // A zero period is refused, and a six-hour one gives moments at 0, 6, 12 and 18 o'clock of the
  // 16th, each with end 0 (a moment, not a range).
  EXPECT_FALSE(b.AddPeriod(0));
  EXPECT_TRUE(b.AddPeriod(H(6)));
  b.Finish();
  ASSERT_EQ(4u, slots.size());
  int64_t expect = At(16, 0, 0);
  for (const TimeSlot& s : slots) {
    EXPECT_EQ(expect, s.start);
    EXPECT_EQ(0, s.end);
    expect += H(6);
  }

  // Daily alone: the first run after midnight only.
  std::vector<TimeSlot> daily;
  TimeSlotBuilder d(&daily, At(16, 8, 0));
  d.StartDaily();
  d.Finish();
  ASSERT_EQ(1u, daily.size());
  // The single daily slot is midnight of the 16th. A last run at 22:00 the day before lies before
  // it, so a run is due; a last run at 03:00 lies after it.
  EXPECT_TRUE(Allows(&daily, At(16, 8, 0), At(15, 22, 0)));
  EXPECT_FALSE(Allows(&daily, At(16, 8, 0), At(16, 3, 0)));

  // Weekly 0: the first run on or after Sunday midnight.
  std::vector<TimeSlot> weekly;
  TimeSlotBuilder w(&weekly, At(16, 8, 0));
  w.StartWeekly();
  w.AddDay(0);
  w.Finish();
  ASSERT_EQ(1u, weekly.size());
  // Day 0 is placed on Sunday the 13th, earlier in the week than the current Wednesday.
  EXPECT_EQ(At(13, 0, 0), weekly.front().start);

  std::vector<TimeSlot> none;
  // An empty schedule never holds a run back.
  EXPECT_TRUE(Allows(&none, At(16, 8, 0), At(16, 8, 0)));
}

TEST_F(TimeSlotTest, WeeklyRangeOverTheWeekEnd) {
  // Friday to Monday, as read on each day from Sunday 13th to Saturday 19th.
  const bool expected[7] = {true, true, false, false, false, true, true};
  for (int day = 0; day < 7; ++day) {
    int64_t now = At(13 + day, 12, 0);
    std::vector<TimeSlot> slots;
    TimeSlotBuilder b(&slots, now);
    b.StartWeekly();
    // The range from day 5 to day 1 wraps past the week's end, so Friday, Saturday, Sunday and
    // Monday are allowed.
    b.AddDayRange(5, 1);
    b.Finish();
    EXPECT_EQ(expected[day], Allows(&slots, now, 0)) << "weekday " << day;
  }
}

TEST_F(TimeSlotTest, PrintedAsDates) {
  // A moment is printed as one date between "#" signs, and a range as two dates joined by "-".
  EXPECT_EQ("#16 Dec 26  10:00:00#", TimeSlotText(TimeSlot{At(16, 10, 0), 0}));
  EXPECT_EQ("#16 Dec 26  23:00:00-17 Dec 26  00:59:59#",
            TimeSlotText(TimeSlot{At(16, 23, 0), At(17, 0, 59) + 59}));
  LogCapture log(5);
  PrintTimeSlot(TimeSlot{At(13, 0, 0), 0});
  TheLog << "\n";  // the log writes whole lines
  EXPECT_EQ("#13 Dec 26  00:00:00#\n", log.Text());
}

}  // namespace
