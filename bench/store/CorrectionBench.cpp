// The corrections of the store against their floors, on a tmpfs (place 0,
// $HORALIND_BENCH_TMPFS or /dev/shm) and on the disk (place 1,
// $HORALIND_BENCH_DISK or /var/tmp):
//
// - ReplaceRecord of the middle record of 1,000 and 1,000,000 records
//   against the least I/O its guarantee allows, straight on the system
//   calls: the old 8 bytes read, a journal of header and those bytes in one
//   write, waits for it and its directory, the 8 new bytes in one write, a
//   wait for the file, the journal removed and the directory waited for;
// - RestoreRecord of record 0 of 1,000,000 (and 1,000) against the floor of
//   a journalled tail move: the tail read once, a journal of header and tail
//   in one write, the same four waits, and record and tail in one write.
//
//   correction_bench --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true
//                    --benchmark_report_aggregates_only=true
//
// The ratios of the medians are printed at the end.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>
#include <xxhash.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "MedianKeeper.h"
#include "platform/InOut.h"
#include "store/Correction.h"
#include "store/Store.h"

namespace {

constexpr std::size_t kHeader = 56;

void Check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

void Put(std::uint8_t* p, std::uint64_t v) {
  for (int j = 0; j < 8; ++j) p[j] = static_cast<std::uint8_t>(v >> (8 * j));
}

std::filesystem::path Base(int place) {
  const char* env = std::getenv(place == 0 ? "HORALIND_BENCH_TMPFS" : "HORALIND_BENCH_DISK");
  return env && *env ? env : place == 0 ? "/dev/shm" : "/var/tmp";
}

class Workspace {
 public:
  explicit Workspace(const std::filesystem::path& base) {
    std::string tmpl = (base / "horalind-bench-XXXXXX").string();
    Check(mkdtemp(tmpl.data()) != nullptr, "mkdtemp");
    dir_ = tmpl;
  }
  ~Workspace() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  std::string File(const std::string& name) const { return (dir_ / name).string(); }
  std::string Path() const { return dir_.string(); }

 private:
  std::filesystem::path dir_;
};

std::int64_t FileBytes(std::int64_t records) {
  return store::SignatureSize + store::RecordSize * records;
}

std::string MakeDatabase(const Workspace& w, const std::string& name, std::int64_t records) {
  const std::string path = w.File(name + std::to_string(records) + ".TDB");
  std::vector<std::uint8_t> b(static_cast<std::size_t>(FileBytes(records)));
  std::copy(std::begin(store::Signature), std::end(store::Signature), b.begin());
  for (std::size_t k = store::SignatureSize; k < b.size(); ++k)
    b[k] = static_cast<std::uint8_t>(k * 7);
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  Check(fd >= 0, "create");
  Check(::write(fd, b.data(), b.size()) == static_cast<ssize_t>(b.size()), "write");
  ::close(fd);
  return path;
}

// The two records the change takes turns with, so that every run changes.
const store::TTimeRecord kTurns[2] = {{1, 8, 0, 17, 30, 21, 12, 26}, {2, 9, 5, 18, 35, 22, 12, 26}};

class Operation {
 public:
  virtual ~Operation() = default;
  virtual void Run() = 0;
  virtual void PutBack() {}
};

class Change : public Operation {
 public:
  Change(const Workspace& w, std::int64_t records)
      : at_(records / 2), path_(MakeDatabase(w, "C", records)) {
    store::OpenDatabaseFile(f_, path_);
  }
  ~Change() override { store::CloseDatabaseFile(f_); }
  void Run() override { store::ReplaceRecord(f_, at_, kTurns[turn_ ^= 1]); }

 private:
  std::int64_t at_;
  int turn_ = 0;
  std::string path_;
  store::TDatabaseHandle f_;
};

class Journalled {
 protected:
  Journalled(const std::string& path) : journal_(path + "-journal") {
    fd_ = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    Check(fd_ >= 0, "open");
    const std::string dir = std::filesystem::path(path).parent_path().string();
    dir_ = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    Check(dir_ >= 0, "open directory");
  }
  ~Journalled() {
    ::close(fd_);
    ::close(dir_);
  }
  // Header and `length` saved bytes from `at`, read once, written once,
  // waited for with their name.
  // Allocated per run and not cleared, as the store does.
  void WriteJournal(std::int64_t size, std::int64_t at, std::size_t length) {
    buf_.reset(new std::uint8_t[kHeader + length]);
    std::uint8_t* const buf = buf_.get();
    std::uint8_t* const data = buf + kHeader;
    Check(::pread(fd_, data, length, at) == static_cast<ssize_t>(length), "read");
    static const std::uint8_t magic[8] = {0xA7, 'H', 'o', 'r', 'K', 'o', 'r', 0x1A};
    std::memcpy(buf, magic, 8);
    Put(buf + 8, static_cast<std::uint64_t>(size));
    Put(buf + 16, static_cast<std::uint64_t>(size + 8));
    Put(buf + 24, static_cast<std::uint64_t>(at));
    Put(buf + 32, length);
    Put(buf + 40, XXH3_64bits(data, length));
    Put(buf + 48, XXH3_64bits(buf, 48));
    const int j = ::open(journal_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    Check(j >= 0, "create journal");
    Check(::pwrite(j, buf, kHeader + length, 0) == static_cast<ssize_t>(kHeader + length),
          "journal");
    Check(::fdatasync(j) == 0, "sync journal");
    ::close(j);
    Check(::fsync(dir_) == 0, "sync directory");
  }
  void Finish() {
    Check(::fdatasync(fd_) == 0, "sync");
    Check(::unlink(journal_.c_str()) == 0, "remove journal");
    Check(::fsync(dir_) == 0, "sync directory");
  }

  std::string journal_;
  int fd_ = -1;
  int dir_ = -1;
  std::unique_ptr<std::uint8_t[]> buf_;
};

class ChangeFloor : public Operation, Journalled {
 public:
  ChangeFloor(const Workspace& w, std::int64_t records)
      : Journalled(MakeDatabase(w, "CF", records)), size_(FileBytes(records)),
        at_(FileBytes(records / 2)) {}
  void Run() override {
    WriteJournal(size_, at_, store::RecordSize);
    const auto bytes = store::EncodeRecord(kTurns[turn_ ^= 1]);
    Check(::pwrite(fd_, bytes.data(), bytes.size(), at_) == store::RecordSize, "write");
    Finish();
  }

