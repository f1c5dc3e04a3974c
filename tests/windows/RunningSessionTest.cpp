// The running session's record on Windows: its folder, its replacement with
// MoveFileExW, the lock that tells a running program's record from an ended
// one's, across processes; a save killed at every step; the end signals.
#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <set>
#include <string>

#include "Child.h"
#include "platform/RecordSteps.h"
#include "session/RunningSession.h"
#include "support/DatabaseFiles.h"
#include "support/Files.h"
#include "support/Recovery.h"

namespace {

using session::TRunningSession;
using testsupport::RecoverSayingYes;

TRunningSession Sample(std::uint8_t user) {
  TRunningSession s;
  s.DatabaseFileName = "C:\\Daten\\B\xC3\xBCro\\ZEIT.TDB";
  s.UserNumber = user;
  s.Start = {8, 15, 2, 1, 2027};
  s.LastSample = {9, 30, 2, 1, 2027};
  return s;
}

TEST(WindowsRunningSessionTest, TheFolderIsHoralindInLocalAppData) {
  wchar_t buf[MAX_PATH];
  const DWORD n = ::GetEnvironmentVariableW(L"LOCALAPPDATA", buf, MAX_PATH);
  ASSERT_GT(n, 0u);
  EXPECT_EQ(session::RunningSessionDirectory(), platform::win32::Utf8(buf, static_cast<int>(n)) +
                                                    "\\Horalind");
}

// Without the variable there is no folder, and the user is told which
// variable it is, not the Linux ones.
TEST(WindowsRunningSessionTest, WithoutLocalAppDataTheReasonNamesIt) {
  wchar_t buf[MAX_PATH];
  const DWORD n = ::GetEnvironmentVariableW(L"LOCALAPPDATA", buf, MAX_PATH);
  ASSERT_GT(n, 0u);
  ASSERT_TRUE(::SetEnvironmentVariableW(L"LOCALAPPDATA", nullptr));
  const std::string dir = session::RunningSessionDirectory();
  session::TRunningSessionFile record(dir);
  const bool written = record.Write(Sample(1));
  ::SetEnvironmentVariableW(L"LOCALAPPDATA", buf);
  EXPECT_EQ(dir, "");
  ASSERT_FALSE(written);
  EXPECT_EQ(session::ReasonText(record.ErrorNumber()),
            "Es ist kein Ordner dafür bekannt (LOCALAPPDATA ist nicht gesetzt).");
}

std::set<std::string> Names(const std::string& dir) {
  std::set<std::string> names;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(dir, ec))
    names.insert(e.path().filename().string());
  return names;
}

class WindowsRecordTest : public ::testing::Test {
 protected:
  testsupport::TempDir dir;
  std::string folder = dir.Path().string() + "\\state\\Horalind";
};

TEST_F(WindowsRecordTest, EachWriteReplacesTheRecordWhole) {
  session::TRunningSessionFile record(folder);
  ASSERT_TRUE(record.Write(Sample(1))) << record.Error();
  ASSERT_TRUE(record.Write(Sample(2))) << record.Error();
  const auto text = testsupport::ReadBytes(record.Path());
  EXPECT_EQ(session::ParseRunningSession(std::string(text.begin(), text.end())), Sample(2));
  // The record and its lock, no temporary file.
  int files = 0;
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    (void)e;
    ++files;
  }
  EXPECT_EQ(files, 2);
  EXPECT_TRUE(record.Remove());
  EXPECT_TRUE(std::filesystem::is_empty(folder));
}

TEST_F(WindowsRecordTest, ARunningProgramsRecordIsNotOfferedAnEndedOnesIs) {
  {
    wintest::TChild running({"session", "hold", folder, "7"}, true);
    ASSERT_EQ(running.FirstLine(), "written");
    EXPECT_TRUE(session::FindEndedSessions(folder).empty());
    // This program's own record is not offered to itself either.
    session::TRunningSessionFile own(folder);
    ASSERT_TRUE(own.Write(Sample(3)));
    EXPECT_TRUE(session::FindEndedSessions(folder).empty());
    EXPECT_TRUE(own.Remove());
    // The held lock shares its deletion: deleted by hand, the record of a
    // process that is alive is still not offered.
    std::string lock;
    for (const auto& name : Names(folder))
      if (name.size() > 5 && name.compare(name.size() - 5, 5, ".lock") == 0) lock = name;
    ASSERT_FALSE(lock.empty());
    ASSERT_TRUE(::DeleteFileW(platform::win32::Wide(folder + "\\" + lock).c_str()))
        << ::GetLastError();
    EXPECT_TRUE(session::FindEndedSessions(folder).empty());
    EXPECT_TRUE(platform::steps::ProcessAlive(static_cast<long>(running.Id())));
    EXPECT_EQ(running.Wait(), 0u);
    EXPECT_FALSE(platform::steps::ProcessAlive(static_cast<long>(running.Id())));
  }
  // Its process has ended: the record without a lock is offered.
  ASSERT_EQ(Names(folder).size(), 1u);
  auto found = session::FindEndedSessions(folder);
  ASSERT_EQ(found.size(), 1u);
  ASSERT_TRUE(found[0].Session());
  EXPECT_EQ(*found[0].Session(), Sample(7));
  // Claimed while found: another look offers it no more.
  EXPECT_TRUE(session::FindEndedSessions(folder).empty());
  EXPECT_TRUE(found[0].Discard());
  found.clear();
  EXPECT_TRUE(std::filesystem::is_empty(folder));
}

