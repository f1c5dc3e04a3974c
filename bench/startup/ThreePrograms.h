// What the X benchmarks share: the program and the two plain Qt Widgets
// programs it is measured against (the same visible work, an empty window),
// launched in turns on one private X server and watched to their main
// window's first frame.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "FrameWatch.h"

namespace bench {

class TThreePrograms {
 public:
  // 0 the program (or the build given by --program), 1 the same work, 2 the
  // empty window.
  static constexpr int kCount = 3;

  // Takes [--display N] [--program PATH] [ROUNDS], `rounds` without ROUNDS,
  // and starts the server and the watch on it; false when they do not come
  // up (said on stderr).
  bool Start(int argc, char** argv, int rounds);

  int Rounds() const { return options_.Rounds; }
  const std::string& Display() const { return xvfb_.Display(); }
  TFrameWatch& Watch() { return watch_; }
  const char* Name(int which) const;

  // Starts one and waits for its main window's first complete frame, as
  // TFrameWatch::Launch; the program keeps running until Watch().End().
  double Launch(int which);

  // Calls `run` for each program in every round, each round starting with
  // another so that drift hits all alike, until it returns false; false then.
  bool EachInTurn(const std::function<bool(int round, int which)>& run) const;

 private:
  TXBenchOptions options_;
  TXvfb xvfb_;
  TFrameWatch watch_;
};

// The line with the targeted ratio, of the medians of one figure of each
// program (in the order above).
void PrintRatios(const std::vector<double>& program, const std::vector<double>& sameWork,
                 const std::vector<double>& empty);

}  // namespace bench
