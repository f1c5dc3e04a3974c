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

#include "FrameWatch.h"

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

struct TProgram {
  const char* Name;
  std::string Path;
  std::vector<double> PeakKb, RssKb;
};

}  // namespace

int main(int argc, char** argv) {
  const bench::TXBenchOptions options =
      bench::ParseXBenchOptions(argc, argv, 10, HORALIND_PROGRAM);
  const int runs = options.Rounds;
  const std::string& program = options.Program;
  bench::TXvfb xvfb;
  bench::TFrameWatch watch;
  if (!bench::StartXBench(options, xvfb, watch)) return 1;

  std::vector<TProgram> programs = {{"horalind", program, {}, {}},
                                    {"same work", SAME_WORK_PROBE, {}, {}},
                                    {"empty window", BARE_PROBE, {}, {}}};
  const bench::TWindowSize mainWindow{189, 354};
  for (int i = 0; i < runs; ++i) {
    for (int k = 0; k < 3; ++k) {
      TProgram& p = programs[(i + k) % 3];
      if (watch.Launch(p.Path, mainWindow) < 0) return 1;
      // Start-up is over once the window has been still for a while.
      watch.Settle(300, 3000);
      const long peak = StatusKb(watch.Pid(), "VmHWM");
      const long rss = StatusKb(watch.Pid(), "VmRSS");
      if (!watch.End() || peak < 0 || rss < 0) {
        std::fprintf(stderr, "run %d of %s failed\n", i, p.Name);
        return 1;
      }
      p.PeakKb.push_back(static_cast<double>(peak));
      p.RssKb.push_back(static_cast<double>(rss));
    }
  }

  std::printf("X server     Xvfb %s; %d rounds of the three, order rotating; read 300 ms after "
              "the last change on screen\n",
              xvfb.Display().c_str(), runs);
  for (const TProgram& p : programs)
    std::printf("%-12s peak (VmHWM) median %7.0f kB (min %.0f, max %.0f), resident %7.0f kB\n",
                p.Name, bench::Median(p.PeakKb),
                *std::min_element(p.PeakKb.begin(), p.PeakKb.end()),
                *std::max_element(p.PeakKb.begin(), p.PeakKb.end()), bench::Median(p.RssKb));
  const double h = bench::Median(programs[0].PeakKb);
  std::printf("ratio        %.2f to the same work (target: 1.10 at most), %.2f to the empty window\n",
              h / bench::Median(programs[1].PeakKb), h / bench::Median(programs[2].PeakKb));
  return 0;
}
