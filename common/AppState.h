// The application state shared by all windows, one instance for the run.
#pragma once

#include <cstdint>
#include <string>

namespace common {

struct TAppState {
  std::string DatabaseFileName;
  std::uint8_t UserNumber = 0;
  std::uint16_t StartHour = 0, StartMinute = 0;
  std::uint16_t ClockHour = 0, ClockMinute = 0;
  std::uint16_t WorkHours = 0, WorkMinutes = 0;
  std::uint16_t LastMinute = 0;
  bool SplashFirstStep = true;
};

TAppState& AppState();
// Back to the start values (tests).
void ResetAppState();

}  // namespace common
