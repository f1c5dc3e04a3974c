// The session clock and the record of a session, on the application state.
#pragma once

#include <cstdint>
#include <string>

#include "platform/Clock.h"
#include "store/Store.h"

namespace session {

// ClockHour, ClockMinute := the local time of day.
void SampleClock();
// The whole of the last sample SampleClock took, date included.
platform::TLocalTime LastClockSample();
// One working minute per observed change of ClockMinute.
void AdvanceWorkTime();
// User, start, last sample as stop, and today's date.
store::TTimeRecord MakeSessionRecord();
// The same from given values; dateText in the form of platform::DateText.
store::TTimeRecord MakeSessionRecord(std::uint8_t user, unsigned startHour, unsigned startMinute,
                                     unsigned stopHour, unsigned stopMinute,
                                     const std::string& dateText);
// Minutes from a record's start to its stop. A stop before the start is a
// session that ran across midnight: W + 24 h, kept within one day even for
// bytes out of range. Inline, as the report calls it for every record.
inline int WorkingMinutes(const store::TTimeRecord& r) {
  constexpr int kMinutesPerDay = 24 * 60;
  int w = (r.EndHour * 60 + r.EndMinute) - (r.BeginHour * 60 + r.BeginMinute);
  w += (w >> 31) & kMinutesPerDay;  // without a branch: crossings come at random
  if (w < 0) w = (w % kMinutesPerDay + kMinutesPerDay) % kMinutesPerDay;
  return w;
}
// True when the stop lies before the start on the clock.
inline bool StopsBeforeStart(const store::TTimeRecord& r) {
  return r.EndHour * 60 + r.EndMinute < r.BeginHour * 60 + r.BeginMinute;
}
// The time text "hh:mm h" of an hour and a minute value (low 8 bits each).
std::string TimeText(unsigned hour, unsigned minute);

}  // namespace session