 private:
  std::int64_t size_, at_;
  int turn_ = 0;
};

// Record 0 put back; putting back cuts the 8 bytes at the end again.
class Restore0 : public Operation {
 public:
  Restore0(const Workspace& w, std::int64_t records)
      : records_(records), path_(MakeDatabase(w, "R", records)) {
    store::OpenDatabaseFile(f_, path_);
  }
  ~Restore0() override { store::CloseDatabaseFile(f_); }
  void Run() override { store::RestoreRecord(f_, 0, record_); }
  // Through the handle, which knows the file's size.
  void PutBack() override {
    f_.Seek(FileBytes(records_));
    f_.Truncate();
    Check(platform::IOResult() == 0, "cut");
  }

 private:
  std::int64_t records_;
  std::string path_;
  store::TDatabaseHandle f_;
  const std::vector<std::uint8_t> record_ = std::vector<std::uint8_t>(8, 0x5A);
};

class RestoreFloor0 : public Operation, Journalled {
 public:
  RestoreFloor0(const Workspace& w, std::int64_t records)
      : Journalled(MakeDatabase(w, "RF", records)), size_(FileBytes(records)) {}
  void Run() override {
    const std::int64_t at = store::SignatureSize;
    const auto tail = static_cast<std::size_t>(size_ - at);
    WriteJournal(size_, at, tail);
    // The record in front of the tail, in the journal's buffer: one write.
    std::uint8_t* const moved = buf_.get() + kHeader - store::RecordSize;
    std::memset(moved, 0x5A, store::RecordSize);
    Check(::pwrite(fd_, moved, tail + store::RecordSize, at) ==
              static_cast<ssize_t>(tail + store::RecordSize),
          "move");
    Finish();
  }
  void PutBack() override { Check(::ftruncate(fd_, size_) == 0, "cut"); }

 private:
  std::int64_t size_;
};

const Workspace& Dir(int place) {
  static Workspace tmpfs(Base(0)), disk(Base(1));
  return place == 0 ? tmpfs : disk;
}

template <class Op>
void Measure(benchmark::State& state) {
  const int place = static_cast<int>(state.range(1));
  Op op(Dir(place), state.range(0));
  for (auto _ : state) {
    op.Run();
    state.PauseTiming();
    op.PutBack();
    state.ResumeTiming();
  }
}

void Places(benchmark::internal::Benchmark* b) {
  b->ArgNames({"records", "place"});
  for (int place : {0, 1})
    for (std::int64_t n : {1000, 1000000}) b->Args({n, place});
  b->Unit(benchmark::kMillisecond);
}

void BM_ReplaceRecord(benchmark::State& s) { Measure<Change>(s); }
void BM_ReplaceFloor(benchmark::State& s) { Measure<ChangeFloor>(s); }
void BM_RestoreRecord0(benchmark::State& s) { Measure<Restore0>(s); }
void BM_RestoreFloor0(benchmark::State& s) { Measure<RestoreFloor0>(s); }

BENCHMARK(BM_ReplaceRecord)->Apply(Places);
BENCHMARK(BM_ReplaceFloor)->Apply(Places);
BENCHMARK(BM_RestoreRecord0)->Apply(Places);
BENCHMARK(BM_RestoreFloor0)->Apply(Places);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  MedianKeeper reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (const char* pair : {"Replace", "Restore"})
    for (const char* place : {"0", "1"})
      for (const char* n : {"1000", "1000000"}) {
        const std::string args = std::string("/records:") + n + "/place:" + place;
        const std::string op = pair == std::string("Replace") ? "BM_ReplaceRecord" : "BM_RestoreRecord0";
        const std::string floor = pair == std::string("Replace") ? "BM_ReplaceFloor" : "BM_RestoreFloor0";
        const auto a = reporter.medians.find(op + args), b = reporter.medians.find(floor + args);
        if (a == reporter.medians.end() || b == reporter.medians.end()) continue;
        std::printf("median ratio %s/%s on %s : floor %.2f\n", op.c_str() + 3, n,
                    *place == '0' ? "tmpfs" : "disk", a->second / b->second);
      }
  benchmark::Shutdown();
  return 0;
}
