// Molvex: netmail tracker and router for FidoNet-technology networks.
// Slots are computed once against the moment the configuration is read, so
// a run that spans midnight keeps yesterday's slots.
#include "process/time_slot.h"

#include "core/log.h"
#include "message/message.h"
#include "platform/clock.h"

TimeSlotBuilder::TimeSlotBuilder(std::vector<TimeSlot>* out, int64_t now) : out_(out) {
  struct tm tm {};
  // Finds today's weekday and local midnight. Setting tm_isdst to -1 leaves daylight saving to be
  // determined for midnight itself.
  platform::LocalTime(now, &tm);
  weekday_ = tm.tm_wday;
  tm.tm_hour = tm.tm_min = tm.tm_sec = 0;
  tm.tm_isdst = -1;
  today0_ = platform::MakeLocalTime(&tm);
}

void TimeSlotBuilder::Add() {
  out_->push_back(current_);
  current_ = TimeSlot{};
}

void TimeSlotBuilder::SplitAndAdd() {
  // An end before its start means the window runs past midnight or the week's end. It splits into
  // start to today's last second and today's midnight to the old end. Example: AddRange(79200,
  // 7200), 22:00 to 02:00, gives [today0+79200, today0+86399] and [today0, today0+7259].
  if (current_.end != 0 && current_.end < current_.start) {
    int64_t old_end = current_.end;
    current_.end = today0_ + 86399;
    Add();
    current_ = TimeSlot{today0_, old_end};
  }
  Add();
}

void TimeSlotBuilder::StartDaily() { current_ = TimeSlot{today0_, 0}; }

void TimeSlotBuilder::AddTime(int32_t seconds) {
  current_ = TimeSlot{today0_ + seconds, 0};
  Add();
}

void TimeSlotBuilder::AddRange(int32_t from, int32_t to) {
  // Adding 59 includes the whole last minute: a "to" of 7200 ends at 7259.
  current_ = TimeSlot{today0_ + from, today0_ + to + 59};
  SplitAndAdd();
}

bool TimeSlotBuilder::AddPeriod(int32_t seconds) {
  if (seconds <= 0) return false;
  // Example: a period of 3600 adds 24 moments, 00:00 to 23:00.
  for (int64_t t = today0_; t < today0_ + 86400; t += seconds) {
    current_ = TimeSlot{t, 0};
    Add();
  }
  return true;
}

void TimeSlotBuilder::StartWeekly() { current_ = TimeSlot{DayStart(0), 0}; }

void TimeSlotBuilder::AddDay(int day) {
  current_ = TimeSlot{DayStart(day), 0};
  Add();
}

void TimeSlotBuilder::AddDayRange(int from, int to) {
  current_ = TimeSlot{DayStart(from), DayStart(to) + 86399};
  SplitAndAdd();
}

void TimeSlotBuilder::Finish() {
  // The pending slot is added only when it has a start. StartDaily and StartWeekly set a non-zero
  // start.
  if (current_.start != 0) SplitAndAdd();
  current_ = TimeSlot{};
}

bool TimesAllow(const std::vector<TimeSlot>& slots, int64_t now, int64_t lastRun) {
  if (slots.empty()) return true;
  for (const TimeSlot& s : slots) {
    TheLog.SetMsgLevel(105) << "CTime == " << static_cast<long long>(now)
                            << " STime == " << static_cast<long long>(s.start)
                            << " ETime == " << static_cast<long long>(s.end)
                            << " LastTime == "
                            << static_cast<long long>(lastRun) << "\n";
    if (s.end == 0) {
      // A moment allows once it has come and if it is not earlier than the start of the last run,
      // so each moment fires once per run.
      if (s.start >= lastRun && now >= s.start) return true;
    } else if (s.start <= now && now <= s.end) {
      return true;
    }
  }
  return false;
}

bool TimesAllow(const std::vector<TimeSlot>& slots, int64_t lastRun) {
  return TimesAllow(slots, platform::Now(), lastRun);
}

std::string TimeSlotText(const TimeSlot& slot) {
  // DateToText answers in one static buffer: take each text before the next.
  std::string text = "#";
  text += DateToText(slot.start);
  if (slot.end != 0) {
    text += "-";
    text += DateToText(slot.end);
  }
  text += "#";
  return text;
}

void PrintTimeSlot(const TimeSlot& slot, uint32_t level) {
  TheLog.SetMsgLevel(level) << TimeSlotText(slot);
}
