/*
 * Runs the compared programs by their index in one table: Start reads the options and brings up
 * the server, which Launch and EachInTurn then rely on.
 */
#include "ThreePrograms.h"

#include <cstdio>

namespace bench {

namespace {

struct TProgram {
  const char* Name;
  const char* Path;  // for the first, what --program replaces
};

// Callers divide the figures of 0 by those of 1 and 2, so this order must stay.
constexpr TProgram kPrograms[TThreePrograms::kCount] = {
    {"horalind", HORALIND_PROGRAM},
    {"same work", SAME_WORK_PROBE},
    {"empty window", BARE_PROBE}};

// All three map a main window of this size.
constexpr TWindowSize kMainWindow{189, 354};

}  // namespace

bool TThreePrograms::Start(int argc, char** argv, int rounds) {
  options_ = ParseXBenchOptions(argc, argv, rounds, kPrograms[0].Path);
  return StartXBench(options_, xvfb_, watch_);
}

const char* TThreePrograms::Name(int which) const { return kPrograms[which].Name; }

double TThreePrograms::Launch(int which) {
  return watch_.Launch(which == 0 ? options_.Program : kPrograms[which].Path, kMainWindow);
}

bool TThreePrograms::EachInTurn(const std::function<bool(int round, int which)>& run) const {
  // Round 0 runs 0, 1, 2, round 1 runs 1, 2, 0; with no rounds it returns true without a call.
  for (int i = 0; i < options_.Rounds; ++i)
    for (int k = 0; k < kCount; ++k)
      if (!run(i, (i + k) % kCount)) return false;
  return true;
}

void PrintRatios(const std::vector<double>& program, const std::vector<double>& sameWork,
                 const std::vector<double>& empty) {
  // Medians are divided, not rounds paired: 110 ms against 100 ms gives 1.10.
  const double h = Median(program);
  std::printf("ratio        %.2f to the same work (target: 1.10 at most), %.2f to the empty window\n",
              h / Median(sameWork), h / Median(empty));
}

}  // namespace bench
