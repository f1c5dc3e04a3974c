// Times programs from their start to their window's first frame on an X
// server, watched from outside: the server's own damage reports say when
// the program's pixels have arrived, whatever the program does inside.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

struct xcb_connection_t;

namespace bench {

// A private Xvfb kept running, and never reset, for the whole run.
class TXvfb {
 public:
  TXvfb() = default;
  ~TXvfb();
  TXvfb(const TXvfb&) = delete;
  TXvfb& operator=(const TXvfb&) = delete;

  // display < 0: Xvfb picks a free number. Returns false (and says why on
  // stderr) when the server does not come up, e.g. the number is taken.
  bool Start(int display);
  // ":N"
  const std::string& Display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

struct TWindowSize {
  int Width = 0, Height = 0;
};

// One connection to the server for the whole run; it also keeps the server
// from resetting between programs.
class TFrameWatch {
 public:
  TFrameWatch() = default;
  ~TFrameWatch();
  TFrameWatch(const TFrameWatch&) = delete;
  TFrameWatch& operator=(const TFrameWatch&) = delete;

  bool Connect(const std::string& display);

  // Starts the program (no arguments, output discarded) and waits for the
  // first top-level window of that size to be mapped, wholly drawn and then
  // still for 100 ms. Returns the milliseconds from fork to its last change, or a negative value
  // (with a message on stderr) if the program failed or took 20 s. The
  // program keeps running; End() stops it.
  double Launch(const std::string& path, TWindowSize size);
  pid_t Pid() const { return pid_; }
  // Of the last Launch: milliseconds from fork to the window's map.
  double MapMs() const { return mapMs_; }

  // Handles the server's reports until the window has been still for
  // quietMs (at most maxMs), so that a program has finished its start-up.
  void Settle(int quietMs, int maxMs);

  // Stops the program (SIGTERM, outside any timed interval) and waits until
  // the server has destroyed its windows.
  bool End();

 private:
  struct TState;
  bool HandleEvents(int timeoutMs);  // false on a broken connection
  xcb_connection_t* conn_ = nullptr;
  TState* state_ = nullptr;
  pid_t pid_ = -1;
  double mapMs_ = 0;
};

double Median(std::vector<double> v);

// What both X benchmarks take: [--display N] [--program PATH] [ROUNDS].
struct TXBenchOptions {
  int Display = -1;
  int Rounds = 0;
  std::string Program;
};
TXBenchOptions ParseXBenchOptions(int argc, char** argv, int rounds, std::string program);

// Starts the private X server and the watch on it, and sends the programs
// started later to it.
bool StartXBench(const TXBenchOptions& options, TXvfb& xvfb, TFrameWatch& watch);

}  // namespace bench
