// The report's calendar against the hand-written arithmetic it replaced,
// over every day, month and year byte a record or an option can name.
#include <gtest/gtest.h>

#include <string>

#include "report/Dates.h"
#include "support/PlainCalendar.h"

namespace {

using namespace testsupport;

// Day and month bytes up to 40 and 15 cover every way of being no date; a
// record's year byte over 99 is no date either.
TEST(CalendarTest, AgreesWithThePlainArithmeticOnEveryDate) {
  int real = 0;
  for (int year = 1900; year <= 2099; ++year)
    for (int month = 0; month <= 15; ++month)
      for (int day = 0; day <= 40; ++day) {
        const auto date = report::Date(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
        ASSERT_EQ(date.ok(), PlainIsRealDate(year, month, day)) << day << "." << month << "." << year;
        if (!date.ok()) continue;
        ++real;
        ASSERT_EQ(report::DayNumber(date), PlainDayNumber(year, month, day)) << day << "." << month << "." << year;
        const auto week = report::IsoWeek(date);
        const auto plain = PlainIsoWeek(year, month, day);
        ASSERT_EQ(week.Year, plain.Year) << day << "." << month << "." << year;
        ASSERT_EQ(week.Week, plain.Week) << day << "." << month << "." << year;
      }
  EXPECT_EQ(real, 73049);  // the days of 1900 to 2099
  for (int byte = 0; byte <= 255; ++byte)
    EXPECT_EQ(report::RecordDate({0, 8, 0, 9, 0, 1, 1, static_cast<std::uint8_t>(byte)}, 80).ok(), byte <= 99);
}

// Both spellings name the same day, with or without leading zeros.
TEST(CalendarTest, ParsesEveryRealDateInBothSpellings) {
  for (int year : {1900, 1999, 2000, 2024, 2100, 9999})
    for (int month = 1; month <= 12; ++month)
      for (int day = 1; day <= 31; ++day) {
        const std::string d = std::to_string(day), m = std::to_string(month), y = std::to_string(year);
        const std::string dd = (day < 10 ? "0" : "") + d, mm = (month < 10 ? "0" : "") + m;
        for (const std::string& text : {dd + "." + mm + "." + y, d + "." + m + "." + y,
                                        y + "-" + mm + "-" + dd, y + "-" + m + "-" + d}) {
          const auto parsed = report::ParseDate(text);
          ASSERT_EQ(parsed.has_value(), PlainIsRealDate(year, month, day)) << text;
          if (parsed) {
            ASSERT_EQ(report::DayNumber(*parsed), PlainDayNumber(year, month, day)) << text;
          }
        }
      }
  for (const char* bad : {"", "1.1.25", "1.1.02025", "001.1.2025", "1.1.2025x", "2025-1-1-", "+1.1.2025",
                          "2025--1-1", "2025-001-1", "-2025-1-1", "1..2025", " 1.1.2025"})
    EXPECT_FALSE(report::ParseDate(bad).has_value()) << bad;
}

}  // namespace
