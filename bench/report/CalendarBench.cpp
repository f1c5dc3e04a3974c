// The report's calendar through <chrono> against the hand-written
// arithmetic it replaced, over every day of 1900 to 2099 (the dates of the
// two-digit years): the real-date test of every record and the ISO week of
// summary --per week.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "report/Dates.h"
#include "support/PlainCalendar.h"

namespace {

// Signed fields suit the plain functions as they are; the chrono benchmarks cast month and day to
// unsigned for report::Date.
struct TDay {
  int Year, Month, Day;
};

// Built on the first call and shared by the four benchmarks, so both sides walk the same dates in
// the same order.
const std::vector<TDay>& Days() {
  static const std::vector<TDay> days = [] {
    std::vector<TDay> d;
    // Tries 31 days in every month and lets the plain test drop the likes of 30 February, which
    // leaves 73,049 days: 200 years of 365 plus 49 leap days.
    for (int y = 1900; y <= 2099; ++y)
      for (int m = 1; m <= 12; ++m)
        for (int day = 1; day <= 31; ++day)
          if (testsupport::PlainIsRealDate(y, m, day)) d.push_back({y, m, day});
    return d;
  }();
  return days;
}

// Days() holds only dates this test accepts, so the loop times the accepting path and the day
// number, not rejections.
void BM_PlainRealDateAndDay(benchmark::State& state) {
  for (auto _ : state) {
    std::int64_t sum = 0;
    for (const TDay& d : Days())
      if (testsupport::PlainIsRealDate(d.Year, d.Month, d.Day))
        sum += testsupport::PlainDayNumber(d.Year, d.Month, d.Day);
    // Using the sum keeps the compiler from dropping the loop as dead work.
    benchmark::DoNotOptimize(sum);
  }
  // Counts days rather than passes, so the reported rate is dates per second.
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(Days().size()));
}

void BM_ChronoRealDateAndDay(benchmark::State& state) {
  for (auto _ : state) {
    std::int64_t sum = 0;
    for (const TDay& d : Days())
      if (const auto date = report::Date(d.Year, static_cast<unsigned>(d.Month), static_cast<unsigned>(d.Day));
          date.ok())
        sum += report::DayNumber(date);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(Days().size()));
}

void BM_PlainIsoWeek(benchmark::State& state) {
  for (auto _ : state) {
    // Needs 64 bits: about 200,000 a day over 73,049 days comes to some 14.6 billion.
    std::int64_t sum = 0;
    for (const TDay& d : Days()) {
      if (!testsupport::PlainIsRealDate(d.Year, d.Month, d.Day)) continue;
      const auto w = testsupport::PlainIsoWeek(d.Year, d.Month, d.Day);
      // Folds both results into the sum, so neither can be skipped: year 2020, week 53 adds
      // 202053.
      sum += w.Year * 100 + w.Week;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(Days().size()));
}

void BM_ChronoIsoWeek(benchmark::State& state) {
  for (auto _ : state) {
    std::int64_t sum = 0;
    for (const TDay& d : Days()) {
      const auto date = report::Date(d.Year, static_cast<unsigned>(d.Month), static_cast<unsigned>(d.Day));
      if (!date.ok()) continue;
      const auto w = report::IsoWeek(date);
      sum += w.Year * 100 + w.Week;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(Days().size()));
}

BENCHMARK(BM_PlainRealDateAndDay);
BENCHMARK(BM_ChronoRealDateAndDay);
BENCHMARK(BM_PlainIsoWeek);
BENCHMARK(BM_ChronoIsoWeek);

}  // namespace

BENCHMARK_MAIN();
