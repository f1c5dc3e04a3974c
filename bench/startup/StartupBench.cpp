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

#include "ThreePrograms.h"

namespace {

// What is timed of each program.
struct TTimes {
  std::vector<double> Ms, MapMs;
};

}  // namespace

int main(int argc, char** argv) {
  bench::TThreePrograms three;
  if (!three.Start(argc, argv, 20)) return 1;
  bench::TFrameWatch& watch = three.Watch();

  // One warm-up run each, so that none pays for a cold disk cache.
  for (int which = 0; which < bench::TThreePrograms::kCount; ++which) {
    if (three.Launch(which) < 0 || !watch.End()) return 1;
  }
  TTimes programs[bench::TThreePrograms::kCount];
  const bool done = three.EachInTurn([&](int i, int which) {
    TTimes& p = programs[which];
    const double ms = three.Launch(which);
    if (ms < 0 || !watch.End()) {
      std::fprintf(stderr, "run %d of %s failed\n", i, three.Name(which));
      return false;
    }
    p.Ms.push_back(ms);
    p.MapMs.push_back(watch.MapMs());
    return true;
  });
  if (!done) return 1;
  // Each program ran once a round, so sample i of each is round i's.
  std::vector<double> toSameWork, toEmpty;
  for (int i = 0; i < three.Rounds(); ++i) {
    toSameWork.push_back(programs[0].Ms[i] / programs[1].Ms[i]);
    toEmpty.push_back(programs[0].Ms[i] / programs[2].Ms[i]);
  }

  std::printf("X server     Xvfb %s (-noreset), one connection held for the whole run\n",
              three.Display().c_str());
  std::printf("runs         %d rounds of the three, order rotating; fork to the main window's "
              "first complete frame\n",
              three.Rounds());
  for (int which = 0; which < bench::TThreePrograms::kCount; ++which) {
    const TTimes& p = programs[which];
    std::printf("%-12s median %6.1f ms (min %.1f, max %.1f); mapped at %.1f ms\n",
                three.Name(which), bench::Median(p.Ms), *std::min_element(p.Ms.begin(), p.Ms.end()),
                *std::max_element(p.Ms.begin(), p.Ms.end()), bench::Median(p.MapMs));
  }
  bench::PrintRatios(programs[0].Ms, programs[1].Ms, programs[2].Ms);
  std::printf("per round    median ratio %.2f to the same work, %.2f to the empty window\n",
              bench::Median(toSameWork), bench::Median(toEmpty));
  return 0;
}
