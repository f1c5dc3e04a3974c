// Peak memory of the program once its start-up is over, against the same
// visible work in plain Qt and an empty window, run in turns on one X server.
// Each program is left to settle after its main window's first frame, then
// its high-water mark of resident memory (VmHWM) is read.
//
//   peak_memory [--display N] [--program PATH] [RUNS]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "ThreePrograms.h"

namespace {

// Kilobytes of a "Name:  123 kB" line of /proc/PID/status, or -1.
long StatusKb(pid_t pid, const char* name) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  const std::size_t len = std::strlen(name);
  for (std::string line; std::getline(in, line);)
    if (line.compare(0, len, name) == 0 && line.size() > len && line[len] == ':')
      return std::atol(line.c_str() + len + 1);
  return -1;
}

// What is read of each program.
struct TPeaks {
  std::vector<double> PeakKb, RssKb;
};

}  // namespace

int main(int argc, char** argv) {
  bench::TThreePrograms three;
  if (!three.Start(argc, argv, 10)) return 1;
  bench::TFrameWatch& watch = three.Watch();

  TPeaks programs[bench::TThreePrograms::kCount];
  const bool done = three.EachInTurn([&](int i, int which) {
    TPeaks& p = programs[which];
    if (three.Launch(which) < 0) return false;
    // Start-up is over once the window has been still for a while.
    watch.Settle(300, 3000);
    const long peak = StatusKb(watch.Pid(), "VmHWM");
    const long rss = StatusKb(watch.Pid(), "VmRSS");
    if (!watch.End() || peak < 0 || rss < 0) {
      std::fprintf(stderr, "run %d of %s failed\n", i, three.Name(which));
      return false;
    }
    p.PeakKb.push_back(static_cast<double>(peak));
    p.RssKb.push_back(static_cast<double>(rss));
    return true;
  });
  if (!done) return 1;

  std::printf("X server     Xvfb %s; %d rounds of the three, order rotating; read 300 ms after "
              "the last change on screen\n",
              three.Display().c_str(), three.Rounds());
  for (int which = 0; which < bench::TThreePrograms::kCount; ++which) {
    const TPeaks& p = programs[which];
    std::printf("%-12s peak (VmHWM) median %7.0f kB (min %.0f, max %.0f), resident %7.0f kB\n",
                three.Name(which), bench::Median(p.PeakKb),
                *std::min_element(p.PeakKb.begin(), p.PeakKb.end()),
                *std::max_element(p.PeakKb.begin(), p.PeakKb.end()), bench::Median(p.RssKb));
  }
  bench::PrintRatios(programs[0].PeakKb, programs[1].PeakKb, programs[2].PeakKb);
  return 0;
}
