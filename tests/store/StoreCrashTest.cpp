// Crashes: a child process runs a store operation and is killed with SIGKILL
// at one point after another: at the start of each file step and right
// before each system call that changes the file. Wherever it died, the next
// store operation finds the old file or the new one, byte for byte; so does
// the one after a crash of that settling itself.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <set>

#include "StoreFiles.h"
#include "platform/Faults.h"

namespace storetest {
namespace {

enum class Ending { Killed, Finished };

// Runs op in a child that dies at kill point `point` (1 = the op's first):
// the start of a file step or a system call that changes the file.
Ending RunKilledAt(long point, const std::function<void()>& op) {
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    platform::faults::Clear();
    platform::faults::KillAtPoint(point);
    try {
      op();
    } catch (...) {
      _exit(2);
    }
    _exit(0);
  }
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) throw std::runtime_error("waitpid failed");
  if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) return Ending::Killed;
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return Ending::Finished;
  ADD_FAILURE() << "the child failed without being killed, status " << status;
  return Ending::Finished;
}

const store::TTimeRecord kAppended{9, 10, 11, 12, 13, 14, 15, 16};

Bytes WithAppended(Bytes b) {
  for (auto x : RecordBytes(kAppended)) b.push_back(x);
  return b;
}

// The operations that settle a file before their own work, and what each
// makes of the file it settles.
struct NextOperation {
  const char* name;
  std::function<void(const std::string&)> run;
  std::function<Bytes(const Bytes&)> result;
};

const NextOperation kNext[] = {
    {"browser's open",
     [](const std::string& p) {
       store::TDatabaseHandle f;
       store::OpenDatabaseFile(f, p);
       store::CloseDatabaseFile(f);
     },
     [](const Bytes& b) { return b; }},
    {"append", [](const std::string& p) { store::AppendRecord(p, kAppended); }, WithAppended},
    {"create's probe",
     [](const std::string& p) { EXPECT_EQ(store::CreateDatabaseFile(p), 1); },
     [](const Bytes& b) { return b; }},
};

class StoreCrashTest : public StoreTest {
 protected:
  // Kills `op` at each point in turn, from `before`. After each kill the
  // file must be `before` or `after` already, or become one of them through
  // the next operation (the three take turns). Returns the files the kills
  // left that were neither, the ones that needed settling.
  std::set<Bytes> Sweep(const Bytes& before, const Bytes& after, const std::function<void()>& op) {
    std::set<Bytes> unsettled;
    for (long point = 1;; ++point) {
      SCOPED_TRACE(testing::Message() << "killed at point " << point);
      WriteBytes(path, before);
      if (RunKilledAt(point, op) == Ending::Finished) {
        EXPECT_TRUE(ReadBytes(path) == after);
        EXPECT_GT(point, 1);
        break;
      }
      const Bytes left = ReadBytes(path);
      if (left != before && left != after) unsettled.insert(left);
      const NextOperation& next = kNext[point % std::size(kNext)];
      SCOPED_TRACE(next.name);
      EXPECT_EQ(CodeOf([&] { next.run(path); }), 0);
      const Bytes now = ReadBytes(path);
      EXPECT_TRUE(now == next.result(before) || now == next.result(after))
          << "size " << now.size() << " of " << before.size() << " before";
      if (HasFailure()) break;
      if (point >= 2000) {
        ADD_FAILURE() << "the operation never gets through";
        break;
      }
    }
    return unsettled;
  }

  // Opens the crashed file in a child, which dies at each point of the
  // settling in turn; the next open then finishes it.
  void SweepSettling(const Bytes& crashed, const Bytes& before, const Bytes& after) {
    auto open = [this] {
      store::TDatabaseHandle f;
      store::OpenDatabaseFile(f, path);
      store::CloseDatabaseFile(f);
    };
    for (long point = 1;; ++point) {
      SCOPED_TRACE(testing::Message() << "settling killed at point " << point);
      WriteBytes(path, crashed);
      const Ending e = RunKilledAt(point, open);
      EXPECT_EQ(CodeOf(open), 0);
      const Bytes now = ReadBytes(path);
      EXPECT_TRUE(now == before || now == after) << "size " << now.size();
      if (e == Ending::Finished || HasFailure() || point >= 2000) break;
    }
  }
};

