// Calendar arithmetic for the report: two-digit years, real dates, ISO weeks.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace report {

inline constexpr int kDefaultCenturyPivot = 80;

// A two-digit year below the pivot lies in 2000..2099, the others in
// 1900..1999. Bytes over 99 name no year.
std::optional<int> FullYear(std::uint8_t year, int pivot);

int DaysInMonth(int year, int month);
bool IsRealDate(int year, int month, int day);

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
