/*
 * Gives the local time from an installed function when one is set, else from the system clock, and
 * builds the date text from it.
 */
#include "platform/Clock.h"

#include <cstdio>
#include <ctime>
#include <utility>

#include "platform/System.h"

namespace platform {

namespace {
std::function<TLocalTime()>& Source() {
  static std::function<TLocalTime()> source;
  return source;
}
}  // namespace

TLocalTime Now() {
  if (Source()) return Source()();
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  LocalTimeOf(t, tm);
  TLocalTime now;
  now.Hour = tm.tm_hour;
  now.Minute = tm.tm_min;
  now.Second = tm.tm_sec;
  now.Day = tm.tm_mday;
  now.Month = tm.tm_mon + 1;
  now.Year = tm.tm_year + 1900;
  return now;
}

std::string DateText() {
  TLocalTime now = Now();
  return FormatDate(now.Day, now.Month, now.Year);
}

std::string FormatDate(int day, int month, int year) {
  // The second remainder brings a negative year into 0 to 99: -1 leaves -1, then 99. The year 2005
  // leaves 5, printed as 05.
  int yy = ((year % 100) + 100) % 100;
  char text[32];
  std::snprintf(text, sizeof text, "%02d.%02d.%02d", day, month, yy);
  return text;
}

void SetClockSource(std::function<TLocalTime()> source) { Source() = std::move(source); }

}  // namespace platform
