// horalind-report while other processes change the file it reads: a
// deletion through the store, and sessions saved through it. What the report
// prints with exit status 0 is the file as it was before the change or after
// it; otherwise it says in German that the file changed and exits with 2.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <sstream>
#include <string>
#include <vector>

#include "ReportRun.h"
#include "platform/InOut.h"
#include "store/Store.h"
#include "support/DatabaseFiles.h"
#include "support/Files.h"

namespace {

using testsupport::Bytes;
using testsupport::RunReport;
using testsupport::TempDir;
using testsupport::WriteBytes;

constexpr std::int64_t kRecords = 200000;

// Record k tells its number by user and date, so a record that is missing,
// doubled or out of place shows in the list.
store::TTimeRecord Tagged(std::int64_t k) {
  auto b = [](std::int64_t v) { return static_cast<std::uint8_t>(v); };
  return {b(k % 256), 8, 0, 9, 30, b(1 + k / 256 % 28), b(1 + k / 7168 % 12), b(k / 86016)};
}

Bytes Original() {
  std::vector<store::TTimeRecord> records;
  for (std::int64_t k = 0; k < kRecords; ++k) records.push_back(Tagged(k));
  return testsupport::DatabaseBytes(records);
}

void SleepUs(long us) {
  const timespec t{us / 1000000, (us % 1000000) * 1000};
  nanosleep(&t, nullptr);
}

// A process that waits for the go and then runs step, started before the
// report so that its own start-up does not decide the timing.
class Changer {
 public:
  template <class Step>
  explicit Changer(Step step) {
    if (pipe(go_) != 0) throw std::runtime_error("pipe");
    pid_ = fork();
    if (pid_ == 0) {
      close(go_[1]);
      char c;
      if (read(go_[0], &c, 1) != 1) _exit(3);
      try {
        step();
      } catch (...) {
        _exit(2);
      }
      _exit(0);
    }
    close(go_[0]);
  }
  void Go() {
    const char c = 'g';
    (void)!write(go_[1], &c, 1);
    close(go_[1]);
  }
  // True when the step ran to its end.
  bool Wait() {
    int status = 0;
    return waitpid(pid_, &status, 0) == pid_ && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }

 private:
  int go_[2] = {-1, -1};
  pid_t pid_ = -1;
};


bool SaidChanged(const testsupport::TReportRun& run) {
  return run.status == 2 &&
         (run.err.find("die Datei wurde von einem anderen Programm geändert, während sie gelesen wurde") !=
              std::string::npos ||
          run.err.find("eine Löschung ist im Gang") != std::string::npos);
}

class ConcurrentChangeTest : public ::testing::Test {
 protected:
  TempDir dir;
  const std::string path = dir.File("team.TDB");
  const Bytes original = Original();
};

// The record browser deletes a record while the report lists the file.
TEST_F(ConcurrentChangeTest, ReportDuringADeletion) {
  constexpr std::int64_t kDeleted = 1000;  // the tail behind it is long
  WriteBytes(path, original);
  const std::string before = RunReport(dir, {"list", "team.TDB"}).out;
  {
    store::TDatabaseHandle f;
    store::OpenDatabaseFile(f, path);
    store::DeleteRecord(f, kDeleted, store::CountRecords(f));
    store::CloseDatabaseFile(f);
  }
  const std::string after = RunReport(dir, {"list", "team.TDB"}).out;
  ASSERT_NE(before, after);

  int oldSeen = 0, newSeen = 0, refused = 0;
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    WriteBytes(path, original);
    // The deletion starts at a different moment of the reading each round.
    const long delayUs = (round % 20) * 3000;
    Changer deleter([&] {
      SleepUs(delayUs);
      store::TDatabaseHandle f;
      store::OpenDatabaseFile(f, path);
      store::DeleteRecord(f, kDeleted, store::CountRecords(f));
      store::CloseDatabaseFile(f);
    });
    deleter.Go();
    const auto run = RunReport(dir, {"list", "team.TDB"});
    ASSERT_TRUE(deleter.Wait());
    if (run.status == 0 && run.out == before) {
      ++oldSeen;
    } else if (run.status == 0 && run.out == after) {
      ++newSeen;
    } else {
      ASSERT_TRUE(SaidChanged(run)) << "status " << run.status << ", " << run.out.size()
                                    << " bytes out, stderr: " << run.err;
      ++refused;
    }
  }
  RecordProperty("old", oldSeen);
  RecordProperty("new", newSeen);
  RecordProperty("refused", refused);
}

// Several programs save sessions while the report lists the file: what it
// prints with status 0 is the file at one moment, the old records and whole
// saved ones behind them.
TEST_F(ConcurrentChangeTest, ReportDuringSaves) {
  constexpr int kSavers = 4;
  constexpr int kSaves = 150;
  WriteBytes(path, original);
  const std::string before = RunReport(dir, {"list", "team.TDB"}).out;
  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    WriteBytes(path, original);
    std::vector<std::unique_ptr<Changer>> savers;
    for (int w = 0; w < kSavers; ++w)
      savers.push_back(std::make_unique<Changer>([&, w] {
        SleepUs(round * 2000);
        for (int k = 0; k < kSaves; ++k) {
          const auto b = [](int v) { return static_cast<std::uint8_t>(v); };
          // A save that meets another one's lock is tried again, as its user would.
          for (;;) {
            try {
              store::AppendRecord(path, {b(250 + w), 10, 0, 11, 0, b(1 + k % 28), b(1 + k / 28), 30});
              break;
            } catch (const platform::EInOutError& e) {
              if (e.ErrorCode != platform::ioSharingViolation) throw;
              SleepUs(200);
            }
          }
        }
      }));
    for (auto& s : savers) s->Go();
    const auto run = RunReport(dir, {"list", "team.TDB"});
    for (auto& s : savers) ASSERT_TRUE(s->Wait());
    if (run.status == 0) {
      EXPECT_EQ(run.err, "");
      // The records there were before, whole and in their places, then
      // whole saved sessions numbered on.
      ASSERT_GE(run.out.size(), before.size());
      ASSERT_EQ(run.out.compare(0, before.size(), before), 0) << "the old records are not all there";
      std::istringstream rest(run.out.substr(before.size()));
      std::int64_t number = kRecords;
      for (std::string line; std::getline(rest, line); ++number) {
        const std::vector<std::string> cells = testsupport::LineCells(line);
        ASSERT_EQ(cells.size(), 6u) << line;
        EXPECT_EQ(cells[0], std::to_string(number)) << line;
        EXPECT_TRUE(cells[1] >= "250" && cells[1] <= "253") << line;
        EXPECT_EQ(cells[2].substr(5), ".2030") << line;
        EXPECT_EQ(cells[3] + " " + cells[4] + " " + cells[5], "10:00 11:00 01:00") << line;
      }
    } else {
      EXPECT_TRUE(SaidChanged(run)) << "status " << run.status << ", stderr: " << run.err;
    }
  }
}

}  // namespace
