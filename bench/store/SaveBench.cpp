// One save (AppendRecord) where the database may lie: tmpfs, the local disk
// and, when HORALIND_MOUNT1 names one, a GlusterFS mount. Each place twice:
// the save as it is (it waits for the disk with fdatasync before it returns)
// and the same steps without that wait, as every save ran before.
//
//   save_bench --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true
//              --benchmark_report_aggregates_only=true
//   tests/shared/gluster.sh build/bench/store/save_bench ...   (with a volume)
//
// Beside them, what a save on a network folder adds (Checks/...: the look at
// the mount table and the two fresh reads), and one fresh read with and
// without O_DIRECT (FreshOpen/...). The ratios of the medians are printed at
// the end.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/ByteFile.h"
#include "MedianKeeper.h"
#include "platform/InOut.h"
#include "platform/Mounts.h"
#include "store/Folder.h"
#include "store/Store.h"

namespace {

constexpr int kRecords = 1000;
const store::TTimeRecord kRecord{1, 8, 0, 17, 30, 21, 12, 26};

std::string MakeFile(const std::string& dir, const std::string& name) {
  const std::string path = dir + "/" + name;
  std::vector<std::uint8_t> bytes(std::begin(store::Signature), std::end(store::Signature));
  for (int k = 0; k < kRecords * store::RecordSize; ++k) bytes.push_back(static_cast<std::uint8_t>(k));
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f) != 0)
    throw std::runtime_error("cannot write " + path);
  return path;
}

// The steps of the save without its wait for the disk: the open, the look
// for a broken-off deletion at the end (a 40-byte read), the size, the
// seek, the eight bytes and the close.
void UnsyncedSave(const std::string& path) {
  platform::TByteFile f;
  f.Assign(path);
  f.RegularFilesOnly();
  f.Reset();
  if (const int code = platform::IOResult()) throw platform::EInOutError(code);
  const std::int64_t size = f.FileSize();
  std::uint8_t tail[store::DeletionFooterSize];
  std::size_t got = 0;
  f.Seek(size - static_cast<std::int64_t>(sizeof tail));
  f.BlockRead(tail, sizeof tail, got);
  f.Seek(0);
  f.Seek(f.FileSize());
  for (auto b : {kRecord.User, kRecord.BeginHour, kRecord.BeginMinute, kRecord.EndHour,
                 kRecord.EndMinute, kRecord.Day, kRecord.Month, kRecord.Year})
    f.WriteByte(b);
  f.Close();
  if (const int code = platform::IOResult()) throw platform::EInOutError(code);
}

// A FUSE mount lets go of a closed file's lock a moment after the close
// returns; the next save waits for that outside the timing.
void WaitUntilFree(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) throw std::runtime_error("open " + path);
  for (;;) {
    struct flock lk {};
    lk.l_type = F_WRLCK;
    if (::fcntl(fd, F_OFD_GETLK, &lk) != 0 || lk.l_type == F_UNLCK) break;
    ::usleep(200);
  }
  ::close(fd);
}

void Save(benchmark::State& state, const std::string& path, bool synced) {
  const auto size = static_cast<off_t>(store::SignatureSize + store::RecordSize * kRecords);
  long busy = 0;
  for (auto _ : state) {
    for (;;) {
      try {
        if (synced) store::AppendRecord(path, kRecord);
        else UnsyncedSave(path);
        break;
      } catch (const platform::EInOutError& e) {
        // The lock of the last save had not yet been let go (see above).
        if (e.ErrorCode != platform::ioSharingViolation || ++busy > 1000) throw;
        state.PauseTiming();
        ::usleep(1000);
        state.ResumeTiming();
      }
    }
    state.PauseTiming();
    if (::truncate(path.c_str(), size) != 0) throw std::runtime_error("truncate");
    WaitUntilFree(path);
    state.ResumeTiming();
  }
  state.counters["busy"] = static_cast<double>(busy);
}

