// Molvex: netmail tracker and router for FidoNet-technology networks.
// Time windows of blocks and actions: `Daily` and `Weekly` entries become
// absolute moments and windows of the current day or week when the
// configuration is read; TimesAllow compares them with now and the start of
// the previous run.
#ifndef MOLVEX_PROCESS_TIME_SLOT_H_
#define MOLVEX_PROCESS_TIME_SLOT_H_

#include <cstdint>
#include <string>
#include <vector>

/// A moment (end 0) or a window from start to end, both included; seconds
/// since the epoch.
struct TimeSlot {
  int64_t start = 0;
  int64_t end = 0;
};

/// Builds slots into a list while a schedule is read. `now` is the moment
/// the configuration is read (local time rules apply).
class TimeSlotBuilder {
 public:
  TimeSlotBuilder(std::vector<TimeSlot>* out, int64_t now);

  /// `Daily`: the current slot becomes today's midnight.
  void StartDaily();
  /// A time of day, seconds since midnight.
  void AddTime(int32_t seconds);
  /// A window of two times of day; one that runs over midnight is split.
  void AddRange(int32_t from, int32_t to);
  /// Moments every `seconds` from midnight; false for 0 (the caller
  /// reports "Time of pereodical event should be between 00:01 and 23:59").
  bool AddPeriod(int32_t seconds);
  /// `Weekly`: the current slot becomes Sunday midnight of this week.
  void StartWeekly();
  /// A day of the week, 0 = Sunday.
  void AddDay(int day);
  void AddDayRange(int from, int to);
  /// Ends the schedule: adds the pending slot when it has a start.
  void Finish();

  int64_t today0() const { return today0_; }

 private:
  void Add();
  void SplitAndAdd();
  int64_t DayStart(int day) const { return today0_ + (day - weekday_) * 86400; }

  std::vector<TimeSlot>* out_;
  int64_t today0_;
  int weekday_;
  TimeSlot current_;
};

/// May the block or action run now: an empty list always; else the first
/// slot that allows (a moment at or after `lastRun`, the start of the
/// previous run, that has come, or a window around now). Detail at level
/// 105.
bool TimesAllow(const std::vector<TimeSlot>& slots, int64_t now, int64_t lastRun);
/// The same for the current time.
bool TimesAllow(const std::vector<TimeSlot>& slots, int64_t lastRun);

/// Appends the slot to the log line being written, at `level` (105 for
/// the listing of LogLevel: 5): "#" start ["-" end] "#", each time as a
/// stored-message date text.
void PrintTimeSlot(const TimeSlot& slot, uint32_t level = 105);
/// The same text.
std::string TimeSlotText(const TimeSlot& slot);

#endif  // MOLVEX_PROCESS_TIME_SLOT_H_
