// The working time of one record, as the record browser shows it and the
// report adds it up. Inline, as the report asks it of every record.
#pragma once

#include "store/Record.h"

namespace store {

inline constexpr int MinutesPerDay = 24 * 60;

// True when start and stop are both times of day: hours 0..23, minutes 0..59.
inline bool ClockInRange(const TTimeRecord& r) {
  return r.BeginHour < 24 && r.BeginMinute < 60 && r.EndHour < 24 && r.EndMinute < 60;
}

inline int StartMinuteOfDay(const TTimeRecord& r) { return r.BeginHour * 60 + r.BeginMinute; }
inline int StopMinuteOfDay(const TTimeRecord& r) { return r.EndHour * 60 + r.EndMinute; }

// True when the stop lies before the start on the clock.
inline bool StopsBeforeStart(const TTimeRecord& r) { return StopMinuteOfDay(r) < StartMinuteOfDay(r); }

// A difference of clock bytes out of range, more than a day below zero,
// brought into 0 .. MinutesPerDay - 1.
int WrapIntoDay(int minutes);

// Minutes from the start to the stop. A stop before the start is a session
// across midnight and counts a day more (23:30 to 00:15 is 45). Bytes out of
// range are taken as they stand and the result kept within a day when the
// stop comes first; ClockInRange tells whether the result means anything.
inline int WorkingMinutes(const TTimeRecord& r) {
  int w = StopMinuteOfDay(r) - StartMinuteOfDay(r);
  if (w < 0) w += MinutesPerDay;
  return w < 0 ? WrapIntoDay(w) : w;
}

}  // namespace store
