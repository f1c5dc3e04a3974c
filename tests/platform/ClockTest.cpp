/*
 * Checks the clock's date text and current time against a replaceable time source, which the
 * fixture points at its own settable time and removes after each test.
 */
#include <gtest/gtest.h>

#include "platform/Clock.h"

namespace platform {
namespace {

class FixedClock : public ::testing::Test {
 protected:
  // The installed source captures this fixture, so it must be gone before the fixture is
  // destroyed.
  void TearDown() override { SetClockSource({}); }
  void Set(int day, int month, int year) {
    now_ = TLocalTime{};
    now_.Hour = 23;
    now_.Minute = 59;
    now_.Day = day;
    now_.Month = month;
    now_.Year = year;
    SetClockSource([this] { return now_; });
  }
  TLocalTime now_;
};

TEST_F(FixedClock, DateTextIsTwoDigitDayMonthYear) {
  // Years keep their last two digits, so 2000 and 2100 both end in "00".
  const struct {
    int day, month, year;
    const char* text;
  } cases[] = {
      {1, 1, 2000, "01.01.00"},  {9, 3, 2026, "09.03.26"},   {31, 12, 1999, "31.12.99"},
      {21, 12, 2026, "21.12.26"}, {5, 10, 2100, "05.10.00"}, {29, 2, 2004, "29.02.04"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Set(c.day, c.month, c.year);
    EXPECT_EQ(DateText(), c.text);
    EXPECT_EQ(FormatDate(c.day, c.month, c.year), c.text);
  }
}

TEST_F(FixedClock, NowComesFromTheSourceUntilItIsRemoved) {
  Set(7, 8, 2026);
  // The source reads now_ on each call, so edits made after Set still show.
  now_.Hour = 6;
  now_.Minute = 5;
  TLocalTime t = Now();
  EXPECT_EQ(t.Hour, 6);
  EXPECT_EQ(t.Minute, 5);
  EXPECT_EQ(t.Year, 2026);

  SetClockSource({});
  t = Now();
  // Real time is unpredictable, so only ranges are checked.
  EXPECT_GE(t.Year, 2024);
  EXPECT_GE(t.Month, 1);
  EXPECT_LE(t.Month, 12);
  EXPECT_GE(t.Day, 1);
  EXPECT_LE(t.Day, 31);
  EXPECT_LE(t.Hour, 23);
  EXPECT_LE(t.Minute, 59);
}

}  // namespace
}  // namespace platform
