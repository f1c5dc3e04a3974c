// Clock and calendar: the local time of day and the date text.
#pragma once

#include <functional>
#include <string>

namespace platform {

struct TLocalTime {
  int Hour = 0, Minute = 0, Second = 0;
  int Day = 1, Month = 1, Year = 2000;  // full year
};

// The current local time, from the system or from the installed source.
TLocalTime Now();

// The current date as dd.mm.yy, whatever the desktop's locale.
std::string DateText();
// The same form for a given date.
std::string FormatDate(int day, int month, int year);

// Test seam: an empty function returns to the system clock.
void SetClockSource(std::function<TLocalTime()> source);

}  // namespace platform
