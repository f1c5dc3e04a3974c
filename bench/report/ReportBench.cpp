// horalind-report over large database files, against one plain block read
// of the same file, and the peak memory of the program by record count.
//
//   report_bench --benchmark_repetitions=9 --benchmark_report_aggregates_only=true
//
// The timed benchmarks run the report in this process with its output going
// to /dev/null. Every iteration first reads the file once in 128 KiB blocks
// and then runs the report on it, so the two are measured side by side;
// read_ms and report_ms are their times, ratio is report_ms / read_ms. The
// memory benchmarks start the program as a process of its own and report its
// peak resident size (peak_rss_kb) from the kernel.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "report/Report.h"
#include "store/Store.h"

namespace {

class Workspace {
 public:
  Workspace() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "horalind-report-bench-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    dir_ = tmpl;
  }
  ~Workspace() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  // A file of n records as a team writes them: dates in order, eight users,
  // sessions of up to eight hours, a few across midnight.
  const std::string& File(std::int64_t n) {
    auto it = files_.find(n);
    if (it != files_.end()) return it->second;
    std::string name = "R";
    name += std::to_string(n);
    name += ".TDB";
    const std::string path = (dir_ / name).string();
    std::vector<std::uint8_t> bytes(std::begin(store::Signature), std::end(store::Signature));
    bytes.reserve(bytes.size() + static_cast<std::size_t>(n) * store::RecordSize);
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
      const auto bh = static_cast<std::uint8_t>(begin / 60), bm = static_cast<std::uint8_t>(begin % 60);
      const auto eh = static_cast<std::uint8_t>(end / 60), em = static_cast<std::uint8_t>(end % 60);
      const std::uint8_t rec[8] = {static_cast<std::uint8_t>(next() % 8), bh, bm, eh, em,
                                   static_cast<std::uint8_t>(day), static_cast<std::uint8_t>(month),
                                   static_cast<std::uint8_t>(year)};
      bytes.insert(bytes.end(), rec, rec + 8);
    }
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
      throw std::runtime_error("cannot write " + path);
    ::close(fd);
    return files_.emplace(n, path).first->second;
  }

 private:
  std::filesystem::path dir_;
  std::map<std::int64_t, std::string> files_;
};

Workspace& Files() {
  static Workspace w;
  return w;
}

// The yardstick: the file's bytes read once, in the report's block size.
std::size_t PlainRead(const std::string& path) {
  static std::vector<std::uint8_t> buf(128 * 1024);
  int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) throw std::runtime_error("cannot open " + path);
  std::size_t total = 0;
  for (;;) {
    ssize_t n = ::read(fd, buf.data(), buf.size());
    if (n <= 0) break;
    total += static_cast<std::size_t>(n);
  }
  ::close(fd);
  benchmark::DoNotOptimize(buf.data());
  return total;
}

double Ms(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

void RunBesideRead(benchmark::State& state, std::vector<std::string> args) {
  const std::string& file = Files().File(state.range(0));
  args.insert(args.begin(), "horalind-report");
  args.push_back(file);
  std::vector<const char*> argv;
  for (const auto& a : args) argv.push_back(a.c_str());
  const int devNull = ::open("/dev/null", O_WRONLY);
  double readMs = 0, reportMs = 0;
  PlainRead(file);  // the file in the page cache for both
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(PlainRead(file));
    auto t1 = std::chrono::steady_clock::now();
    const int rc = report::Main(static_cast<int>(argv.size()), argv.data(), devNull, devNull);
    auto t2 = std::chrono::steady_clock::now();
    if (rc != 0) state.SkipWithError("the report failed");
    readMs += Ms(t1 - t0);
    reportMs += Ms(t2 - t1);
    state.SetIterationTime(std::chrono::duration<double>(t2 - t1).count());
  }
  ::close(devNull);
  const double n = static_cast<double>(state.iterations());
  state.counters["read_ms"] = readMs / n;
  state.counters["report_ms"] = reportMs / n;
  state.counters["ratio"] = reportMs / readMs;
}