// What a save on a network folder adds to the steps above: the look at the
// mount table (for any folder that is not local), and the fresh reads of
// the size before and of the record after the write.
void Checks(benchmark::State& state, const std::string& path) {
  const auto size = static_cast<std::int64_t>(store::SignatureSize + store::RecordSize * kRecords);
  const auto bytes = store::EncodeRecord(kRecord);
  std::vector<unsigned char> out;
  long long fresh = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(store::RefuseUnsafeFolder(path));
    if (!platform::FreshRead(path, size, 1, out, fresh)) throw std::runtime_error("fresh read");
    if (!platform::FreshRead(path, size - 8, 9, out, fresh)) throw std::runtime_error("fresh read");
    benchmark::DoNotOptimize(bytes);
  }
}

// One read of 8 bytes through a descriptor opened for it, with and without
// O_DIRECT (where the file system takes it).
void FreshOpen(benchmark::State& state, const std::string& path, bool direct) {
  alignas(4096) static unsigned char buf[4096];
  for (auto _ : state) {
    const int fd = ::open(path.c_str(), O_RDONLY | (direct ? O_DIRECT : 0));
    if (fd < 0) {
      state.SkipWithError("no O_DIRECT here");
      return;
    }
    struct stat st {};
    ::fstat(fd, &st);
    const ssize_t n = ::pread(fd, buf, sizeof buf, 4096);
    ::close(fd);
    if (n < 0) {
      state.SkipWithError("the read failed");
      return;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  std::vector<std::pair<std::string, std::string>> places = {{"tmpfs", "/dev/shm"},
                                                             {"disk", "/var/tmp"}};
  if (const char* m = std::getenv("HORALIND_MOUNT1"); m && *m) places.push_back({"gluster", m});
  std::vector<std::string> dirs;
  for (const auto& [name, where] : places) {
    std::string tmpl = where + "/horalind-save-bench-XXXXXX";
    if (!::mkdtemp(tmpl.data())) {
      std::fprintf(stderr, "cannot make a directory in %s\n", where.c_str());
      return 1;
    }
    dirs.push_back(tmpl);
    for (bool synced : {false, true}) {
      const std::string path = MakeFile(tmpl, synced ? "S.TDB" : "U.TDB");
      benchmark::RegisterBenchmark(("Save/" + name + (synced ? "/synced" : "/unsynced")).c_str(),
                                   [path, synced](benchmark::State& s) { Save(s, path, synced); })
          ->Unit(benchmark::kMicrosecond);
    }
    const std::string checked = MakeFile(tmpl, "C.TDB");
    benchmark::RegisterBenchmark(("Checks/" + name).c_str(),
                                 [checked](benchmark::State& s) { Checks(s, checked); })
        ->Unit(benchmark::kMicrosecond);
    for (bool direct : {false, true})
      benchmark::RegisterBenchmark(("FreshOpen/" + name + (direct ? "/direct" : "/plain")).c_str(),
                                   [checked, direct](benchmark::State& s) { FreshOpen(s, checked, direct); })
          ->Unit(benchmark::kMicrosecond);
  }
  MedianKeeper reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto median = [&](const std::string& n) {
    auto it = reporter.medians.find(n);
    return it == reporter.medians.end() ? -1.0 : it->second;
  };
  for (const auto& [name, where] : places) {
    const double u = median("Save/" + name + "/unsynced"), s = median("Save/" + name + "/synced");
    if (u > 0 && s > 0)
      std::printf("median ratio %s synced/unsynced: %.2f (%.1f us against %.1f us)\n", name.c_str(),
                  s / u, s, u);
  }
  for (const char* kind : {"synced", "unsynced"}) {
    const double g = median(std::string("Save/gluster/") + kind), d = median(std::string("Save/disk/") + kind);
    if (g > 0 && d > 0)
      std::printf("median ratio gluster/disk %s: %.2f (%.1f us against %.1f us)\n", kind, g / d, g, d);
  }
  for (const auto& [name, where] : places) {
    const double c = median("Checks/" + name), s = median("Save/" + name + "/synced");
    if (c > 0 && s > 0)
      std::printf("median ratio %s checks/synced save: %.2f (%.1f us against %.1f us)\n",
                  name.c_str(), c / s, c, s);
  }
  for (const auto& d : dirs) std::filesystem::remove_all(d);
  benchmark::Shutdown();
  return 0;
}
