/*
 * Copies the local time of day into the application state, counts working minutes from changes in
 * it, and builds time records from it. AdvanceWorkTime and the MakeSessionRecord without arguments
 * don't read the clock's time themselves, so SampleClock has to run before them.
 */
#include "session/Session.h"

#include <cstdint>

#include "common/AppState.h"
#include "common/Text.h"
#include "platform/Clock.h"

namespace session {

namespace {

// Wraps instead of clamping: 260 becomes 4.
std::uint8_t Low8(unsigned v) { return static_cast<std::uint8_t>(v & 0xFFu); }

// The number in characters first..first+1 of the date text; characters past
// its end are simply missing.
std::uint8_t DatePair(const std::string& date, std::size_t first) {
  // The check is needed because substr throws when first lies beyond the end.
  std::string pair = first < date.size() ? date.substr(first, 2) : std::string();
  return Low8(static_cast<unsigned>(common::PlainNumber(pair)));
}

platform::TLocalTime lastSample;

}  // namespace

platform::TLocalTime LastClockSample() { return lastSample; }

void SampleClock() {
  platform::TLocalTime now = platform::Now();
  lastSample = now;
  auto& s = common::AppState();
  s.ClockHour = static_cast<std::uint16_t>(now.Hour);
  s.ClockMinute = static_cast<std::uint16_t>(now.Minute);
}

void AdvanceWorkTime() {
  auto& s = common::AppState();
  // Tests for a difference, not its size: repeated calls within a minute add nothing, and a jump
  // from 10:05 to 10:09 adds one minute, not four.
  if (s.ClockMinute == s.LastMinute) return;
  s.LastMinute = s.ClockMinute;
  ++s.WorkMinutes;
  if (s.WorkMinutes == 60) {
    ++s.WorkHours;  // wraps at its width
    s.WorkMinutes = 0;
  }
}

store::TTimeRecord MakeSessionRecord() {
  const auto& s = common::AppState();
  // The date is read at this call, the stop time comes from the last sample.
  return MakeSessionRecord(s.UserNumber, s.StartHour, s.StartMinute, s.ClockHour, s.ClockMinute,
                           platform::DateText());
}

store::TTimeRecord MakeSessionRecord(std::uint8_t user, unsigned startHour, unsigned startMinute,
                                     unsigned stopHour, unsigned stopMinute,
                                     const std::string& date) {
  store::TTimeRecord r;
  r.User = user;
  r.BeginHour = Low8(startHour);
  r.BeginMinute = Low8(startMinute);
  r.EndHour = Low8(stopHour);
  r.EndMinute = Low8(stopMinute);
  // dd.mm.yy
  r.Day = DatePair(date, 0);
  // Offsets 0, 3 and 6 skip the dots: "17.11.24" gives 17, 11 and 24.
  r.Month = DatePair(date, 3);
  r.Year = DatePair(date, 6);
  return r;
}

std::string TimeText(unsigned hour, unsigned minute) {
  return common::TwoDigits(Low8(hour)) + ":" + common::TwoDigits(Low8(minute)) + " h";
}

}  // namespace session
