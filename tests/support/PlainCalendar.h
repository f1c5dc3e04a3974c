// The report's calendar as it was written by hand before <chrono>: the
// reference its <chrono> form is compared with, and measured against.
#pragma once

#include <cstdint>

namespace testsupport {

inline bool PlainIsLeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

inline bool PlainIsRealDate(int year, int month, int day) {
  constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return false;
  const int days = month == 2 && PlainIsLeapYear(year) ? 29 : kDays[month - 1];
  return day >= 1 && day <= days;
}

// Days since 1970-01-01, the proleptic Gregorian count shifted so that March
// starts a year.
inline std::int64_t PlainDayNumber(int year, int month, int day) {
  const int y = year - (month <= 2);
  const int era = (y >= 0 ? y : y - 399) / 400;
  const int yoe = y - era * 400;
  const int doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return static_cast<std::int64_t>(era) * 146097 + doe - 719468;
}

struct TPlainWeek {
  int Year;
  int Week;
};

inline TPlainWeek PlainIsoWeek(int year, int month, int day) {
  const std::int64_t n = PlainDayNumber(year, month, day);
  // 1970-01-01 was a Thursday; Monday is 0.
  const int weekday = static_cast<int>(((n + 3) % 7 + 7) % 7);
  const std::int64_t thursday = n - weekday + 3;
  int isoYear = year;
  if (thursday < PlainDayNumber(year, 1, 1)) isoYear = year - 1;
  else if (thursday >= PlainDayNumber(year + 1, 1, 1)) isoYear = year + 1;
  return {isoYear, static_cast<int>((thursday - PlainDayNumber(isoYear, 1, 1)) / 7) + 1};
}

}  // namespace testsupport
