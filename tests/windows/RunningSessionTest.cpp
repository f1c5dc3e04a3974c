// The running session's record on Windows: its folder, its replacement with
// MoveFileExW, and the lock that tells a running program's record from an
// ended one's, across processes.
#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <string>

#include "Child.h"
#include "session/RunningSession.h"
#include "support/Files.h"

namespace {

using session::TRunningSession;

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
    EXPECT_EQ(running.Wait(), 0u);
  }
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

}  // namespace
