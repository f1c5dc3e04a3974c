// Start-up of the program against two plain Qt Widgets programs, in turns on
// one X server: the same visible work (splash with its gauge, then a window
// of text buttons) and an empty window. Each run is timed from fork to the
// first complete frame of the 189 x 354 main window on the server, as the
// server reports it; the programs are ended after that, outside the time.
//
//   startup_bench [--display N] [--program PATH] [RUNS]
//
// --program times another build of the program in its place.
// --display N starts the private Xvfb on :N (it must be free); without it
// Xvfb picks a free number. Either way the server and one connection to it
// stay up for the whole run, so no server reset falls between runs.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "FrameWatch.h"

namespace {

struct TProgram {
  const char* Name;
  std::string Path;
  std::vector<double> Ms, MapMs;
};

}  // namespace

int main(int argc, char** argv) {
  const bench::TXBenchOptions options =
      bench::ParseXBenchOptions(argc, argv, 20, HORALIND_PROGRAM);
  const int runs = options.Rounds;
  const std::string& program = options.Program;
  bench::TXvfb xvfb;
  bench::TFrameWatch watch;
  if (!bench::StartXBench(options, xvfb, watch)) return 1;

  std::vector<TProgram> programs = {{"horalind", program, {}, {}},
                                    {"same work", SAME_WORK_PROBE, {}, {}},
                                    {"empty window", BARE_PROBE, {}, {}}};
  const bench::TWindowSize mainWindow{189, 354};
  // One warm-up run each, so that none pays for a cold disk cache.
  for (TProgram& p : programs) {
    if (watch.Launch(p.Path, mainWindow) < 0 || !watch.End()) return 1;
  }
  std::vector<double> toSameWork, toEmpty;
  for (int i = 0; i < runs; ++i) {
    // Each round starts with another program, so drift hits all alike.
    double round[3] = {};
    for (int k = 0; k < 3; ++k) {
      const int which = (i + k) % 3;
      TProgram& p = programs[which];
      const double ms = watch.Launch(p.Path, mainWindow);
      if (ms < 0 || !watch.End()) {
        std::fprintf(stderr, "run %d of %s failed\n", i, p.Name);
        return 1;
      }
      p.Ms.push_back(ms);
      p.MapMs.push_back(watch.MapMs());
      round[which] = ms;
    }
    toSameWork.push_back(round[0] / round[1]);
    toEmpty.push_back(round[0] / round[2]);
  }

  std::printf("X server     Xvfb %s (-noreset), one connection held for the whole run\n",
              xvfb.Display().c_str());
  std::printf("runs         %d rounds of the three, order rotating; fork to the main window's "
              "first complete frame\n",
              runs);
  for (const TProgram& p : programs)
    std::printf("%-12s median %6.1f ms (min %.1f, max %.1f); mapped at %.1f ms\n", p.Name,
                bench::Median(p.Ms), *std::min_element(p.Ms.begin(), p.Ms.end()),
                *std::max_element(p.Ms.begin(), p.Ms.end()), bench::Median(p.MapMs));
  const double h = bench::Median(programs[0].Ms);
  std::printf("ratio        %.2f to the same work (target: 1.10 at most), %.2f to the empty window\n",
              h / bench::Median(programs[1].Ms), h / bench::Median(programs[2].Ms));
  std::printf("per round    median ratio %.2f to the same work, %.2f to the empty window\n",
              bench::Median(toSameWork), bench::Median(toEmpty));
  return 0;
}
