// Timings of the store on database files of growing size. DeleteRecord is
// compared, on a tmpfs (place 0, $HORALIND_BENCH_TMPFS or /dev/shm) and on
// the disk (place 1, $HORALIND_BENCH_DISK or /var/tmp), with the floor of a
// deletion that survives a power cut (Floor.h: the same journal and waits
// with the least I/O) and with a plain move of the same bytes in 64 KiB
// calls that survives nothing.
//
//   store_bench --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true
//               --benchmark_report_aggregates_only=true
//
// With repetitions interleaved the compared benchmarks run in turns, so a
// busy spell of a shared machine falls on both. At the end the ratios of the
// medians are printed. Each benchmark reports peak_rss_kb, the peak resident
// size (VmHWM) of a process of its own that runs just that operation, and
// above_idle_kb, how far that lies above such a process that does nothing.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>

#include "Floor.h"
#include "MedianKeeper.h"
#include "platform/InOut.h"
#include "store/Store.h"

namespace {

constexpr std::size_t kPlainChunk = 64 * 1024;

class Workspace {
 public:
  explicit Workspace(const std::filesystem::path& base) {
    std::string tmpl = (base / "horalind-bench-XXXXXX").string();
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

std::filesystem::path Base(int place) {
  const char* env = std::getenv(place == 0 ? "HORALIND_BENCH_TMPFS" : "HORALIND_BENCH_DISK");
  return env && *env ? env : place == 0 ? "/dev/shm" : "/var/tmp";
}

const Workspace& Dir(int place = 1) {
  static Workspace tmpfs(Base(0)), disk(Base(1));
  return place == 0 ? tmpfs : disk;
}

std::int64_t FileBytes(std::int64_t records) {
  return store::SignatureSize + store::RecordSize * records;
}

// Writes the signature and the records through a small fixed buffer, so that
// building a large file does not raise the peak resident size.
std::string MakeDatabase(const std::string& op, std::int64_t records, int place = 1) {
  const std::string path = Dir(place).File(op, records);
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
  Delete0(std::int64_t records, int place)
      : records_(records), path_(MakeDatabase("D", records, place)) {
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

// The floor of the same deletion, with the same putting back.
class Floor0 : public Operation {
 public:
  Floor0(std::int64_t records, int place)
      : records_(records), path_(MakeDatabase("F", records, place)), floor_(path_) {
    fd_ = ::open(path_.c_str(), O_RDWR);
    if (fd_ < 0) throw std::runtime_error("open");
  }
  ~Floor0() override {
    ::close(fd_);
    std::filesystem::remove(path_);
  }
  void Run() override { floor_.Run(store::SignatureSize, FileBytes(records_)); }
  void PutBack() override {
    const std::uint8_t refill[store::RecordSize] = {0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A};
    if (::pwrite(fd_, refill, sizeof refill, FileBytes(records_ - 1)) != store::RecordSize)
      throw std::runtime_error("refill failed");
  }

 private:
  std::int64_t records_;
  std::string path_;
  TFloorDelete floor_;
  int fd_ = -1;
};

// The same move of the tail 8 bytes down, in 64 KiB reads and writes, and
// the cut, without a journal or a wait for the disk.
class PlainMove : public Operation {
 public:
  PlainMove(std::int64_t records, int place)
      : size_(FileBytes(records)), path_(MakeDatabase("P", records, place)) {
    fd_ = ::open(path_.c_str(), O_RDWR);
    if (fd_ < 0) throw std::runtime_error("open");
  }
  ~PlainMove() override {
    ::close(fd_);
    std::filesystem::remove(path_);
  }
  void Run() override {
    static std::array<std::uint8_t, kPlainChunk> chunk;
    for (off_t src = store::SignatureSize + store::RecordSize; src < size_;) {
      const ssize_t got = ::pread(fd_, chunk.data(), chunk.size(), src);
      if (got <= 0 || ::pwrite(fd_, chunk.data(), static_cast<std::size_t>(got), src - store::RecordSize) != got)
        throw std::runtime_error("move failed");
      src += got;
    }
    if (::ftruncate(fd_, size_ - store::RecordSize) != 0) throw std::runtime_error("truncate");
  }
  void PutBack() override {
    const std::uint8_t refill[store::RecordSize] = {0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A};
    if (::pwrite(fd_, refill, sizeof refill, size_ - store::RecordSize) != store::RecordSize)
      throw std::runtime_error("refill failed");
  }

 private:
  std::int64_t size_;
  std::string path_;
  int fd_ = -1;
};

using Factory = std::function<Operation*(std::int64_t, int)>;

const std::map<std::string, Factory>& Operations() {
  static const std::map<std::string, Factory> ops = {
      {"AppendRecord", [](std::int64_t n, int) -> Operation* { return new Append(n); }},
      {"ReadAllRecords", [](std::int64_t n, int) -> Operation* { return new ReadAll(n); }},
      {"DeleteRecord0", [](std::int64_t n, int p) -> Operation* { return new Delete0(n, p); }},
      {"DeleteFloor0", [](std::int64_t n, int p) -> Operation* { return new Floor0(n, p); }},
      {"PlainMove", [](std::int64_t n, int p) -> Operation* { return new PlainMove(n, p); }},
  };
  return ops;
}

// The peak resident size of a fresh process of this program that runs the
// operation three times ("idle": runs nothing), in KiB.
long PeakInOwnProcess(const std::string& op, std::int64_t records, int place = 1) {
  static std::map<std::string, long> known;
  const std::string key = op + "/" + std::to_string(records) + "/" + std::to_string(place);
  if (auto it = known.find(key); it != known.end()) return it->second;
  const std::string arg = std::to_string(records), where = std::to_string(place);
  int out[2];
  if (pipe(out) != 0) return -1;
  const pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    dup2(out[1], STDOUT_FILENO);
    execl("/proc/self/exe", "store_bench", "--peak-of", op.c_str(), arg.c_str(), where.c_str(),
          nullptr);
    _exit(127);
  }
  ::close(out[1]);
  char text[64] = {};
  std::size_t got = 0;
  for (ssize_t n; got + 1 < sizeof text && (n = ::read(out[0], text + got, sizeof text - 1 - got)) > 0;)
    got += static_cast<std::size_t>(n);
  ::close(out[0]);
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return known[key] = std::atol(text);
}

// The peak resident size of this process since its exec, in KiB: unlike the
// child's ru_maxrss it does not start at the size of the process that forked it.
long OwnPeak() {
  std::FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return -1;
  char line[256];
  long kb = -1;
  while (std::fgets(line, sizeof line, f))
    if (std::strncmp(line, "VmHWM:", 6) == 0) kb = std::atol(line + 6);
  std::fclose(f);
  return kb;
}

int RunForPeak(const std::string& op, std::int64_t records, int place) {
  if (op != "idle") {
    auto it = Operations().find(op);
    if (it == Operations().end()) return 2;
    std::unique_ptr<Operation> o(it->second(records, place));
    for (int k = 0; k < 3; ++k) {
      o->Run();
      o->PutBack();
    }
  }
  std::printf("%ld\n", OwnPeak());
  return 0;
}

// Deletions and moves take the place as their second argument; the others
// run on the disk.
void Measure(benchmark::State& state, const std::string& op, bool placed = false) {
  const std::int64_t records = state.range(0);
  const int place = placed && state.range(1) == 0 ? 0 : 1;
  std::unique_ptr<Operation> o(Operations().at(op)(records, place));
  for (auto _ : state) {
    o->Run();
    state.PauseTiming();
    o->PutBack();
    state.ResumeTiming();
  }
  if (op.rfind("Delete", 0) == 0 || op.rfind("PlainMove", 0) == 0)
    state.SetBytesProcessed(state.iterations() * (records - 1) * store::RecordSize);
  if (op == "ReadAllRecords") state.SetItemsProcessed(state.iterations() * records);
  const long peak = PeakInOwnProcess(op, records, place);
  state.counters["peak_rss_kb"] = static_cast<double>(peak);
  state.counters["above_idle_kb"] = static_cast<double>(peak - PeakInOwnProcess("idle", 0));
}

void BM_AppendRecord(benchmark::State& s) { Measure(s, "AppendRecord"); }
void BM_ReadAllRecords(benchmark::State& s) { Measure(s, "ReadAllRecords"); }
void BM_DeleteRecord0(benchmark::State& s) { Measure(s, "DeleteRecord0", true); }
void BM_DeleteFloor0(benchmark::State& s) { Measure(s, "DeleteFloor0", true); }
void BM_PlainMove(benchmark::State& s) { Measure(s, "PlainMove", true); }

// Records, and the place: 0 a tmpfs, 1 the disk.
void Deletions(benchmark::internal::Benchmark* b) {
  b->ArgNames({"records", "place"});
  for (int place : {0, 1})
    for (std::int64_t n : {1000, 100000, 1000000}) b->Args({n, place});
  b->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_AppendRecord)->RangeMultiplier(10)->Range(1000, 1000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadAllRecords)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeleteRecord0)->Apply(Deletions);
BENCHMARK(BM_DeleteFloor0)->Apply(Deletions);
BENCHMARK(BM_PlainMove)->Apply(Deletions);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::strcmp(argv[1], "--peak-of") == 0)
    return RunForPeak(argv[2], std::atoll(argv[3]), std::atoi(argv[4]));
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  MedianKeeper reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (const char* place : {"0", "1"})
    for (const char* n : {"1000", "100000", "1000000"}) {
      const std::string args = std::string("/records:") + n + "/place:" + place;
      const auto del = reporter.medians.find("BM_DeleteRecord0" + args);
      const auto floor = reporter.medians.find("BM_DeleteFloor0" + args);
      const auto plain = reporter.medians.find("BM_PlainMove" + args);
      if (del == reporter.medians.end()) continue;
      std::printf("median ratio DeleteRecord0/%s on %s :", n, *place == '0' ? "tmpfs" : "disk");
      if (floor != reporter.medians.end()) std::printf(" Floor %.2f", del->second / floor->second);
      if (plain != reporter.medians.end()) std::printf(" PlainMove %.2f", del->second / plain->second);
      std::printf("\n");
    }
  benchmark::Shutdown();
  return 0;
}
