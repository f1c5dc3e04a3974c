// Timings of the store on database files of growing size. DeleteRecord is
// compared with the in-place move it falls back to on a full disk, with a
// plain move of the same bytes in 64 KiB calls, and with the same plain move
// followed by the two waits for the disk that a deletion makes (so that a
// crash leaves the old file or the new one).
//
//   store_bench --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true
//               --benchmark_report_aggregates_only=true
//
// With repetitions interleaved the compared benchmarks run in turns, so a
// busy spell of a shared machine falls on both. At the end the ratios of the
// medians are printed. Each benchmark reports peak_rss_kb, the peak resident
// size of a process of its own that runs just that operation, and
// above_idle_kb, how far that lies above such a process that does nothing.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>

#include "platform/InOut.h"
#include "store/Store.h"

namespace {

constexpr std::size_t kPlainChunk = 64 * 1024;

class Workspace {
 public:
  Workspace() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "horalind-bench-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    dir_ = tmpl;
  }
  ~Workspace() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  std::string File(const std::string& op, std::int64_t records) const {
    return (dir_ / (op + std::to_string(records) + ".TDB")).string();
  }

 private:
  std::filesystem::path dir_;
};

const Workspace& Dir() {
  static Workspace w;
  return w;
}

std::int64_t FileBytes(std::int64_t records) {
  return store::SignatureSize + store::RecordSize * records;
}

// Writes the signature and the records through a small fixed buffer, so that
// building a large file does not raise the peak resident size.
std::string MakeDatabase(const std::string& op, std::int64_t records) {
  const std::string path = Dir().File(op, records);
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) throw std::runtime_error("cannot create " + path);
  std::array<std::uint8_t, 8192> buf{};
  std::size_t used = 0;
  auto put = [&](std::uint8_t b) {
    buf[used++] = b;
    if (used == buf.size()) {
      if (::write(fd, buf.data(), used) != static_cast<ssize_t>(used)) throw std::runtime_error("write");
      used = 0;
    }
  };
  for (auto b : store::Signature) put(b);
  for (std::int64_t k = 0; k < records; ++k)
    for (int j = 0; j < store::RecordSize; ++j) put(static_cast<std::uint8_t>(k * 8 + j));
  if (used && ::write(fd, buf.data(), used) != static_cast<ssize_t>(used)) throw std::runtime_error("write");
  ::close(fd);
  return path;
}

// One operation on a file of `records` records: set up once, then run
// (timed) and put back (not timed) as often as asked.
class Operation {
 public:
  virtual ~Operation() = default;
  virtual void Run() = 0;
  virtual void PutBack() {}
};

const store::TTimeRecord kRecord{1, 8, 0, 17, 30, 21, 12, 26};

class Append : public Operation {
 public:
  explicit Append(std::int64_t records) : records_(records), path_(MakeDatabase("A", records)) {}
  ~Append() override { std::filesystem::remove(path_); }
  void Run() override { store::AppendRecord(path_, kRecord); }
  void PutBack() override {
    if (::truncate(path_.c_str(), FileBytes(records_)) != 0) throw std::runtime_error("truncate");
  }

 private:
  std::int64_t records_;
  std::string path_;
};

class ReadAll : public Operation {
 public:
  explicit ReadAll(std::int64_t records) : path_(MakeDatabase("R", records)) {}
  ~ReadAll() override { std::filesystem::remove(path_); }
  void Run() override {
    store::TDatabaseHandle f;
    store::OpenDatabaseFile(f, path_);
    const std::int32_t n = store::CountRecords(f);
    store::TTimeRecord r;
    for (std::int32_t i = 0; i < n; ++i) {
      store::SeekRecord(f, i);
      store::ReadRecord(f, r);
    }
    benchmark::DoNotOptimize(r);
    store::CloseDatabaseFile(f);
  }

 private:
  std::string path_;
};

