// The clock window's tick over an hour (720 ticks of 5 s) and over about six
// days (100,000 ticks), with the heap in use before and after: a tick must
// not leave anything behind. Each tick runs the handler as the event loop
// delivers it and then lets the loop repaint, on Qt's offscreen platform;
// the clock advances 5 s per tick, so the minute and the working time change
// as in a real session.
//
//   tick_heap [Google Benchmark options]
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <QApplication>
#include <QCoreApplication>

#include <cstdlib>

#include "common/AppState.h"
#include "forms/Application.h"
#include "platform/Clock.h"
#include "ui/Unit1.h"

namespace {

long long seconds = 8 * 3600;  // the simulated time of day, from 08:00

platform::TLocalTime SimulatedNow() {
  platform::TLocalTime t;
  const long long s = seconds % 86400;
  t.Hour = static_cast<int>(s / 3600);
  t.Minute = static_cast<int>(s / 60 % 60);
  t.Second = static_cast<int>(s % 60);
  return t;
}

std::size_t HeapInUse() {
  const struct mallinfo2 mi = mallinfo2();
  return mi.uordblks + mi.hblkhd;
}

void Tick() {
  seconds += 5;
  TimeForm->Timer1->Fire();
  QCoreApplication::processEvents();
}

// range(0): ticks; range(1): 1 while a session runs (window shown), 0 hidden.
void BM_ClockTicks(benchmark::State& state) {
  const int ticks = static_cast<int>(state.range(0));
  const bool shown = state.range(1) != 0;
  double before = 0, after = 0;
  for (auto _ : state) {
    state.PauseTiming();
    if (shown) TimeForm->Show(); else TimeForm->Hide();
    // A minute of ticks first, so that what the first paints set up once
    // (glyph caches, font engines) is not counted as growth.
    for (int i = 0; i < 12; ++i) Tick();
    before = static_cast<double>(HeapInUse());
    state.ResumeTiming();
    for (int i = 0; i < ticks; ++i) Tick();
    state.PauseTiming();
    after = static_cast<double>(HeapInUse());
    state.ResumeTiming();
  }
  state.counters["heap_before"] = before;
  state.counters["heap_after"] = after;
  state.counters["growth_bytes"] = after - before;
  state.counters["per_tick"] = benchmark::Counter(static_cast<double>(ticks),
                                                  benchmark::Counter::kIsIterationInvariantRate |
                                                      benchmark::Counter::kInvert);
}
BENCHMARK(BM_ClockTicks)
    ->ArgsProduct({{720, 100000}, {1, 0}})
    ->ArgNames({"ticks", "shown"})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Headless unless the caller asks for a platform.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  int qtArgc = 1;
  QApplication qtApp(qtArgc, argv);
  platform::SetClockSource(SimulatedNow);
  forms::TApplication application;
  application.CreateForm(TimeForm);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  platform::SetClockSource({});
  return 0;
}
