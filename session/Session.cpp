#include "session/Session.h"

#include <cstdint>

#include "common/AppState.h"
#include "common/Text.h"
#include "platform/Clock.h"

namespace session {

namespace {

std::uint8_t Low8(unsigned v) { return static_cast<std::uint8_t>(v & 0xFFu); }

// The number in characters first..first+1 of the date text; characters past
// its end are simply missing.
std::uint8_t DatePair(const std::string& date, std::size_t first) {
  std::string pair = first < date.size() ? date.substr(first, 2) : std::string();
  return Low8(static_cast<unsigned>(common::PlainNumber(pair)));
}

}  // namespace

void SampleClock() {
  platform::TLocalTime now = platform::Now();
  auto& s = common::AppState();
  s.ClockHour = static_cast<std::uint16_t>(now.Hour);
  s.ClockMinute = static_cast<std::uint16_t>(now.Minute);
}

void AdvanceWorkTime() {
  auto& s = common::AppState();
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
  store::TTimeRecord r;
  r.User = s.UserNumber;
  r.BeginHour = Low8(s.StartHour);
  r.BeginMinute = Low8(s.StartMinute);
  r.EndHour = Low8(s.ClockHour);
  r.EndMinute = Low8(s.ClockMinute);
  // dd.mm.yy
  const std::string date = platform::DateText();
  r.Day = DatePair(date, 0);
  r.Month = DatePair(date, 3);
  r.Year = DatePair(date, 6);
  return r;
}

std::string TimeText(unsigned hour, unsigned minute) {
  return common::TwoDigits(Low8(hour)) + ":" + common::TwoDigits(Low8(minute)) + " h";
}

}  // namespace session
