/*
 * Finds the ISO week of a date and reads dates typed as text. ParseDate moves one position through
 * the text by way of Digits and Expect, each of which advances it only on success, and leaves it
 * to ok() whether the three numbers name a real day.
 */
#include "report/Dates.h"

#include <algorithm>
#include <charconv>

namespace report {

using namespace std::chrono;

TIsoWeek IsoWeek(const year_month_day& date) {
  const sys_days d{date};
  // The week belongs to the year of its Thursday.
  const sys_days thursday = d - (weekday{d} - Monday) + days{3};
  const year y = year_month_day{thursday}.year();
  // 1 January 2021 is a Friday, so its Thursday is 31 December 2020, which lies 365 days after 1
  // January 2020: 365 / 7 + 1 gives week 53 of 2020.
  const int week = static_cast<int>((thursday - sys_days{y / January / 1}).count() / 7) + 1;
  return {static_cast<int>(y), week};
}

namespace {

// Reads minDigits..maxDigits digits at pos; advances pos.
std::optional<int> Digits(const std::string& text, std::size_t& pos, std::size_t minDigits,
                          std::size_t maxDigits) {
  const char* const from = text.data() + pos;
  const char* const end = text.data() + std::min(text.size(), pos + maxDigits);
  // from_chars takes a sign, which a date has not.
  if (from == end || *from < '0' || *from > '9') return std::nullopt;
  int v = 0;
  const auto [stop, ec] = std::from_chars(from, end, v);
  // A run shorter than minDigits fails. A longer one stops at maxDigits, and its next digit is
  // refused by Expect or by the check for the end of the text.
  if (ec != std::errc() || static_cast<std::size_t>(stop - from) < minDigits) return std::nullopt;
  pos += static_cast<std::size_t>(stop - from);
  return v;
}

bool Expect(const std::string& text, std::size_t& pos, char c) {
  if (pos >= text.size() || text[pos] != c) return false;
  ++pos;
  return true;
}

}  // namespace

std::optional<year_month_day> ParseDate(const std::string& text) {
  std::size_t pos = 0;
  std::optional<int> y, m, d;
  if (text.find('-') != std::string::npos) {
    if (!(y = Digits(text, pos, 4, 4)) || !Expect(text, pos, '-') ||
        !(m = Digits(text, pos, 1, 2)) || !Expect(text, pos, '-') || !(d = Digits(text, pos, 1, 2)))
      return std::nullopt;
  } else {
    if (!(d = Digits(text, pos, 1, 2)) || !Expect(text, pos, '.') ||
        !(m = Digits(text, pos, 1, 2)) || !Expect(text, pos, '.') || !(y = Digits(text, pos, 4, 4)))
      return std::nullopt;
  }
  if (pos != text.size()) return std::nullopt;
  const year_month_day date = Date(*y, static_cast<unsigned>(*m), static_cast<unsigned>(*d));
  if (!date.ok()) return std::nullopt;
  return date;
}

}  // namespace report
