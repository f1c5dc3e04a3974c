// What keeping a running session on the disk costs: the write of its record
// once a counted minute (temporary file, sync, rename, sync of the
// directory), against the same write without the two syncs and against the
// save of a stop; and the look for cut-off sessions at every start.
//
//   session_bench --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true
//                 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "session/RunningSession.h"
#include "store/Store.h"

namespace {

namespace fs = std::filesystem;

class Workspace {
 public:
  Workspace() {
    std::string tmpl = (fs::temp_directory_path() / "horalind-bench-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    dir_ = tmpl;
  }
  ~Workspace() {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

 private:
  fs::path dir_;
};

session::TRunningSession Sample(int minute) {
  session::TRunningSession s;
  s.DatabaseFileName = "/home/anna/Projekte/ZEIT.TDB";
  s.UserNumber = 42;
  s.Start = {9, 5, 22, 12, 2026};
  s.LastSample = {10 + minute / 60 % 10, minute % 60, 22, 12, 2026};
  return s;
}

void BM_RecordWrite(benchmark::State& state) {
  Workspace w;
  session::TRunningSessionFile file(w.Path("horalind"));
  int minute = 0;
  for (auto _ : state) {
    if (!file.Write(Sample(++minute))) state.SkipWithError(file.Error().c_str());
  }
}
BENCHMARK(BM_RecordWrite)->Unit(benchmark::kMicrosecond);

// The same text through the same rename, without waiting for the disk.
void BM_RecordWriteNoSync(benchmark::State& state) {
  Workspace w;
  const std::string temp = w.Path("r.tmp"), path = w.Path("r.session");
  int minute = 0;
  for (auto _ : state) {
    const std::string text = session::FormatRunningSession(Sample(++minute));
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0 || ::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()) ||
        ::close(fd) != 0 || ::rename(temp.c_str(), path.c_str()) != 0)
      state.SkipWithError("plain write failed");
  }
}
BENCHMARK(BM_RecordWriteNoSync)->Unit(benchmark::kMicrosecond);

// The stop's save of one record, for scale.
void BM_StopAppend(benchmark::State& state) {
  Workspace w;
  const std::string db = w.Path("ZEIT.TDB");
  store::CreateDatabaseFile(db);
  for (auto _ : state) store::AppendRecord(db, session::SessionRecordOf(Sample(1)));
}
BENCHMARK(BM_StopAppend)->Unit(benchmark::kMicrosecond);

// The stop's save of a session whose record is on the disk: the record's
// removal after the append, as the stop made it before the save was noted,
// and the save as it is now, noted in the record before the append.
void BM_StopSaveThenRemove(benchmark::State& state) {
  Workspace w;
  const std::string db = w.Path("ZEIT.TDB");
  store::CreateDatabaseFile(db);
  for (auto _ : state) {
    state.PauseTiming();
    session::TRunningSessionFile file(w.Path("horalind"));
    if (!file.Write(Sample(1))) state.SkipWithError(file.Error().c_str());
    state.ResumeTiming();
    store::AppendRecord(db, session::SessionRecordOf(Sample(1)));
    file.Remove();
  }
}
BENCHMARK(BM_StopSaveThenRemove)->Unit(benchmark::kMicrosecond);

void BM_StopSaveNoted(benchmark::State& state) {
  Workspace w;
  session::TRunningSession s = Sample(1);
  s.DatabaseFileName = w.Path("ZEIT.TDB");
  store::CreateDatabaseFile(s.DatabaseFileName);
  for (auto _ : state) {
    state.PauseTiming();
    session::TRunningSessionFile file(w.Path("horalind"));
    if (!file.Write(s)) state.SkipWithError(file.Error().c_str());
    state.ResumeTiming();
    if (!session::SaveRunningSession(file, s, session::SessionRecordOf(s)))
      state.SkipWithError("the save was not noted");
  }
}
BENCHMARK(BM_StopSaveNoted)->Unit(benchmark::kMicrosecond);

// At every start: no state directory yet (the usual case), and one with two
// cut-off sessions that are found, read and left as they are.
void BM_FindAtStartNone(benchmark::State& state) {
  Workspace w;
  const std::string dir = w.Path("horalind");
  for (auto _ : state) benchmark::DoNotOptimize(session::FindEndedSessions(dir));
}
BENCHMARK(BM_FindAtStartNone)->Unit(benchmark::kMicrosecond);

void BM_FindAtStartTwo(benchmark::State& state) {
  Workspace w;
  const std::string dir = w.Path("horalind");
  for (int i = 0; i < 2; ++i) {
    session::TRunningSessionFile left(dir);
    if (!left.Write(Sample(i))) state.SkipWithError(left.Error().c_str());
  }
  for (auto _ : state) {
    auto found = session::FindEndedSessions(dir);
    if (found.size() != 2) state.SkipWithError("the two records were not found");
  }
}
BENCHMARK(BM_FindAtStartTwo)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
