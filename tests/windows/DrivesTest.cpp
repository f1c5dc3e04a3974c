// The drives on Windows: the drive letters, each named by its root.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/Drives.h"
#include "support/Files.h"

namespace {

// Checks the drive list, the drive and root of a path, joining, and the subdirectory listing
// against Windows path forms. The first test asks the machine it runs on, so it can check only
// form, order and membership. The next two pass fixed strings, so their results are written out,
// and the last fills a temporary directory of its own.
TEST(WindowsDrivesTest, TheLettersWithTheSystemDriveAmongThem) {
  const std::vector<std::string> drives = platform::Drives().List();
  ASSERT_FALSE(drives.empty());
  for (const auto& d : drives) {
    SCOPED_TRACE(d);
    // Stops the test here on a wrong length, since substr(1) below throws on an empty string.
    ASSERT_EQ(d.size(), 3u);
    EXPECT_TRUE(d[0] >= 'A' && d[0] <= 'Z');
    EXPECT_EQ(d.substr(1), ":\\");
  }
  EXPECT_TRUE(std::is_sorted(drives.begin(), drives.end()));
  const std::string system = platform::Drives().SystemDrive();
  EXPECT_NE(std::find(drives.begin(), drives.end(), system), drives.end());
  EXPECT_TRUE(platform::Drives().Probe(system));
  // A letter no drive has is not ready.
  std::string unused = "A:\\";
  while (std::find(drives.begin(), drives.end(), unused) != drives.end()) ++unused[0];
  // With A: and C: listed the loop stops at B:, the first letter not in the list.
  EXPECT_FALSE(platform::Drives().Probe(unused));
}

TEST(WindowsDrivesTest, APathsDriveIsItsLetterOrItsShare) {
  const std::vector<std::string> drives = {"C:\\", "D:\\"};
  EXPECT_EQ(platform::DriveOf("C:\\Daten\\ZEIT.TDB", drives), "C:\\");
  // The lower-case letter still matches, and the result has the list's spelling.
  EXPECT_EQ(platform::DriveOf("d:\\Projekt", drives), "D:\\");
  // A share is not in the list, yet server and share name come back as its root.
  EXPECT_EQ(platform::DriveOf("\\\\server\\projekte\\ZEIT.TDB", drives), "\\\\server\\projekte\\");
  EXPECT_EQ(platform::PathSeparator, '\\');
}

// The open and create dialogs' directory list builds its rows from these.
TEST(WindowsDrivesTest, RootsAndJoinsOfLettersAndShares) {
  EXPECT_EQ(platform::PathRoot("C:\\Daten\\Projekt"), "C:\\");
  EXPECT_EQ(platform::PathRoot("C:\\"), "C:\\");
  EXPECT_EQ(platform::PathRoot("\\\\server\\projekte\\Zeit"), "\\\\server\\projekte\\");
  // The missing closing backslash is added, so both spellings of a share give one root.
  EXPECT_EQ(platform::PathRoot("\\\\server\\projekte"), "\\\\server\\projekte\\");
  EXPECT_EQ(platform::PathRoot("Daten\\ZEIT.TDB"), "");
  // The root already ends in a backslash, so no second one is put in.
  EXPECT_EQ(platform::JoinPath("C:\\", "Daten"), "C:\\Daten");
  EXPECT_EQ(platform::JoinPath("C:\\Daten", "B\xC3\xBCro"), "C:\\Daten\\B\xC3\xBCro");
  EXPECT_EQ(platform::JoinPath("\\\\server\\projekte\\", "Zeit"), "\\\\server\\projekte\\Zeit");
}

TEST(WindowsDrivesTest, SubdirectoriesWithUmlautsAndNoFiles) {
  testsupport::TempDir dir;
  // A wide literal keeps the umlaut independent of the code page that narrow paths go through.
  std::filesystem::create_directory(dir.Path() / std::filesystem::path(L"B\u00FCro"));
  std::filesystem::create_directory(dir.Path() / "Archiv");
  testsupport::WriteBytes(dir.File("ZEIT.TDB"), {1});
  std::vector<std::string> names;
  ASSERT_TRUE(platform::ListSubdirectories(dir.Path().string(), names));
  // Directory order is not specified, so the names are sorted before the comparison.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Archiv", "B\xC3\xBCro"}));
  // A missing directory gives false, which tells it from an empty one.
  EXPECT_FALSE(platform::ListSubdirectories(dir.File("fehlt"), names));
}

}  // namespace
