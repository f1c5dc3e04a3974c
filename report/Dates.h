// Calendar arithmetic for the report: two-digit years, real dates, ISO weeks.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace report {

inline constexpr int kDefaultCenturyPivot = 80;

// A two-digit year below the pivot lies in 2000..2099, the others in
// 1900..1999. Bytes over 99 name no year.
// Inline, as the report asks them of every record.
inline std::optional<int> FullYear(std::uint8_t year, int pivot) {
  if (year > 99) return std::nullopt;
  return year < pivot ? 2000 + year : 1900 + year;
}

inline bool IsLeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

inline int DaysInMonth(int year, int month) {
  constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

inline bool IsRealDate(int year, int month, int day) { return day >= 1 && day <= DaysInMonth(year, month); }

// Days since 1970-01-01 of a real date.
std::int64_t DayNumber(int year, int month, int day);

struct TIsoWeek {
  int Year;
  int Week;
};
TIsoWeek IsoWeek(int year, int month, int day);

struct TDate {
  int Year, Month, Day;
};
// "TT.MM.JJJJ" (one-digit day and month allowed) or "JJJJ-MM-TT"; nothing
// when the text is neither or names no real date.
std::optional<TDate> ParseDate(const std::string& text);

}  // namespace report
