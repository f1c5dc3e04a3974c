// Start-up of the program against a bare Qt Widgets program, run in turns
// under the same platform; prints both medians and their ratio.
//
//   startup_bench [--offscreen] [RUNS]
//
// By default both run on a private Xvfb, the platform the program meets on
// a desktop; --offscreen uses Qt's offscreen platform instead.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Wall time of one run in milliseconds, or a negative value on failure.
double TimeRun(const char* path) {
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    // Both programs' diagnostics go the same way, out of the report.
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) {
      dup2(null, STDOUT_FILENO);
      dup2(null, STDERR_FILENO);
    }
    execl(path, path, static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  const auto end = std::chrono::steady_clock::now();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return std::chrono::duration<double, std::milli>(end - start).count();
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// A private X server; Xvfb picks a free display and writes its number.
class TXvfb {
 public:
  bool Start() {
    int fds[2];
    if (pipe(fds) != 0) return false;
    pid_ = fork();
    if (pid_ < 0) return false;
    if (pid_ == 0) {
      close(fds[0]);
      const int null = open("/dev/null", O_WRONLY);
      if (null >= 0) dup2(null, STDERR_FILENO);
      const std::string fd = std::to_string(fds[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24",
             "-nolisten", "tcp", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    char buf[32] = {};
    const ssize_t n = read(fds[0], buf, sizeof buf - 1);
    close(fds[0]);
    if (n <= 0) return false;
    std::snprintf(display_, sizeof display_, ":%d", std::atoi(buf));
    return true;
  }
  ~TXvfb() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  const char* Display() const { return display_; }

 private:
  pid_t pid_ = -1;
  char display_[16] = {};
};

}  // namespace

int main(int argc, char** argv) {
  bool offscreen = false;
  int runs = 20;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--offscreen") == 0) offscreen = true;
    else runs = std::max(1, std::atoi(argv[i]));
  }

  TXvfb xvfb;
  if (offscreen) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
  } else {
    if (!xvfb.Start()) {
      std::fprintf(stderr, "Xvfb did not start\n");
      return 1;
    }
    setenv("DISPLAY", xvfb.Display(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
  }

  const char* horalind = HORALIND_PROBE;
  const char* bare = BARE_PROBE;
  // One warm-up run each, so that neither pays for a cold disk cache.
  if (TimeRun(horalind) < 0 || TimeRun(bare) < 0) {
    std::fprintf(stderr, "a probe failed to start or to show its window\n");
    return 1;
  }
  std::vector<double> h, b;
  for (int i = 0; i < runs; ++i) {
    // Alternate which goes first, so that drift hits both alike.
    const bool horalindFirst = i % 2 == 0;
    for (int k = 0; k < 2; ++k) {
      const bool isHoralind = (k == 0) == horalindFirst;
      const double ms = TimeRun(isHoralind ? horalind : bare);
      if (ms < 0) {
        std::fprintf(stderr, "run %d of %s failed\n", i, isHoralind ? "horalind" : "bare");
        return 1;
      }
      (isHoralind ? h : b).push_back(ms);
    }
  }
  const double mh = Median(h), mb = Median(b);
  if (offscreen) std::printf("platform   offscreen\n");
  else std::printf("platform   xcb on Xvfb %s\n", xvfb.Display());
  std::printf("runs       %d each, alternating, start to first paint of the window and exit\n",
              runs);
  std::printf("horalind   median %.1f ms (min %.1f, max %.1f)\n", mh,
              *std::min_element(h.begin(), h.end()), *std::max_element(h.begin(), h.end()));
  std::printf("bare Qt    median %.1f ms (min %.1f, max %.1f)\n", mb,
              *std::min_element(b.begin(), b.end()), *std::max_element(b.begin(), b.end()));
  std::printf("ratio      %.2f (target: 1.50 at most)\n", mh / mb);
  return 0;
}
