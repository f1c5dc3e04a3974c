// Power cuts. A real deletion runs in a child process under a shim that
// records every create, write, truncate, sync, rename and unlink it makes in
// the database's directory. From that record the test builds every disk
// state a power cut can leave: what a completed sync made durable is there
// (a file's data and size by its fdatasync or fsync, the directory's names
// by a sync of the directory), and of everything else any part may have
// reached the disk or not, in any combination: a write whole, torn at its
// 512-byte sectors, or only the size it grew the file by (the new bytes
// then read as zeros, as on a file system that puts a size change on the
// disk apart from the data). One store open on each state must leave the
// database as it was or without the record, byte for byte, and nothing else
// in the directory. The same holds for a power cut while that open settles
// a state: it is recorded and explored the same way.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "OldFooterFiles.h"
#include "StoreFiles.h"
#include "support/PowerCuts.h"

namespace storetest {
namespace {

using namespace testsupport::powercut;

// A write may also reach the disk torn at its sectors; every combination of
// the pending steps while there are at most 4096.
const Exploring kExploring{Tearing::AtSectors, 4096};

struct Counts {
  long crashPoints = 0;
  long states = 0;  // distinct ones
  long bad = 0;
  bool zeroGrowthSeen = false;  // the database longer than before, its new bytes zero
};

struct CutCase {
  std::int64_t n;
  std::int64_t i;
};

void Print(const char* what, const CutCase& cc, std::size_t count, const char* of,
           const Counts& c) {
  std::printf("%s, %lld records, delete %lld: %zu %s, %ld crash points, %ld states, %ld not "
              "old or new%s\n",
              what, static_cast<long long>(cc.n), static_cast<long long>(cc.i), count, of,
              c.crashPoints, c.states, c.bad, c.zeroGrowthSeen ? ", zero-filled growth seen" : "");
}

class PowerCutTest : public StoreTest {
 protected:
  // Puts the files into a fresh directory `run`, runs the store program on
  // its database under the shim (a deletion of record i of n, or with n 0
  // just an open and a close) and returns what it did.
  std::vector<Event> Record(const Files& initial, std::int64_t i, std::int64_t n,
                            bool create = false) {
    if (create) return Record(initial, {"--create"});
    if (n == 0) return Record(initial, {});
    return Record(initial, {std::to_string(i), std::to_string(n)});
  }
  // The same with the store program's own arguments after the database.
  std::vector<Event> Record(const Files& initial, const std::vector<std::string>& args) {
    const std::string run = dir.File("run");
    std::filesystem::remove_all(run);
    std::filesystem::create_directory(run);
    for (const auto& [name, bytes] : initial) WriteBytes(run + "/" + name, bytes);
    const std::string db = run + "/ZEIT.TDB";
    const std::string log = dir.File("log");
    std::filesystem::remove(log);
    const pid_t pid = fork();
    if (pid == 0) {
      setenv("LD_PRELOAD", POWERCUT_SHIM, 1);
      setenv("POWERCUT_DIR", run.c_str(), 1);
      setenv("POWERCUT_LOG", log.c_str(), 1);
      std::vector<char*> argv{const_cast<char*>(POWERCUT_DELETE), const_cast<char*>(db.c_str())};
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(POWERCUT_DELETE, argv.data());
      _exit(127);
    }
    int status = 0;
    EXPECT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    auto events = ReadLog(log, run, DiskOf(initial));
    lastResult = ReadBytes(db);
    std::filesystem::remove_all(run);
    return events;
  }

  // Every state a power cut after `cut` steps can leave, each recovered once.
  Bytes lastResult;  // the database as the recorded run left it

  // Calls `visit` with every state a power cut of `ev` can leave and how it
  // came about.
  void Explore(const std::vector<Event>& ev, const Files& initial, Counts& c, const Visit& visit) {
    c.crashPoints += testsupport::powercut::Explore(ev, DiskOf(initial), kExploring, visit);
  }

  // Opens the state once with the store and checks the outcome: the old file
  // or the new one, or with `only`, once the operation had returned, that
  // one alone. False for a state seen before, which is not opened again.
  bool Check(const Files& state, const Bytes& before, const Bytes& after, Counts& c,
             std::set<std::size_t>& seen, const std::string& how, const Bytes* only = nullptr) {
    std::size_t h = only ? std::hash<std::string_view>()(std::string_view(
                               reinterpret_cast<const char*>(only->data()), only->size()))
                         : 0;
    for (const auto& [name, bytes] : state) {
      h = h * 31 + std::hash<std::string>()(name);
      h = h * 31 + std::hash<std::string_view>()(
                       std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    }
    if (!seen.insert(h).second) return false;
    ++c.states;
    auto db = state.find("ZEIT.TDB");
    if (db != state.end() && db->second.size() > before.size() &&
        std::all_of(db->second.begin() + static_cast<std::ptrdiff_t>(before.size()),
                    db->second.end(), [](std::uint8_t x) { return x == 0; }))
      c.zeroGrowthSeen = true;

    const std::string scratch = dir.File("state");
    std::filesystem::remove_all(scratch);
    std::filesystem::create_directory(scratch);
    for (const auto& [name, bytes] : state) WriteBytes(scratch + "/" + name, bytes);
    const std::string dbPath = scratch + "/ZEIT.TDB";
    const int code = CodeOf([&] {
      store::TDatabaseHandle f;
      store::OpenDatabaseFile(f, dbPath);
      store::CloseDatabaseFile(f);
    });
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(scratch))
      names.push_back(e.path().filename().string());
    const Bytes now = ReadBytes(dbPath);
    const bool good = code == 0 && names == std::vector<std::string>{"ZEIT.TDB"} &&
                      (only ? now == *only : now == before || now == after);
    if (!good && ++c.bad <= 3)
      ADD_FAILURE() << "power cut " << how << ": open gave " << code << ", " << names.size()
                    << " files, database of " << now.size() << " bytes (" << before.size()
                    << " before)" << (only ? ", after the operation returned" : "");
    return true;
  }

