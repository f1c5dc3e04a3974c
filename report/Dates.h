// Calendar arithmetic for the report: two-digit years, real dates, ISO weeks.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "store/Record.h"

namespace report {

inline constexpr int kDefaultCenturyPivot = 80;

// A two-digit year below the pivot lies in 2000..2099, the others in
// 1900..1999. Bytes over 99 name no year.
// Inline, as the report asks them of every record.
inline std::optional<int> FullYear(std::uint8_t year, int pivot) {
  if (year > 99) return std::nullopt;
  return year < pivot ? 2000 + year : 1900 + year;
}

// The date of three numbers; its ok() is the one test of a real date.
// Month and day take values up to 255 (a record's bytes, two digits).
// A plain value, not an optional: the report asks it of every record, and
// an optional costs a third more there.
inline std::chrono::year_month_day Date(int year, unsigned month, unsigned day) {
  return {std::chrono::year{year}, std::chrono::month{month}, std::chrono::day{day}};
}

// The record's date; not ok() when its bytes name no real date.
inline std::chrono::year_month_day RecordDate(const store::TTimeRecord& r, int pivot) {
  // A year byte over 99 names no year; month 0 makes no date.
  const auto year = FullYear(r.Year, pivot);
  return Date(year ? *year : 0, year ? r.Month : 0u, r.Day);
}

// Days since 1970-01-01.
inline std::int64_t DayNumber(const std::chrono::year_month_day& d) {
  return std::chrono::sys_days{d}.time_since_epoch().count();
}

struct TIsoWeek {
  int Year;
  int Week;
};
TIsoWeek IsoWeek(const std::chrono::year_month_day& d);

// "TT.MM.JJJJ" or "JJJJ-MM-TT", day and month with or without a leading
// zero; nothing when the text is neither or names no real date.
std::optional<std::chrono::year_month_day> ParseDate(const std::string& text);

}  // namespace report
