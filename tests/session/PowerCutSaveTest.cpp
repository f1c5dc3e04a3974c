// Power cuts during a session's save, the stop's and the next start's. The
// save runs in a child process under the recording shim of the store's
// power-cut explorer, which logs every create, write, truncate, sync, rename
// and unlink below one run folder: here the database and the state folder.
// From the log the test builds every disk state a power cut can leave: what
// a completed sync made durable is there (a file's data and size by its
// fsync or fdatasync, the names of a folder by a sync of that folder), and
// of everything else any part may have reached the disk or not, in any
// combination: a write whole or only the size it grew the file by (its new
// bytes zeros). The next start, answering Yes to every offer, must leave the
// session in the database exactly once, offer nothing when it was there
// already, and leave nothing behind in the state folder.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "session/RunningSession.h"
#include "support/DatabaseFiles.h"
#include "support/Files.h"
#include "support/PowerCuts.h"

namespace {

namespace fs = std::filesystem;
using testsupport::Bytes;
using namespace testsupport::powercut;

struct Log {
  std::vector<Event> events;  // the save's
  Disk start;                 // what the disk holds when the save begins
};

class PowerCutSaveTest : public ::testing::TestWithParam<const char*> {
 protected:
  std::string Run() const { return dir.File("run"); }
  std::string Db() const { return Run() + "/ZEIT.TDB"; }
  std::string State() const { return Run() + "/state"; }

  void Materialise(const Files& files) {
    fs::remove_all(Run());
    fs::create_directories(State());
    for (const auto& [rel, bytes] : files) {
      fs::create_directories(fs::path(Run() + "/" + rel).parent_path());
      testsupport::WriteBytes(Run() + "/" + rel, bytes);
    }
  }

  // The save under the shim; its log read with an inode for every file.
  Log Record(const Bytes& before) {
    Materialise({{"ZEIT.TDB", before}, {"MARK", {}}});
    const std::string log = dir.File("log");
    fs::remove(log);
    const pid_t pid = fork();
    if (pid == 0) {
      setenv("LD_PRELOAD", POWERCUT_SHIM, 1);
      setenv("POWERCUT_DIR", Run().c_str(), 1);
      setenv("POWERCUT_LOG", log.c_str(), 1);
      execl(POWERCUT_SAVE, POWERCUT_SAVE, GetParam(), Run().c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    int status = 0;
    EXPECT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;

    Log out;
    out.start = DiskOf({{"ZEIT.TDB", before}, {"MARK", {}}});
    const std::vector<Event> all = ReadLog(log, Run(), out.start);
    bool marked = false;
    for (const Event& e : all) {
      if (!marked) {
        // Before the save everything counts as on the disk.
        Apply(out.start, e, Mode::Full);
        if (e.op == Op::Unlink && e.path == "MARK") marked = true;
        continue;
      }
      out.events.push_back(e);
    }
    EXPECT_TRUE(marked) << "the save's start was not logged";
    return out;
  }

  testsupport::TempDir dir;
};

// What the next start makes of a state: the number of offers (answered
// Yes); the database and the state folder as it leaves them.
int RecoverSayingYes(const std::string& state) {
  int offered = 0;
  for (session::TFoundSession& f : session::FindEndedSessions(state)) {
    switch (session::Look(f)) {
      case session::TFoundKind::AlreadySaved: f.Discard(); break;
      case session::TFoundKind::Offer:
        ++offered;
        session::SaveFoundSession(f);
        break;
      default: ++offered; ADD_FAILURE() << "found as " << static_cast<int>(session::Look(f));
    }
  }
  return offered;
}

TEST_P(PowerCutSaveTest, EveryStateAPowerCutLeavesIsSavedOnce) {
  const Bytes before = testsupport::DatabaseBytes(40);
  const Log log = Record(before);
  ASSERT_FALSE(log.events.empty());
  session::TRunningSession s;
  s.UserNumber = 42;
  s.Start = {23, 58, 30, 6, 2025};
  s.LastSample = {0, 3, 1, 7, 2025};
  Bytes after = before;
  const Bytes record = testsupport::RecordBytes(session::SessionRecordOf(s));
  after.insert(after.end(), record.begin(), record.end());
  EXPECT_EQ(testsupport::ReadBytes(Db()), after) << "the recorded save did not save";

  const auto& ev = log.events;
  std::set<Files> seen;
  long states = 0, bad = 0, savedStates = 0, zeroGrowth = 0;
  const long cuts = Explore(ev, log.start, {}, [&](const Files& state, const Cut& how) {
    if (!seen.insert(state).second) return;
    ++states;
    const bool savedAlready = state.count("ZEIT.TDB") && state.at("ZEIT.TDB") == after;
    if (state.count("ZEIT.TDB") && state.at("ZEIT.TDB").size() > before.size() && !savedAlready)
      ++zeroGrowth;
    savedStates += savedAlready;
    Materialise(state);
    const int offered = RecoverSayingYes(State());
    const int again = RecoverSayingYes(State());
    std::set<std::string> left;
    for (const auto& e : fs::recursive_directory_iterator(State()))
      if (e.is_regular_file()) left.insert(e.path().filename().string());
    const bool good = testsupport::ReadBytes(Db()) == after && again == 0 && left.empty() &&
                      (!savedAlready || offered == 0);
    if (!good && ++bad <= 3)
      ADD_FAILURE() << "power cut after " << how.steps << " of " << ev.size() << " steps: "
                    << testsupport::ReadBytes(Db()).size() << " bytes in the database ("
                    << before.size() << " before), " << offered << " offers, " << again
                    << " offers at the start after, " << left.size() << " files left";
  });
  std::printf("%s: %zu steps, %ld crash points, %ld states (%ld with the session saved, %ld with "
              "zeros where it goes), %ld wrong\n",
              GetParam(), ev.size(), cuts, states, savedStates, zeroGrowth, bad);
  EXPECT_EQ(bad, 0);
  EXPECT_GT(savedStates, 0);
  EXPECT_GT(zeroGrowth, 0);
}

INSTANTIATE_TEST_SUITE_P(Saves, PowerCutSaveTest, ::testing::Values("stop", "start"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
