// The windows on a database in a folder mounted so that two programs could
// write it at once unnoticed (here a FUSE mount that the mount table shows
// as sshfs): the save and the deletion are refused before the file changes,
// and the user is told why and what to change, once per database and run.
#include <gtest/gtest.h>

#include <string>

#include "NoLockMount.h"
#include "platform/Mounts.h"
#include "session/SessionFixture.h"
#include "store/Folder.h"
#include "ui/FolderNotice.h"
#include "ui/Unit4.h"

namespace sharedtest {
namespace {

using common::TMsgAnswer;

std::string Told(const std::string& first, const std::string& name) {
  return first + "\n" +
         "Der Ordner dieser Datenbank schützt gleichzeitiges Speichern nicht:\n"
         "/../" + name + "\n"
         "Der Ordner ist mit sshfs eingebunden: sshfs gewährt jede Sperre auf diesem Rechner "
         "allein.\n"
         "Den Ordner über NFS oder SMB (cache=none) einbinden.\n"
         "Bis dahin speichert und löscht Horalind in diesem Ordner nicht.";
}

class UnsafeFolderNoticeTest : public sessiontest::SessionTest {
 protected:
  std::vector<common::TMessageRequest> StopAndSave() {
    boxes->Forget();
    Stop(TMsgAnswer::Yes);
    auto shown = boxes->Shown;
    EXPECT_FALSE(shown.empty());
    if (!shown.empty()) {
      EXPECT_EQ(shown.front().Text, "Zeitwerte speichern ?");
      shown.erase(shown.begin());
    }
    return shown;
  }

  NoLockMount mount{"sshfs"};
};

TEST_F(UnsafeFolderNoticeTest, TheMountIsTakenForSshfs) {
  testsupport::WriteBytes(mount.File("ZEIT.TDB"), testsupport::DatabaseBytes(2));
  const auto v = platform::JudgeFolderOf(mount.File("ZEIT.TDB"));
  EXPECT_EQ(v.risk, platform::TFolderRisk::Sshfs);
  EXPECT_EQ(v.fsType, "fuse.sshfs");
}

TEST_F(UnsafeFolderNoticeTest, TheSaveIsRefusedAndToldOnce) {
  const std::string path = mount.File("ZEIT.TDB");
  const auto bytes = testsupport::DatabaseBytes(2);
  testsupport::WriteBytes(path, bytes);
  OpenPath(path);
  StartSession(7, 9, 0);
  Tick(9, 5);

  auto shown = StopAndSave();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].Caption, "Error");
  EXPECT_EQ(shown[0].Icon, common::TMsgIcon::Error);
  EXPECT_EQ(shown[0].Text, Told("Die Zeitwerte sind nicht gespeichert.", "ZEIT.TDB"));
  EXPECT_EQ(testsupport::ReadBytes(path), bytes);
  // The stop ended at the failed save: the session goes on.
  EXPECT_TRUE(TimeForm->Visible());
  EXPECT_TRUE(ManagerForm->StopButton->isEnabled());

  // Told once: the next refusal is the plain report of a failed step.
  shown = StopAndSave();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].Text, "File access denied.");
  EXPECT_EQ(testsupport::ReadBytes(path), bytes);
  EXPECT_TRUE(TimeForm->Visible());
}

TEST_F(UnsafeFolderNoticeTest, TheDeletionIsRefusedAndToldOnce) {
  const std::string path = mount.File("ZWEI.TDB");
  const auto bytes = testsupport::DatabaseBytes(3);
  testsupport::WriteBytes(path, bytes);
  OpenPath(path);
  boxes->Forget();
  ManagerForm->TimetableButton->Click();
  ASSERT_TRUE(TimetableForm->Visible());
  boxes->Forget();  // the browser's notice of the refused lock
  TimetableForm->DeleteButton->Click();
  ASSERT_EQ(boxes->Shown.size(), 1u);
  EXPECT_EQ(boxes->Shown[0].Text, Told("Der Datensatz ist nicht gelöscht.", "ZWEI.TDB"));
  EXPECT_EQ(TimetableForm->RecordCount, 3);
  boxes->Forget();
  TimetableForm->DeleteButton->Click();
  ASSERT_EQ(boxes->Shown.size(), 1u);
  EXPECT_EQ(boxes->Shown[0].Text, "File access denied.");
  TimetableForm->Hide();
  EXPECT_EQ(testsupport::ReadBytes(path), bytes);
}

// Each kind of unsafe mount names what to change.
TEST(UnsafeFolderTextTest, EachRiskNamesTheSettingToChange) {
  using platform::TFolderRisk;
  struct Case {
    platform::TFolderVerdict v;
    std::vector<std::string> said;
  };
  auto verdict = [](TFolderRisk r, std::vector<std::string> settings, std::string other = {},
                    std::string volume = {}) {
    platform::TFolderVerdict v;
    v.risk = r;
    v.source = "SRC";
    v.point = "/mnt/p";
    v.settings = std::move(settings);
    v.other = std::move(other);
    v.volume = std::move(volume);
    return v;
  };
  const Case cases[] = {
      {verdict(TFolderRisk::CifsCache, {"cache=strict"}),
       {"SMB-Freigabe SRC ist mit cache=strict eingebunden", "mit cache=none und ohne nobrl"}},
      {verdict(TFolderRisk::CifsNoBrl, {"nobrl", "cache=strict"}),
       {"mit nobrl und cache=strict eingebunden: Sperren erreichen den Server nicht"}},
      {verdict(TFolderRisk::NfsNoLock, {"nolock", "local_lock=all"}),
       {"mit nolock und local_lock=all eingebunden", "ohne nolock und mit local_lock=none"}},
      {verdict(TFolderRisk::NfsSameExportTwice, {}, "/mnt/q"),
       {"zweimal eingebunden (/mnt/p und /mnt/q)", "nur einmal einbinden"}},
      {verdict(TFolderRisk::GlusterCaches, {"performance.quick-read on", "features.cache-invalidation off"}, "", "vol"),
       {"(performance.quick-read on und features.cache-invalidation off)",
        "gluster volume set vol performance.quick-read off und gluster volume set vol "
        "features.cache-invalidation on."}},
      {verdict(TFolderRisk::GlusterUnknown, {}), {"mount -t glusterfs"}},
  };
  for (const Case& c : cases) {
    const std::string text = UnsafeFolderText("/../ZEIT.TDB", c.v);
    for (const std::string& s : c.said) EXPECT_NE(text.find(s), std::string::npos) << s << "\n" << text;
    EXPECT_EQ(text.rfind("Der Ordner dieser Datenbank schützt gleichzeitiges Speichern nicht:\n/../ZEIT.TDB\n", 0), 0u);
  }
}

}  // namespace
}  // namespace sharedtest