  // Explores every state a power cut of the recorded run `ev` can leave,
  // and of the settling of each state that needs it; adds the counts.
  std::size_t ExploreRun(const char* what, const CutCase& cc, const Bytes& before,
                         const Bytes& after, const Files& initial, const std::vector<Event>& ev,
                         Counts& c, Counts& settling, Counts& total, Counts& totalSettling) {
    std::set<std::size_t> seen, seenSettling;
    // The states whose open has something to settle.
    std::vector<Files> unsettled;
    Explore(ev, initial, c, [&](const Files& state, const Cut& how) {
      // Once the operation has returned, only the new file will do.
      if (Check(state, before, after, c, seen, Describe(ev, how),
                how.steps == ev.size() ? &after : nullptr) &&
          (state.size() > 1 || (state.at("ZEIT.TDB") != before && state.at("ZEIT.TDB") != after)))
        unsettled.push_back(state);
    });
    Print(what, cc, ev.size(), "steps", c);
    // A power cut while the open settles one of them.
    for (const Files& start : unsettled) {
      const std::vector<Event> sev = Record(start, 0, 0);
      EXPECT_TRUE(lastResult == before || lastResult == after);
      const Bytes settled = lastResult;
      Explore(sev, start, settling, [&](const Files& state, const Cut& how) {
        Check(state, before, after, settling, seenSettling,
              "while settling, " + Describe(sev, how),
              how.steps == sev.size() ? &settled : nullptr);
      });
    }
    Print("settling", cc, unsettled.size(), "states to settle", settling);
    for (Counts* t : {&total, &totalSettling}) {
      const Counts& from = t == &total ? c : settling;
      t->crashPoints += from.crashPoints;
      t->states += from.states;
      t->bad += from.bad;
    }
    return unsettled.size();
  }
};

TEST_F(PowerCutTest, EveryStateAPowerCutLeavesOpensAsOldOrNew) {
  std::vector<CutCase> cases;
  for (std::int64_t n : {3, 20000, 200000})
    for (std::int64_t i : {std::int64_t{0}, n / 2, n - 1}) cases.push_back({n, i});
  // The old end 6 bytes past a page boundary: a putting back grows the cut
  // file into a new page.
  cases.push_back({512, 0});
  cases.push_back({1024, 1022});
  Counts total, totalSettling;
  for (const CutCase& cc : cases) {
    SCOPED_TRACE(testing::Message() << cc.n << " records, delete " << cc.i);
    const Bytes before = DatabaseBytes(cc.n, 0);
    const Bytes after = WithoutRecord(before, cc.i, cc.n);
    const Files initial{{"ZEIT.TDB", before}};
    const std::vector<Event> ev = Record(initial, cc.i, cc.n);
    ASSERT_FALSE(ev.empty());
    EXPECT_TRUE(lastResult == after);
    Counts c, settling;
    const std::size_t unsettled =
        ExploreRun("deletion", cc, before, after, initial, ev, c, settling, total, totalSettling);
    EXPECT_EQ(c.bad, 0);
    EXPECT_EQ(settling.bad, 0);
    if (cc.i + 1 < cc.n) {
      EXPECT_GT(unsettled, 0u);
    }
  }
  std::printf("all deletions: %ld crash points, %ld states, %ld not old or new\n",
              total.crashPoints, total.states, total.bad);
  std::printf("all settlings: %ld crash points, %ld states, %ld not old or new\n",
              totalSettling.crashPoints, totalSettling.states, totalSettling.bad);
}

// The opens that settle a deletion footer an earlier version left: every
// state a power cut leaves opens as the old file or the new one, and once
// the open has returned, as the file it made.
TEST_F(PowerCutTest, EveryStateOfAnOldFooterSettlingOpensAsOldOrNew) {
  Counts total;
  for (const OldFooterFile& old : OldFooterFiles()) {
    SCOPED_TRACE(testing::Message() << old.n << " records, delete " << old.i);
    const Bytes before = DatabaseBytes(old.n, old.extra);
    const Bytes after = WithoutRecord(before, old.i, old.n);
    const Files initial{{"ZEIT.TDB", old.bytes}};
    const std::vector<Event> ev = Record(initial, 0, 0);
    const Bytes settled = lastResult;
    EXPECT_TRUE(settled == (old.forward ? after : before));
    Counts c;
    std::set<std::size_t> seen;
    Explore(ev, initial, c, [&](const Files& state, const Cut& how) {
      // Before the open has written anything, the footer is still there.
      if (state.at("ZEIT.TDB") == old.bytes && how.steps < ev.size()) return;
      Check(state, before, after, c, seen, Describe(ev, how),
            how.steps == ev.size() ? &settled : nullptr);
    });
    EXPECT_EQ(c.bad, 0);
    total.crashPoints += c.crashPoints;
    total.states += c.states;
    total.bad += c.bad;
  }
  std::printf("old footers: %ld crash points, %ld states, %ld not old or new\n",
              total.crashPoints, total.states, total.bad);
}

// "Datenbank erstellen": once the creation has returned, every state a power
// cut can leave holds the whole signature under the file's name.
TEST_F(PowerCutTest, ACreatedFileIsOnTheDiskWhenTheCreationReturns) {
  const std::vector<Event> ev = Record({}, 0, 0, true);
  ASSERT_FALSE(ev.empty());
  EXPECT_TRUE(lastResult == DatabaseBytes(0, 0));
  Counts c;
  long finalStates = 0;
  Explore(ev, {}, c, [&](const Files& state, const Cut& how) {
    ++c.states;
    if (how.steps != ev.size()) return;
    ++finalStates;
    auto db = state.find("ZEIT.TDB");
    const bool good = db != state.end() && db->second == DatabaseBytes(0, 0) && state.size() == 1;
    if (!good && ++c.bad <= 3)
      ADD_FAILURE() << "power cut after the creation returned, " << Describe(ev, how)
                    << ": " << (db == state.end() ? "no file" : std::to_string(db->second.size()) +
                                                                     " bytes");
  });
  std::printf("creation: %zu steps, %ld crash points, %ld states, %ld after it returned, %ld "
              "without the whole file\n",
              ev.size(), c.crashPoints, c.states, finalStates, c.bad);
  EXPECT_GT(finalStates, 0);
  EXPECT_EQ(c.bad, 0);
}

}  // namespace
std::string Hex(const Bytes& b) {
  std::string s;
  char two[3];
  for (auto x : b) {
    std::snprintf(two, sizeof two, "%02x", x);
    s += two;
  }
  return s;
}

// A record changed in place and a deleted record put back: the first, a
// middle and the last record of 3 and 20,000, and record 63, whose 8 bytes
// cross the first 512-byte sector boundary.
TEST_F(PowerCutTest, EveryStateAPowerCutLeavesOfACorrectionOpensAsOldOrNew) {
  std::vector<CutCase> cases;
  for (std::int64_t n : {3, 20000})
    for (std::int64_t i : {std::int64_t{0}, n / 2, n - 1}) cases.push_back({n, i});
  cases.push_back({20000, 63});
  ASSERT_TRUE(store::RecordPosition(63) < 512 && store::RecordPosition(63) + 8 > 512);
  const Bytes changed{200, 201, 202, 203, 204, 205, 206, 207};
  Counts total, totalSettling;
  for (const CutCase& cc : cases) {
    const Bytes full = DatabaseBytes(cc.n, 0);
    {
      SCOPED_TRACE(testing::Message() << cc.n << " records, change " << cc.i);
      Bytes after = full;
      std::copy(changed.begin(), changed.end(), after.begin() + 6 + 8 * cc.i);
      const Files initial{{"ZEIT.TDB", full}};
      const std::vector<Event> ev = Record(initial, {"change", std::to_string(cc.i), Hex(changed)});
      ASSERT_FALSE(ev.empty());
      EXPECT_TRUE(lastResult == after);
      Counts c, settling;
      EXPECT_GT(ExploreRun("change", cc, full, after, initial, ev, c, settling, total,
                           totalSettling),
                0u);
      EXPECT_EQ(c.bad, 0);
      EXPECT_EQ(settling.bad, 0);
    }
    {
      SCOPED_TRACE(testing::Message() << cc.n << " records, bring back " << cc.i);
      const Bytes before = WithoutRecord(full, cc.i, cc.n);
      const Bytes record(full.begin() + 6 + 8 * cc.i, full.begin() + 14 + 8 * cc.i);
      const Files initial{{"ZEIT.TDB", before}};
      const std::vector<Event> ev = Record(initial, {"restore", std::to_string(cc.i), Hex(record)});
      ASSERT_FALSE(ev.empty());
      EXPECT_TRUE(lastResult == full);
      Counts c, settling;
      EXPECT_GT(ExploreRun("bringing back", cc, before, full, initial, ev, c, settling, total,
                           totalSettling),
                0u);
      EXPECT_EQ(c.bad, 0);
      EXPECT_EQ(settling.bad, 0);
    }
  }
  std::printf("all corrections: %ld crash points, %ld states, %ld not old or new\n",
              total.crashPoints, total.states, total.bad);
  std::printf("all settlings: %ld crash points, %ld states, %ld not old or new\n",
              totalSettling.crashPoints, totalSettling.states, totalSettling.bad);
}

}  // namespace storetest