// Deletes record 0; putting back writes 8 bytes at the end, so every run
// moves the same tail.
class Delete0 : public Operation {
 public:
  explicit Delete0(std::int64_t records, const char* name = "D")
      : records_(records), path_(MakeDatabase(name, records)) {
    store::OpenDatabaseFile(f_, path_);
  }
  ~Delete0() override {
    store::CloseDatabaseFile(f_);
    std::filesystem::remove(path_);
  }
  void Run() override { store::DeleteRecord(f_, 0, records_); }
  void PutBack() override {
    f_.Seek(FileBytes(records_ - 1));
    for (int j = 0; j < store::RecordSize; ++j) f_.WriteByte(0x5A);
    f_.Seek(0);
    if (platform::IOResult() != 0) throw std::runtime_error("refill failed");
  }

 private:
  std::int64_t records_;
  std::string path_;
  store::TDatabaseHandle f_;
};

// The deletion as it runs where the disk has no room for the copy past the
// end: the records move in place, as every deletion did before it had to
// survive a crash. The file may not grow beyond its size meanwhile.
class Delete0InPlace : public Delete0 {
 public:
  explicit Delete0InPlace(std::int64_t records) : Delete0(records, "I"), bytes_(FileBytes(records)) {
    std::signal(SIGXFSZ, SIG_IGN);
  }
  void Run() override {
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit tight = old;
    tight.rlim_cur = static_cast<rlim_t>(bytes_);
    setrlimit(RLIMIT_FSIZE, &tight);
    Delete0::Run();
    setrlimit(RLIMIT_FSIZE, &old);
  }

 private:
  std::int64_t bytes_;
};

// The same move of the tail 8 bytes down, in 64 KiB reads and writes, and
// the cut; with `synced`, a wait for the disk before the move and another
// before the cut.
class PlainMove : public Operation {
 public:
  PlainMove(std::int64_t records, bool synced)
      : size_(FileBytes(records)), synced_(synced), path_(MakeDatabase(synced ? "S" : "P", records)) {
    fd_ = ::open(path_.c_str(), O_RDWR);
    if (fd_ < 0) throw std::runtime_error("open");
  }
  ~PlainMove() override {
    ::close(fd_);
    std::filesystem::remove(path_);
  }
  void Run() override {
    static std::array<std::uint8_t, kPlainChunk> chunk;
    if (synced_ && ::fdatasync(fd_) != 0) throw std::runtime_error("fdatasync");
    for (off_t src = store::SignatureSize + store::RecordSize; src < size_;) {
      const ssize_t got = ::pread(fd_, chunk.data(), chunk.size(), src);
      if (got <= 0 || ::pwrite(fd_, chunk.data(), static_cast<std::size_t>(got), src - store::RecordSize) != got)
        throw std::runtime_error("move failed");
      src += got;
    }
    if (synced_ && ::fdatasync(fd_) != 0) throw std::runtime_error("fdatasync");
    if (::ftruncate(fd_, size_ - store::RecordSize) != 0) throw std::runtime_error("truncate");
  }
  void PutBack() override {
    const std::uint8_t refill[store::RecordSize] = {0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A};
    if (::pwrite(fd_, refill, sizeof refill, size_ - store::RecordSize) != store::RecordSize)
      throw std::runtime_error("refill failed");
  }

 private:
  std::int64_t size_;
  bool synced_;
  std::string path_;
  int fd_ = -1;
};

using Factory = std::function<Operation*(std::int64_t)>;

const std::map<std::string, Factory>& Operations() {
  static const std::map<std::string, Factory> ops = {
      {"AppendRecord", [](std::int64_t n) -> Operation* { return new Append(n); }},
      {"ReadAllRecords", [](std::int64_t n) -> Operation* { return new ReadAll(n); }},
      {"DeleteRecord0", [](std::int64_t n) -> Operation* { return new Delete0(n); }},
      {"DeleteRecord0InPlace", [](std::int64_t n) -> Operation* { return new Delete0InPlace(n); }},
      {"PlainMove", [](std::int64_t n) -> Operation* { return new PlainMove(n, false); }},
      {"PlainMoveSynced", [](std::int64_t n) -> Operation* { return new PlainMove(n, true); }},
  };
  return ops;
}

