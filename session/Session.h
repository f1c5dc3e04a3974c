// The session clock and the record of a session, on the application state.
#pragma once

#include <cstdint>
#include <string>

#include "platform/Clock.h"
#include "store/Record.h"
#include "store/RecordTime.h"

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
// The working time of a record and its midnight rule live with the record.
using store::StopsBeforeStart;
using store::WorkingMinutes;
// The time text "hh:mm h" of an hour and a minute value (low 8 bits each).
std::string TimeText(unsigned hour, unsigned minute);

}  // namespace session