void BM_Summary(benchmark::State& s) { RunBesideRead(s, {"summary"}); }
void BM_SummaryPerMonth(benchmark::State& s) { RunBesideRead(s, {"summary", "--per", "month"}); }
void BM_SummaryPerWeek(benchmark::State& s) { RunBesideRead(s, {"summary", "--per", "week"}); }
void BM_Csv(benchmark::State& s) { RunBesideRead(s, {"csv"}); }
void BM_Json(benchmark::State& s) { RunBesideRead(s, {"csv", "--format", "json"}); }
void BM_List(benchmark::State& s) { RunBesideRead(s, {"list"}); }
void BM_Check(benchmark::State& s) { RunBesideRead(s, {"check"}); }

BENCHMARK(BM_Summary)->Arg(1000000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Csv)->Arg(1000000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SummaryPerMonth)->Arg(1000000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SummaryPerWeek)->Arg(1000000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Json)->Arg(1000000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_List)->Arg(1000000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Check)->Arg(1000000)->UseManualTime()->Unit(benchmark::kMillisecond);

// Peak resident size of the program as a process of its own. The kernel's
// figure for a child counts what it inherited at the fork, so the program is
// started from a fresh, small copy of this benchmark (--peak-rss-of) and not
// from this process with its large files in memory.
int PeakRssOf(char** argv) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int devNull = ::open("/dev/null", O_WRONLY);
    ::dup2(devNull, 1);
    ::dup2(devNull, 2);
    ::execv(argv[0], argv);
    ::_exit(127);
  }
  int status = 0;
  rusage u{};
  if (pid < 0 || ::wait4(pid, &status, 0, &u) != pid || !WIFEXITED(status)) return 127;
  std::printf("%ld\n", u.ru_maxrss);
  return WEXITSTATUS(status);
}

void PeakRss(benchmark::State& state, std::vector<std::string> args) {
  const std::string& file = Files().File(state.range(0));
  args.insert(args.begin(), {"/proc/self/exe", "--peak-rss-of", HORALIND_REPORT});
  if (args.back() != "--version") args.push_back(file);
  long peak = 0;
  for (auto _ : state) {
    int out[2];
    if (::pipe(out) != 0) {
      state.SkipWithError("no pipe");
      return;
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::dup2(out[1], 1);
      ::close(out[0]);
      std::vector<char*> argv;
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    ::close(out[1]);
    char text[64] = {};
    const ssize_t n = ::read(out[0], text, sizeof text - 1);
    ::close(out[0]);
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
        WEXITSTATUS(status) > 1 || n <= 0) {
      state.SkipWithError("the program did not run");
      return;
    }
    peak = std::max(peak, std::atol(text));
  }
  state.counters["peak_rss_kb"] = static_cast<double>(peak);
}

void BM_RssVersion(benchmark::State& s) { PeakRss(s, {"--version"}); }
void BM_RssList(benchmark::State& s) { PeakRss(s, {"list"}); }
void BM_RssCsv(benchmark::State& s) { PeakRss(s, {"csv"}); }
void BM_RssCheck(benchmark::State& s) { PeakRss(s, {"check"}); }
void BM_RssSummary(benchmark::State& s) { PeakRss(s, {"summary"}); }
void BM_RssSummaryPerDay(benchmark::State& s) { PeakRss(s, {"summary", "--per", "day"}); }

#define RSS_SIZES ->Arg(10000)->Arg(100000)->Arg(1000000)->Iterations(3)->Unit(benchmark::kMillisecond)
BENCHMARK(BM_RssVersion)->Arg(10000)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RssList) RSS_SIZES;
BENCHMARK(BM_RssCsv) RSS_SIZES;
BENCHMARK(BM_RssCheck) RSS_SIZES;
BENCHMARK(BM_RssSummary) RSS_SIZES;
BENCHMARK(BM_RssSummaryPerDay) RSS_SIZES;

}  // namespace

int main(int argc, char** argv) {
  if (argc > 2 && std::string(argv[1]) == "--peak-rss-of") return PeakRssOf(argv + 2);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