// The peak resident size of a fresh process of this program that runs the
// operation three times ("idle": runs nothing), in KiB.
long PeakInOwnProcess(const std::string& op, std::int64_t records) {
  static std::map<std::string, long> known;
  const std::string key = op + "/" + std::to_string(records);
  if (auto it = known.find(key); it != known.end()) return it->second;
  const std::string arg = std::to_string(records);
  const pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    execl("/proc/self/exe", "store_bench", "--peak-of", op.c_str(), arg.c_str(), nullptr);
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return known[key] = usage.ru_maxrss;
}

int RunForPeak(const std::string& op, std::int64_t records) {
  if (op == "idle") return 0;
  auto it = Operations().find(op);
  if (it == Operations().end()) return 2;
  std::unique_ptr<Operation> o(it->second(records));
  for (int k = 0; k < 3; ++k) {
    o->Run();
    o->PutBack();
  }
  return 0;
}

void Measure(benchmark::State& state, const std::string& op) {
  const std::int64_t records = state.range(0);
  std::unique_ptr<Operation> o(Operations().at(op)(records));
  for (auto _ : state) {
    o->Run();
    state.PauseTiming();
    o->PutBack();
    state.ResumeTiming();
  }
  if (op.rfind("DeleteRecord0", 0) == 0 || op.rfind("PlainMove", 0) == 0)
    state.SetBytesProcessed(state.iterations() * (records - 1) * store::RecordSize);
  if (op == "ReadAllRecords") state.SetItemsProcessed(state.iterations() * records);
  const long peak = PeakInOwnProcess(op, records);
  state.counters["peak_rss_kb"] = static_cast<double>(peak);
  state.counters["above_idle_kb"] = static_cast<double>(peak - PeakInOwnProcess("idle", 0));
}

void BM_AppendRecord(benchmark::State& s) { Measure(s, "AppendRecord"); }
void BM_ReadAllRecords(benchmark::State& s) { Measure(s, "ReadAllRecords"); }
void BM_DeleteRecord0(benchmark::State& s) { Measure(s, "DeleteRecord0"); }
void BM_DeleteRecord0InPlace(benchmark::State& s) { Measure(s, "DeleteRecord0InPlace"); }
void BM_PlainMove(benchmark::State& s) { Measure(s, "PlainMove"); }
void BM_PlainMoveSynced(benchmark::State& s) { Measure(s, "PlainMoveSynced"); }

BENCHMARK(BM_AppendRecord)->RangeMultiplier(10)->Range(1000, 1000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadAllRecords)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeleteRecord0)->Arg(1000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeleteRecord0InPlace)->Arg(1000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainMove)->Arg(1000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainMoveSynced)->Arg(1000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// Shows the runs as usual and keeps the medians, for the ratios at the end.
class MedianKeeper : public benchmark::ConsoleReporter {
 public:
  MedianKeeper() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& r : runs)
      if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median")
        medians[r.run_name.str()] = r.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> medians;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--peak-of") == 0)
    return RunForPeak(argv[2], std::atoll(argv[3]));
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  MedianKeeper reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (const char* n : {"1000", "100000", "1000000"}) {
    const auto del = reporter.medians.find(std::string("BM_DeleteRecord0/") + n);
    const auto plain = reporter.medians.find(std::string("BM_PlainMove/") + n);
    const auto synced = reporter.medians.find(std::string("BM_PlainMoveSynced/") + n);
    const auto inPlace = reporter.medians.find(std::string("BM_DeleteRecord0InPlace/") + n);
    if (del == reporter.medians.end()) continue;
    std::printf("median ratio DeleteRecord0/%s :", n);
    if (inPlace != reporter.medians.end())
      std::printf(" InPlace %.2f", del->second / inPlace->second);
    if (plain != reporter.medians.end()) std::printf(" PlainMove %.2f", del->second / plain->second);
    if (synced != reporter.medians.end())
      std::printf(" PlainMoveSynced %.2f", del->second / synced->second);
    std::printf("\n");
  }
  benchmark::Shutdown();
  return 0;
}
