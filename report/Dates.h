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

// The one test of a real date. The range checks come first: month and day
// take only values up to 255.
inline std::optional<std::chrono::year_month_day> RealDate(int year, int month, int day) {
  if (month < 1 || month > 12 || day < 1 || day > 31) return std::nullopt;
  const std::chrono::year_month_day d{std::chrono::year{year},
                                      std::chrono::month{static_cast<unsigned>(month)},
                                      std::chrono::day{static_cast<unsigned>(day)}};
  if (!d.ok()) return std::nullopt;
  return d;
}

// The record's date, when its bytes name a real one.
inline std::optional<std::chrono::year_month_day> RecordDate(const store::TTimeRecord& r, int pivot) {
  const auto year = FullYear(r.Year, pivot);
  if (!year) return std::nullopt;
  return RealDate(*year, r.Month, r.Day);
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
