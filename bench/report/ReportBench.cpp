// horalind-report against plain_report, a straightforward program that
// writes the same bytes, run side by side as processes of their own.
//
//   report_bench [RUNS]
//
// For 100,000 and 1,000,000 records and every command, the two programs run
// in turn (report, plain, report, plain, ...) with their output going to
// /dev/null and to a file; before the timing, their outputs are compared
// byte for byte. The table gives the medians of the wall times, the median
// of the ratios of each pair, and the peak resident size of the report
// (measured in a run of its own).
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// A file of n records as a team writes them: dates in order, eight users,
// sessions of up to eight hours, a few across midnight.
void WriteFile(const std::string& path, std::int64_t n) {
  std::vector<std::uint8_t> bytes{84, 73, 77, 69, 48, 48};
  std::uint32_t x = 12345;
  auto next = [&x] { return x = x * 1664525u + 1013904223u, x >> 8; };
  int day = 1, month = 1, year = 0;
  for (std::int64_t k = 0; k < n; ++k) {
    if (k % 12 == 11 && ++day > 28) {
      day = 1;
      if (++month > 12) month = 1, year = (year + 1) % 100;
    }
    const int begin = 7 * 60 + static_cast<int>(next() % (10 * 60));
    const int end = (begin + 15 + static_cast<int>(next() % (8 * 60))) % (24 * 60);
    const std::uint8_t rec[8] = {static_cast<std::uint8_t>(next() % 8),
                                 static_cast<std::uint8_t>(begin / 60), static_cast<std::uint8_t>(begin % 60),
                                 static_cast<std::uint8_t>(end / 60),   static_cast<std::uint8_t>(end % 60),
                                 static_cast<std::uint8_t>(day),        static_cast<std::uint8_t>(month),
                                 static_cast<std::uint8_t>(year)};
    bytes.insert(bytes.end(), rec, rec + 8);
  }
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                               static_cast<std::streamsize>(bytes.size()));
}

// Wall time of one run of the program, its output going to outPath.
// posix_spawn, so that the child does not start as a copy of this process.
double Run(const std::vector<std::string>& args, const std::string& outPath, const std::string& dir,
           std::string* stdoutText = nullptr) {
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  int pipeFd[2] = {-1, -1};
  if (stdoutText) {
    if (pipe(pipeFd) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_adddup2(&fa, pipeFd[1], 1);
    posix_spawn_file_actions_addclose(&fa, pipeFd[0]);
  } else {
    posix_spawn_file_actions_addopen(&fa, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  }
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addchdir_np(&fa, dir.c_str());
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const auto t0 = std::chrono::steady_clock::now();
  pid_t pid = -1;
  const int err = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (stdoutText) {
    close(pipeFd[1]);
    char buf[256];
    for (ssize_t n; (n = read(pipeFd[0], buf, sizeof buf)) > 0;) stdoutText->append(buf, static_cast<std::size_t>(n));
    close(pipeFd[0]);
  }
  int status = 0;
  if (err != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw std::runtime_error("failed: " + args[0] + " " + args[1]);
  const auto t1 = std::chrono::steady_clock::now();
  return std::chrono::duration<double, std::milli>(t1 - t0).count();
}

// --peak-rss-of PROGRAM ARGS...: runs it with stdout to /dev/null and prints
// its peak resident size in kB. This process is small when it forks, so the
// figure is the program's own.
int PeakRssOf(char** argv) {
  const pid_t pid = fork();
  if (pid == 0) {
    const int devNull = open("/dev/null", O_WRONLY);
    dup2(devNull, 1);
    dup2(devNull, 2);
    execv(argv[0], argv);
    _exit(127);
  }
  int status = 0;
  rusage u{};
  if (pid < 0 || wait4(pid, &status, 0, &u) != pid || !WIFEXITED(status)) return 127;
  std::printf("%ld\n", u.ru_maxrss);
  return WEXITSTATUS(status);
}

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 2 && std::string(argv[1]) == "--peak-rss-of") return PeakRssOf(argv + 2);
  const int runs = argc > 1 ? std::max(3, std::atoi(argv[1])) : 11;
  const std::string self = std::filesystem::canonical("/proc/self/exe").parent_path().string();
  const std::string report = HORALIND_REPORT, plain = self + "/plain_report";
  std::string tmpl = (std::filesystem::temp_directory_path() / "horalind-report-bench-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) return 1;
  const std::string dir = tmpl;
  struct TCommand {
    const char* name;
    std::vector<std::string> report, plain;
  };
  const std::vector<TCommand> commands = {
      {"list", {"list"}, {"list"}},
      {"summary", {"summary"}, {"summary"}},
      {"summary --per day", {"summary", "--per", "day"}, {"summary", "--per", "day"}},
      {"summary --per week", {"summary", "--per", "week"}, {"summary", "--per", "week"}},
      {"summary --per month", {"summary", "--per", "month"}, {"summary", "--per", "month"}},
      {"csv", {"csv"}, {"csv"}},
      {"csv --format json", {"csv", "--format", "json"}, {"json"}},
      {"check", {"check"}, {"check"}},
  };
  std::printf("| records | command | output | report ms | plain ms | ratio | report peak kB |\n");
  std::printf("|---|---|---|---|---|---|---|\n");
  int status = 0;
  for (const std::int64_t n : {100000, 1000000}) {
    std::string file = "R";  // built step by step: GCC 12 warns wrongly on a + chain
    file += std::to_string(n);
    file += ".TDB";
    WriteFile(dir + "/" + file, n);
    for (const auto& c : commands) {
      std::vector<std::string> a{report}, b{plain};
      a.insert(a.end(), c.report.begin(), c.report.end());
      b.insert(b.end(), c.plain.begin(), c.plain.end());
      a.push_back(file);
      b.push_back(file);
      // The same bytes, or the comparison means nothing.
      Run(a, dir + "/a.out", dir);
      Run(b, dir + "/b.out", dir);
      if (Read(dir + "/a.out") != Read(dir + "/b.out")) {
        std::fprintf(stderr, "%s over %lld records: the outputs differ\n", c.name, static_cast<long long>(n));
        status = 1;
        continue;
      }
      for (const char* sink : {"/dev/null", "file"}) {
        const std::string out = std::string(sink) == "file" ? dir + "/out" : "/dev/null";
        std::vector<double> ta, tb, ratio;
        for (int k = 0; k < runs; ++k) {
          const double ra = Run(a, out, dir), rb = Run(b, out, dir);
          ta.push_back(ra);
          tb.push_back(rb);
          ratio.push_back(ra / rb);
        }
        std::vector<std::string> peakArgs{"/proc/self/exe", "--peak-rss-of"};
        peakArgs.insert(peakArgs.end(), a.begin(), a.end());
        std::string peakText;
        Run(peakArgs, "", dir, &peakText);
        const long peak = std::atol(peakText.c_str());
        std::printf("| %lld | `%s` | %s | %.2f | %.2f | %.2f | %ld |\n", static_cast<long long>(n), c.name, sink,
                    Median(ta), Median(tb), Median(ratio), peak);
        std::fflush(stdout);
      }
    }
  }
  std::filesystem::remove_all(dir);
  return status;
}