struct CrashCase {
  std::int64_t n;
  int extra;  // bytes of an incomplete record at the end
  std::int64_t i;
};

std::ostream& operator<<(std::ostream& os, const CrashCase& c) {
  return os << c.n << " records +" << c.extra << ", delete " << c.i;
}

// A short file, and tails of one piece and of three (the last shorter than a
// record); the last case cuts at the last record.
const CrashCase kDeletes[] = {{5, 3, 0}, {5, 0, 2}, {300, 0, 17}, {25003, 5, 1}, {4, 0, 3}};

void DeleteInChild(const std::string& path, const CrashCase& c) {
  store::TDatabaseHandle f;
  store::OpenDatabaseFile(f, path);
  store::DeleteRecord(f, c.i, c.n);
  store::CloseDatabaseFile(f);
}

TEST_F(StoreCrashTest, DeletionKilledAtAnyStepLeavesOldOrNewForTheNextOperation) {
  for (const auto& c : kDeletes) {
    SCOPED_TRACE(testing::Message() << c);
    const Bytes before = DatabaseBytes(c.n, c.extra);
    const Bytes after = WithoutRecord(before, c.i, c.n);
    const std::set<Bytes> unsettled = Sweep(before, after, [&] { DeleteInChild(path, c); });
    // Moving records leaves files that only the next operation settles.
    if (c.i + 1 < c.n) {
      EXPECT_FALSE(unsettled.empty());
    }
  }
}

TEST_F(StoreCrashTest, AppendKilledAtAnyStepLeavesOldOrNew) {
  for (int extra : {0, 3}) {
    SCOPED_TRACE(extra);
    const Bytes before = DatabaseBytes(4, extra);
    const std::set<Bytes> unsettled =
        Sweep(before, WithAppended(before), [&] { store::AppendRecord(path, kAppended); });
    EXPECT_TRUE(unsettled.empty());
  }
}

TEST_F(StoreCrashTest, SettlingKilledAtAnyStepIsFinishedByTheNextOperation) {
  for (const auto& c : {kDeletes[0], kDeletes[3]}) {
    SCOPED_TRACE(testing::Message() << c);
    const Bytes before = DatabaseBytes(c.n, c.extra);
    const Bytes after = WithoutRecord(before, c.i, c.n);
    // Every file a killed deletion left for the next operation to settle.
    std::set<Bytes> crashed;
    for (long point = 1;; ++point) {
      WriteBytes(path, before);
      if (RunKilledAt(point, [&] { DeleteInChild(path, c); }) == Ending::Finished) break;
      const Bytes left = ReadBytes(path);
      if (left != before && left != after) crashed.insert(left);
    }
    ASSERT_FALSE(crashed.empty());
    for (const Bytes& file : crashed) {
      SCOPED_TRACE(testing::Message() << "crashed file of " << file.size() << " bytes");
      SweepSettling(file, before, after);
      if (HasFailure()) return;
    }
  }
}

// Files as older runs left them, and files whose end only resembles what a
// crash leaves, are served as they are.
TEST_F(StoreCrashTest, FilesWithoutACrashedDeletionAreServedAsTheyAre) {
  const Bytes before = DatabaseBytes(5, 0);
  Bytes crashed;
  for (long point = 1; crashed.empty(); ++point) {
    WriteBytes(path, before);
    ASSERT_EQ(RunKilledAt(point, [&] { DeleteInChild(path, {5, 0, 0}); }), Ending::Killed);
    const Bytes left = ReadBytes(path);
    if (left.size() > before.size()) crashed = left;
  }
  const Bytes footer(crashed.end() - 40, crashed.end());
  Bytes foreignFooter = DatabaseBytes(9, 1);
  foreignFooter.insert(foreignFooter.end(), footer.begin(), footer.end());
  Bytes brokenFooter = crashed;
  brokenFooter.back() ^= 0x01;
  for (const Bytes& file : {before, DatabaseBytes(2000, 3), foreignFooter, brokenFooter}) {
    SCOPED_TRACE(testing::Message() << file.size() << " bytes");
    for (const NextOperation& next : kNext) {
      SCOPED_TRACE(next.name);
      WriteBytes(path, file);
      EXPECT_EQ(CodeOf([&] { next.run(path); }), 0);
      EXPECT_TRUE(ReadBytes(path) == next.result(file));
    }
  }
}

}  // namespace
}  // namespace storetest
