// A save cut off by a kill at every one of its steps, from the database's
// open to the last removal in the state folder, for the stop's save and for
// the next start's: the next start (answering Yes to every offer) then
// leaves the session in the database exactly once, and offers nothing when
// the record was in the database already. Each save runs in a child
// process that the fault seam kills.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>

#include "platform/Faults.h"
#include "session/RunningSession.h"
#include "support/DatabaseFiles.h"
#include "support/Files.h"
#include "support/Recovery.h"

namespace {

namespace fs = std::filesystem;
using session::TRunningSession;
using testsupport::Bytes;
using testsupport::DatabaseBytes;
using testsupport::ReadBytes;
using testsupport::RecoverSayingYes;

enum class TEnd { Killed, Finished, Failed };

// Runs save in a child; save arms the kill with the point it is given once
// it has set up what comes before the save.
TEnd RunKilledAt(long point, const std::function<void(long)>& save) {
  const pid_t pid = fork();
  if (pid < 0) return TEnd::Failed;
  if (pid == 0) {
    try {
      save(point);
    } catch (...) {
      _exit(2);
    }
    _exit(0);
  }
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return TEnd::Failed;
  if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) return TEnd::Killed;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? TEnd::Finished : TEnd::Failed;
}

void ArmKill(long point) {
  platform::faults::Clear();
  platform::faults::KillAtPoint(point);
}

std::set<std::string> Names(const std::string& dir) {
  std::set<std::string> names;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec)) names.insert(e.path().filename().string());
  return names;
}

Bytes Concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A record in the folder always has its lock beside it: a record without
// one is taken for a running program's whose lock was deleted by hand.
std::string RecordWithoutLock(const std::string& state) {
  const auto names = Names(state);
  for (const std::string& n : names) {
    if (n.size() < 8 || n.compare(n.size() - 8, 8, ".session") != 0) continue;
    if (!names.count(n.substr(0, n.size() - 8) + ".lock")) return n;
  }
  return {};
}

struct TCutCase {
  const char* name;
  // In the child: everything up to the save, then ArmKill(point), then the save.
  std::function<void(const std::string& state, const TRunningSession& s, long point)> save;
};

const TCutCase kCases[] = {
    {"the stop's save",
     [](const std::string& state, const TRunningSession& s, long point) {
       session::TRunningSessionFile file(state);
       if (!file.Write(s)) _exit(3);
       ArmKill(point);
       session::SaveRunningSession(file, s, session::SessionRecordOf(s));
     }},
    {"the next start's save",
     [](const std::string& state, const TRunningSession& s, long point) {
       {
         // A program killed in its session.
         session::TRunningSessionFile file(state);
         if (!file.Write(s)) _exit(3);
       }
       auto found = session::FindEndedSessions(state);
       if (found.size() != 1 || session::Look(found[0]) != session::TFoundKind::Offer) _exit(4);
       ArmKill(point);
       session::SaveFoundSession(found[0]);
     }},
};

class CutSaveTest : public ::testing::TestWithParam<TCutCase> {};

TEST_P(CutSaveTest, KilledAtEveryStepTheSessionEndsUpSavedOnce) {
  const TCutCase& c = GetParam();
  testsupport::TempDir dir;
  const std::string db = dir.File("ZEIT.TDB"), state = dir.File("state/horalind");
  TRunningSession s;
  s.DatabaseFileName = db;
  s.UserNumber = 42;
  s.Start = {23, 58, 30, 6, 2025};
  s.LastSample = {0, 3, 1, 7, 2025};
  const Bytes before = DatabaseBytes(3);
  const Bytes after = Concat(before, testsupport::RecordBytes(session::SessionRecordOf(s)));

  long killed = 0;
  int savedAtKill = 0;
  for (long point = 1; point < 500; ++point) {
    SCOPED_TRACE("killed at point " + std::to_string(point));
    fs::remove_all(dir.File("state"));
    testsupport::WriteBytes(db, before);
    const TEnd end = RunKilledAt(point, [&](long p) { c.save(state, s, p); });
    ASSERT_NE(end, TEnd::Failed);
    const Bytes atKill = ReadBytes(db);
    ASSERT_TRUE(atKill == before || atKill == after) << atKill.size() << " bytes";
    EXPECT_EQ(RecordWithoutLock(state), "");
    const int offered = RecoverSayingYes(state);
    EXPECT_EQ(ReadBytes(db), after);
    if (atKill == after) {
      ++savedAtKill;
      EXPECT_EQ(offered, 0) << "a saved session was offered again";
    }
    // A second start finds nothing, and cleans up what a kill left.
    EXPECT_EQ(RecoverSayingYes(state), 0);
    EXPECT_EQ(Names(state), std::set<std::string>{});
    if (end == TEnd::Finished) {
      EXPECT_EQ(offered, 0);
      break;
    }
    ++killed;
  }
  std::printf("%s: killed at %ld points, %d of them with the record in the database\n", c.name,
              killed, savedAtKill);
  EXPECT_GE(killed, 12);
  EXPECT_GE(savedAtKill, 3);
}

INSTANTIATE_TEST_SUITE_P(Saves, CutSaveTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) {
                           std::string n = info.param.name;
                           for (char& ch : n)
                             if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return n;
                         });

}  // namespace
