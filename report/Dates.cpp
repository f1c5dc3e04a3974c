/*
 * Does the calendar arithmetic on plain day counts. DayNumber() maps a date to days since
 * 1970-01-01, IsoWeek() compares such counts to find the week, and ParseDate() reads a date
 * strictly and lets only real ones through.
 */
#include "report/Dates.h"

#include <cctype>

namespace report {

// The proleptic Gregorian count of days, shifted so that March starts a year.
std::int64_t DayNumber(int year, int month, int day) {
  // January and February count as months 10 and 11 of the year before, which puts the leap day at
  // the very end of a year. For 1970-01-01, y is 1969, era 4, yoe 369, doy 306 and doe 135080; 4 *
  // 146097 + 135080 - 719468 is 0.
  const int y = year - (month <= 2);
  // Division truncates toward zero, so negative years are shifted by 399 to round down.
  const int era = (y >= 0 ? y : y - 399) / 400;
  const int yoe = y - era * 400;
  const int doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return static_cast<std::int64_t>(era) * 146097 + doe - 719468;
}

TIsoWeek IsoWeek(int year, int month, int day) {
  const std::int64_t n = DayNumber(year, month, day);
  // 1970-01-01 was a Thursday; Monday is 0.
  const int weekday = static_cast<int>(((n + 3) % 7 + 7) % 7);
  // The week belongs to the year of its Thursday.
  const std::int64_t thursday = n - weekday + 3;
  // Early January can belong to the old year and late December to the new one. For 2021-01-01, a
  // Friday, the Thursday is 2020-12-31; that is 365 days after 2020-01-01, and 365 / 7 + 1 gives
  // week 53 of 2020.
  int isoYear = year;
  if (thursday < DayNumber(year, 1, 1)) isoYear = year - 1;
  else if (thursday >= DayNumber(year + 1, 1, 1)) isoYear = year + 1;
  const int week = static_cast<int>((thursday - DayNumber(isoYear, 1, 1)) / 7) + 1;
  return {isoYear, week};
}

namespace {

// Reads 1..maxDigits digits at text[pos]; advances pos.
std::optional<int> Digits(const std::string& text, std::size_t& pos, std::size_t minDigits,
                          std::size_t maxDigits) {
  std::size_t start = pos;
  int v = 0;
  while (pos < text.size() && pos - start < maxDigits &&
         std::isdigit(static_cast<unsigned char>(text[pos]))) {
    v = v * 10 + (text[pos] - '0');
    ++pos;
  }
  // pos has moved even when this fails, so a caller must give up rather than try another form.
  if (pos - start < minDigits) return std::nullopt;
  return v;
}

bool Expect(const std::string& text, std::size_t& pos, char c) {
  if (pos >= text.size() || text[pos] != c) return false;
  ++pos;
  return true;
}

}  // namespace

std::optional<TDate> ParseDate(const std::string& text) {
  std::size_t pos = 0;
  TDate d{};
  // A hyphen anywhere selects the year-first form, and there is no second try with dots.
  if (text.find('-') != std::string::npos) {
    auto y = Digits(text, pos, 4, 4);
    if (!y || !Expect(text, pos, '-')) return std::nullopt;
    auto m = Digits(text, pos, 2, 2);
    if (!m || !Expect(text, pos, '-')) return std::nullopt;
    auto dd = Digits(text, pos, 2, 2);
    if (!dd) return std::nullopt;
    d = {*y, *m, *dd};
  } else {
    auto dd = Digits(text, pos, 1, 2);
    if (!dd || !Expect(text, pos, '.')) return std::nullopt;
    auto m = Digits(text, pos, 1, 2);
    if (!m || !Expect(text, pos, '.')) return std::nullopt;
    auto y = Digits(text, pos, 4, 4);
    if (!y) return std::nullopt;
    d = {*y, *m, *dd};
  }
  // Requiring pos at the end rejects trailing characters, as in 2024-01-011.
  if (pos != text.size() || !IsRealDate(d.Year, d.Month, d.Day)) return std::nullopt;
  return d;
}

}  // namespace report