TEST_F(WindowsRecordTest, TwoEndedProgramsLeaveTwoRecordsOneKeptAside) {
  ASSERT_EQ(wintest::RunSecondProcess({"session", folder, "4"}), 0u);
  ASSERT_EQ(wintest::RunSecondProcess({"session", folder, "5"}), 0u);
  auto found = session::FindEndedSessions(folder);
  ASSERT_EQ(found.size(), 2u);
  std::string aside;
  EXPECT_TRUE(found[0].KeepAside(&aside));
  EXPECT_TRUE(std::filesystem::exists(aside));
  EXPECT_TRUE(found[1].Discard());
  found.clear();
  EXPECT_TRUE(session::FindEndedSessions(folder).empty());
  int left = 0;
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    EXPECT_EQ(e.path().string(), aside);
    ++left;
  }
  EXPECT_EQ(left, 1);
}

// The stop's save and the next start's, in a second process ended with
// TerminateProcess at every kill point in turn: the next start leaves the
// session in the database exactly once, and offers nothing when it was
// there already.
class WindowsCutSaveTest : public WindowsRecordTest,
                           public ::testing::WithParamInterface<const char*> {};

TEST_P(WindowsCutSaveTest, KilledAtEveryStepTheSessionEndsUpSavedOnce) {
  const std::string db = dir.Path().string() + "\\ZEIT.TDB";
  TRunningSession s;
  s.UserNumber = 42;
  s.Start = {23, 58, 30, 6, 2025};
  s.LastSample = {0, 3, 1, 7, 2025};
  const testsupport::Bytes before = testsupport::DatabaseBytes(3);
  testsupport::Bytes after = before;
  const auto added = testsupport::RecordBytes(session::SessionRecordOf(s));
  after.insert(after.end(), added.begin(), added.end());

  long killed = 0;
  int savedAtKill = 0;
  for (long point = 1; point < 500; ++point) {
    SCOPED_TRACE("killed at point " + std::to_string(point));
    std::filesystem::remove_all(dir.Path() / "state");
    testsupport::WriteBytes(db, before);
    const DWORD end =
        wintest::RunSecondProcess({"save", GetParam(), std::to_string(point), folder, db});
    ASSERT_TRUE(end == 0 || end == 9) << "exit code " << end;
    const auto atKill = testsupport::ReadBytes(db);
    ASSERT_TRUE(atKill == before || atKill == after) << atKill.size() << " bytes";
    const int offered = RecoverSayingYes(folder);
    EXPECT_EQ(testsupport::ReadBytes(db), after);
    if (atKill == after) {
      ++savedAtKill;
      EXPECT_EQ(offered, 0) << "a saved session was offered again";
    }
    // A second start finds nothing, and cleans up what a kill left.
    EXPECT_EQ(RecoverSayingYes(folder), 0);
    EXPECT_EQ(Names(folder), std::set<std::string>{});
    if (end == 0) {
      EXPECT_EQ(offered, 0);
      break;
    }
    ++killed;
    if (HasFailure()) break;
  }
  std::printf("%s: killed at %ld points, %d of them with the record in the database\n", GetParam(),
              killed, savedAtKill);
  EXPECT_GE(killed, 12);
  EXPECT_GE(savedAtKill, 3);
}

INSTANTIATE_TEST_SUITE_P(Saves, WindowsCutSaveTest, ::testing::Values("stop", "found"));

// Ctrl+C on a console: left alone it ends the process at once; caught, it
// reaches the watcher instead, and the process goes on to end itself.
TEST(WindowsEndSignalsTest, ACtrlCReachesTheWatcherInsteadOfEndingTheProcess) {
  // Windows gives such an end STATUS_CONTROL_C_EXIT, wine 0.
  const DWORD uncaught = wintest::RunSecondProcess({"signals", "not", "-"});
  EXPECT_TRUE(uncaught == 0 || uncaught == static_cast<DWORD>(STATUS_CONTROL_C_EXIT)) << uncaught;
  EXPECT_EQ(wintest::RunSecondProcess({"signals", "caught", "-"}), 10u);
}

}  // namespace
