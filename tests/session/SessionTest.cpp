// The session clock and the session record, without any window.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/AppState.h"
#include "session/Session.h"
#include "support/Fixtures.h"

namespace {

using testsupport::ScriptedClock;

struct TTick {
  int hour, minute, second;
};

// One run of the counter: its state before the show, the ticks that follow, and what it must hold
// and display at the end.
struct TCounterCase {
  const char* name;
  TTick shown;                // the clock window's show
  unsigned workHours, workMinutes;  // counter before the show
  std::vector<TTick> ticks;   // ticks while the window is shown
  unsigned expectHours, expectMinutes;
  const char* expectText;
};

void PrintTo(const TCounterCase& c, std::ostream* os) { *os << c.name; }

// The counter lives in the global application state, so it is reset before and after each case to
// keep the cases independent.
class AdvanceWorkTimeTest : public ::testing::TestWithParam<TCounterCase> {
 protected:
  void SetUp() override { testsupport::ResetGlobals(); }
  void TearDown() override { testsupport::ResetGlobals(); }
  ScriptedClock clock;
};

// What the clock window does at its show and at each shown tick.
TEST_P(AdvanceWorkTimeTest, CountsObservedMinuteChanges) {
  const TCounterCase& c = GetParam();
  auto& s = common::AppState();
  // The fields are 16 bits wide, which is why the largest case starts at 65535 hours.
  s.WorkHours = static_cast<std::uint16_t>(c.workHours);
  s.WorkMinutes = static_cast<std::uint16_t>(c.workMinutes);
  clock.Set(c.shown.hour, c.shown.minute, c.shown.second);
  // The show takes a sample and remembers its minute. Without that, a first tick in the same
  // minute would already count as a change.
  session::SampleClock();
  s.LastMinute = s.ClockMinute;

  for (const TTick& t : c.ticks) {
    clock.Set(t.hour, t.minute, t.second);
    // The sample has to come first: AdvanceWorkTime works on the sampled minute and does not read
    // the clock.
    session::SampleClock();
    session::AdvanceWorkTime();
    ASSERT_LT(s.WorkMinutes, 60u);
  }
  EXPECT_EQ(s.WorkHours, c.expectHours);
  EXPECT_EQ(s.WorkMinutes, c.expectMinutes);
  EXPECT_EQ(session::TimeText(s.WorkHours, s.WorkMinutes), c.expectText);
  EXPECT_EQ(s.LastMinute, c.ticks.empty() ? c.shown.minute : c.ticks.back().minute);
}

// The first tick is at the given time itself, so count includes it. Three ticks from 23:59:55 are
// 23:59:55, 00:00:00 and 00:00:05.
std::vector<TTick> EveryFiveSeconds(TTick from, int count) {
  std::vector<TTick> ticks;
  int t = from.hour * 3600 + from.minute * 60 + from.second;
  for (int i = 0; i < count; ++i, t += 5)
    ticks.push_back({(t / 3600) % 24, (t / 60) % 60, t % 60});
  return ticks;
}

// Eleven ticks from 9:05:05 end at 9:05:55 and change no minute; 37 end at 9:08:05 and change
// three. The counter goes by changes and not by elapsed time, so 9:05 to 10:05 adds nothing while
// 9:05 to 11:04 adds one. At 256 hours the text shows 00, because it uses the low eight bits
// although the counter itself goes on.
INSTANTIATE_TEST_SUITE_P(
    Ticks, AdvanceWorkTimeTest,
    ::testing::Values(
        TCounterCase{"SameMinuteCountsNothing", {9, 5, 0}, 0, 0,
                     EveryFiveSeconds({9, 5, 5}, 11), 0, 0, "00:00 h"},
        // Started late in the minute: the first change counts at once.
        TCounterCase{"OneChangeAmongFiveSecondTicks", {9, 5, 50}, 0, 0,
                     EveryFiveSeconds({9, 5, 55}, 13), 0, 1, "00:01 h"},
        TCounterCase{"ThreeChanges", {9, 5, 0}, 0, 0,
                     EveryFiveSeconds({9, 5, 5}, 36 + 1), 0, 3, "00:03 h"},
        TCounterCase{"MinutesCarryIntoHour", {9, 5, 0}, 0, 59,
                     {{9, 6, 0}}, 1, 0, "01:00 h"},
        TCounterCase{"HundredHoursShowThreeDigits", {9, 5, 0}, 99, 59,
                     {{9, 6, 0}}, 100, 0, "100:00 h"},
        TCounterCase{"HoursTextUsesLowEightBits", {9, 5, 0}, 255, 59,
                     {{9, 6, 0}, {9, 7, 0}}, 256, 1, "00:01 h"},
        TCounterCase{"HoursWrapAtTheirWidth", {9, 5, 0}, 65535, 59,
                     {{9, 6, 0}}, 0, 0, "00:00 h"},
        // After a pause only the minute within the hour is compared.
        TCounterCase{"PauseToSameMinuteCountsNothing", {9, 5, 30}, 0, 0,
                     {{10, 5, 40}}, 0, 0, "00:00 h"},
        TCounterCase{"PauseToLaterMinuteCountsOne", {9, 5, 30}, 0, 0,
                     {{10, 5, 40}, {10, 6, 10}}, 0, 1, "00:01 h"},
        TCounterCase{"PauseToEarlierMinuteCountsOne", {9, 5, 30}, 0, 0,
                     {{11, 4, 50}}, 0, 1, "00:01 h"},
        TCounterCase{"MidnightCountsLikeAnyMinute", {23, 59, 50}, 0, 0,
                     EveryFiveSeconds({23, 59, 55}, 3), 0, 1, "00:01 h"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SampleClockTest, TakesHourAndMinuteOnly) {
  testsupport::ResetGlobals();
  ScriptedClock clock;
  auto& s = common::AppState();
  // Values other than zero, so that a sample that cleared or overwrote these fields would show.
  s.LastMinute = 7;
  s.WorkMinutes = 3;
  clock.Set(23, 59, 59);
  session::SampleClock();
  EXPECT_EQ(s.ClockHour, 23u);
  EXPECT_EQ(s.ClockMinute, 59u);
  // The counter's fields belong to AdvanceWorkTime and the window's show.
  EXPECT_EQ(s.LastMinute, 7u);
  EXPECT_EQ(s.WorkMinutes, 3u);
  // There is no fixture here to clean up, so the test resets the global state itself.
  testsupport::ResetGlobals();
}

// Both numbers are cut to eight bits before they are formatted: 300 hours show as 44 and 263
// minutes as 07. Two digits are the least width, not the limit, so 123 hours keep all three.
TEST(TimeTextTest, TwoDigitFieldsOfLowEightBits) {
  struct {
    unsigned h, m;
    const char* text;
  } cases[] = {
      {9, 5, "09:05 h"},   {0, 0, "00:00 h"},   {23, 59, "23:59 h"},
      {123, 4, "123:04 h"}, {256 + 9, 5, "09:05 h"}, {300, 256 + 7, "44:07 h"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(session::TimeText(c.h, c.m), c.text) << c.h << ":" << c.m;
}

// The record is built from the global state and the scripted date, so each test starts from a
// reset state.
class MakeSessionRecordTest : public ::testing::Test {
 protected:
  void SetUp() override { testsupport::ResetGlobals(); }
  void TearDown() override { testsupport::ResetGlobals(); }
  ScriptedClock clock;
};

TEST_F(MakeSessionRecordTest, TakesUserStartAndLastSample) {
  auto& s = common::AppState();
  s.UserNumber = 200;
  s.StartHour = 8;
  s.StartMinute = 45;
  s.ClockHour = 17;
  s.ClockMinute = 3;
  // A fresh sample would give another stop time: the record must not take one.
  clock.Set(18, 30);
  // The date, unlike the times, is read from the clock when the record is made, and only the last
  // two digits of the year are kept.
  clock.SetDate(21, 12, 1997);
  store::TTimeRecord r = session::MakeSessionRecord();
  EXPECT_EQ(r, (store::TTimeRecord{200, 8, 45, 17, 3, 21, 12, 97}));
  // It reads the state and changes nothing.
  EXPECT_EQ(s.ClockHour, 17u);
  EXPECT_EQ(s.ClockMinute, 3u);
}

// The state's fields are wider than the record's bytes. 0x0117 loses its high byte and becomes
// 0x17, which is hour 23, and 0x0100 becomes minute 0.
TEST_F(MakeSessionRecordTest, TimesAreCutToLowEightBits) {
  auto& s = common::AppState();
  s.StartHour = 0x0117;
  s.StartMinute = 0x0200 + 30;
  s.ClockHour = 0xFF00 + 5;
  s.ClockMinute = 0x0100;
  store::TTimeRecord r = session::MakeSessionRecord();
  EXPECT_EQ(r.BeginHour, 0x17);
  EXPECT_EQ(r.BeginMinute, 30);
  EXPECT_EQ(r.EndHour, 5);
  EXPECT_EQ(r.EndMinute, 0);
}

// The year is stored without its century, so 2000 becomes 0 and 1998 becomes 98.
TEST_F(MakeSessionRecordTest, DateIsTheRealDate) {
  struct {
    int day, month, year;
    std::uint8_t d, m, y;
  } cases[] = {
      {5, 3, 1998, 5, 3, 98},    {1, 1, 1999, 1, 1, 99},
      {9, 9, 2000, 9, 9, 0},     {31, 12, 2026, 31, 12, 26},
      {29, 2, 2000, 29, 2, 0},   {7, 10, 2026, 7, 10, 26},
  };
  for (const auto& c : cases) {
    clock.SetDate(c.day, c.month, c.year);
    store::TTimeRecord r = session::MakeSessionRecord();
    EXPECT_EQ(r.Day, c.d) << c.day << "." << c.month << "." << c.year;
    EXPECT_EQ(r.Month, c.m) << c.day << "." << c.month << "." << c.year;
    EXPECT_EQ(r.Year, c.y) << c.day << "." << c.month << "." << c.year;
  }
}

// The working time of a record, shared by the browser and the report.
TEST(WorkingMinutesTest, StopBeforeStartCountsTheNextDay) {
  // From 23:30 to 0:15 is -1395 minutes, plus a day of 1440 makes 45. Equal times give 0 and not a
  // whole day. The bytes 255:255 stand for 15555 minutes, so a stop at 0:00 is -15555, and it
  // takes eleven days to reach 285.
  struct {
    std::uint8_t bh, bm, eh, em;
    int minutes;
    bool stopsBefore;
  } cases[] = {
      {8, 10, 9, 40, 90, false},   {8, 50, 9, 10, 20, false},
      {7, 0, 7, 0, 0, false},      {23, 30, 0, 15, 45, true},
      {12, 0, 11, 59, 1439, true}, {0, 0, 23, 59, 1439, false},
      // Bytes out of range: a later stop counts as it stands, an earlier
      // one stays within a day.
      {0, 0, 255, 255, 15555, false}, {255, 255, 0, 0, 285, true},
  };
  for (const auto& c : cases) {
    // User and date are the same in all cases: even a session past midnight is recognised by its
    // times alone.
    const store::TTimeRecord r{1, c.bh, c.bm, c.eh, c.em, 1, 1, 25};
    // The casts make the bytes print as numbers, since a stream would show a uint8_t as a
    // character.
    EXPECT_EQ(session::WorkingMinutes(r), c.minutes) << int(c.bh) << ":" << int(c.bm) << "-" << int(c.eh) << ":" << int(c.em);
    EXPECT_EQ(session::StopsBeforeStart(r), c.stopsBefore) << int(c.bh) << ":" << int(c.bm);
  }
}

}  // namespace
