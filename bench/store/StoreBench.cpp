// Timings of the store on database files of growing size, with a plain move
// of the same bytes in 64 KiB calls as the yardstick for DeleteRecord.
//
//   store_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
//
// Every benchmark reports peak_rss_kb (the process's peak resident size so
// far) and rss_growth_kb (how much its own run raised that peak).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "platform/InOut.h"
#include "store/Store.h"

namespace {

constexpr std::size_t kPlainChunk = 64 * 1024;

long PeakRssKb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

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
  std::string File(std::int64_t records) const {
    std::string name = "B";
    name += std::to_string(records);
    name += ".TDB";
    return (dir_ / name).string();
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
std::string MakeDatabase(std::int64_t records) {
  const std::string path = Dir().File(records);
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

void ReportMemory(benchmark::State& state, long peakBefore) {
  const long peak = PeakRssKb();
  state.counters["peak_rss_kb"] = static_cast<double>(peak);
  state.counters["rss_growth_kb"] = static_cast<double>(peak - peakBefore);
}

void BM_AppendRecord(benchmark::State& state) {
  const std::int64_t records = state.range(0);
  const std::string path = MakeDatabase(records);
  const long peakBefore = PeakRssKb();
  const store::TTimeRecord rec{1, 8, 0, 17, 30, 21, 12, 26};
  for (auto _ : state) {
    store::AppendRecord(path, rec);
    state.PauseTiming();
    if (::truncate(path.c_str(), FileBytes(records)) != 0) state.SkipWithError("truncate failed");
    state.ResumeTiming();
  }
  ReportMemory(state, peakBefore);
  std::filesystem::remove(path);
}
BENCHMARK(BM_AppendRecord)->RangeMultiplier(10)->Range(1000, 1000000)->Unit(benchmark::kMicrosecond);

void BM_ReadAllRecords(benchmark::State& state) {
  const std::int64_t records = state.range(0);
  const std::string path = MakeDatabase(records);
  const long peakBefore = PeakRssKb();
  for (auto _ : state) {
    store::TDatabaseHandle f;
    store::OpenDatabaseFile(f, path);
    const std::int32_t n = store::CountRecords(f);
    store::TTimeRecord r;
    for (std::int32_t i = 0; i < n; ++i) {
      store::SeekRecord(f, i);
      store::ReadRecord(f, r);
    }
    benchmark::DoNotOptimize(r);
    store::CloseDatabaseFile(f);
  }
  state.SetItemsProcessed(state.iterations() * records);
  ReportMemory(state, peakBefore);
  std::filesystem::remove(path);
}
BENCHMARK(BM_ReadAllRecords)->Arg(100000)->Unit(benchmark::kMillisecond);

// Each run deletes record 0; the pause puts 8 bytes back at the end, so every
// run moves the same tail.
void BM_DeleteRecord0(benchmark::State& state) {
  const std::int64_t records = state.range(0);
  const std::string path = MakeDatabase(records);
  const long peakBefore = PeakRssKb();
  store::TDatabaseHandle f;
  store::OpenDatabaseFile(f, path);
  for (auto _ : state) {
    store::DeleteRecord(f, 0, records);
    state.PauseTiming();
    f.Seek(FileBytes(records - 1));
    for (int j = 0; j < store::RecordSize; ++j) f.WriteByte(0x5A);
    f.Seek(0);
    if (platform::IOResult() != 0) state.SkipWithError("refill failed");
    state.ResumeTiming();
  }
  store::CloseDatabaseFile(f);
  state.SetBytesProcessed(state.iterations() * (records - 1) * store::RecordSize);
  ReportMemory(state, peakBefore);
  std::filesystem::remove(path);
}
BENCHMARK(BM_DeleteRecord0)->Arg(1000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// The same move of the tail 8 bytes down, in 64 KiB reads and writes.
void BM_PlainMove(benchmark::State& state) {
  const std::int64_t records = state.range(0);
  const std::string path = MakeDatabase(records);
  const long peakBefore = PeakRssKb();
  const int fd = ::open(path.c_str(), O_RDWR);
  static std::array<std::uint8_t, kPlainChunk> chunk;
  const std::int64_t size = FileBytes(records);
  for (auto _ : state) {
    for (off_t src = store::SignatureSize + store::RecordSize; src < size;) {
      const ssize_t got = ::pread(fd, chunk.data(), chunk.size(), src);
      if (got <= 0 || ::pwrite(fd, chunk.data(), static_cast<std::size_t>(got), src - store::RecordSize) != got) {
        state.SkipWithError("move failed");
        break;
      }
      src += got;
    }
    if (::ftruncate(fd, size - store::RecordSize) != 0) state.SkipWithError("truncate failed");
    state.PauseTiming();
    const std::uint8_t refill[store::RecordSize] = {0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A};
    if (::pwrite(fd, refill, sizeof refill, size - store::RecordSize) != store::RecordSize)
      state.SkipWithError("refill failed");
    state.ResumeTiming();
  }
  ::close(fd);
  state.SetBytesProcessed(state.iterations() * (records - 1) * store::RecordSize);
  ReportMemory(state, peakBefore);
  std::filesystem::remove(path);
}
BENCHMARK(BM_PlainMove)->Arg(1000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
