// The windows on a database in a folder that refuses locks: the save and
// the browser go on, and the user is told once per database and run.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "NoLockMount.h"
#include "session/RunningSession.h"
#include "session/SessionFixture.h"
#include "ui/Unit4.h"

namespace sharedtest {
namespace {

using common::TMsgAnswer;

const std::string kNotice =
    "Der Ordner dieser Datenbank sperrt keine Dateien:\n"
    "/../%s\n"
    "Speichern oder löschen dort mehrere Programme zugleich, können Zeitwerte verloren gehen.";

std::string Notice(const std::string& name, bool afterSave) {
  std::string text = kNotice;
  text.replace(text.find("%s"), 2, name);
  return afterSave ? "Die Zeitwerte sind gespeichert.\n" + text : text;
}

class LockNoticeTest : public sessiontest::SessionTest {
 protected:
  // One session saved with Yes; the boxes it showed after the question.
  std::vector<common::TMessageRequest> SaveSession() {
    boxes->Forget();
    StartSession(7, 9, 0);
    Tick(9, 5);
    Stop(TMsgAnswer::Yes);
    ExpectStopped();
    auto shown = boxes->Shown;
    EXPECT_FALSE(shown.empty());
    if (!shown.empty()) {
      EXPECT_EQ(shown.front().Text, "Zeitwerte speichern ?");
      shown.erase(shown.begin());
    }
    return shown;
  }
  std::vector<common::TMessageRequest> ShowBrowser() {
    boxes->Forget();
    ManagerForm->TimetableButton->Click();
    EXPECT_TRUE(TimetableForm->Visible());
    TimetableForm->Hide();
    return boxes->Shown;
  }

  NoLockMount mount;
};

TEST_F(LockNoticeTest, SavedAndToldOncePerDatabase) {
  const std::string path = mount.File("ZEIT.TDB");
  testsupport::WriteBytes(path, testsupport::DatabaseBytes(2));
  OpenPath(path);

  auto shown = SaveSession();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].Caption, "Error");
  EXPECT_EQ(shown[0].Icon, common::TMsgIcon::Error);
  EXPECT_EQ(shown[0].Text, Notice("ZEIT.TDB", true));
  EXPECT_EQ(testsupport::ReadBytes(path).size(), 6u + 3 * 8);

  // Not again for this database, neither at the next save nor in the browser.
  EXPECT_TRUE(SaveSession().empty());
  EXPECT_TRUE(ShowBrowser().empty());
  EXPECT_EQ(testsupport::ReadBytes(path).size(), 6u + 4 * 8);

  // Another database in that folder is told about in its own right, here
  // first by the browser.
  const std::string second = mount.File("ZWEI.TDB");
  testsupport::WriteBytes(second, testsupport::DatabaseBytes(2));
  OpenPath(second);
  shown = ShowBrowser();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].Text, Notice("ZWEI.TDB", false));
  EXPECT_TRUE(SaveSession().empty());
}

// A logout or a kill while the notice after a save is open: the record of
// the session is gone already, so the next start offers nothing to save twice.
TEST_F(LockNoticeTest, AKillWhileTheNoticeIsOpenLeavesNothingToOffer) {
  const std::string path = mount.File("ZEIT.TDB");
  testsupport::WriteBytes(path, testsupport::DatabaseBytes(2));
  OpenPath(path);
  StartSession(7, 9, 0);
  Tick(9, 5);
  const pid_t pid = fork();
  if (pid == 0) {
    boxes->WhileOpen = [](const common::TMessageRequest& r) {
      if (r.Text.rfind("Die Zeitwerte sind gespeichert.", 0) == 0) ::kill(::getpid(), SIGKILL);
    };
    Stop(TMsgAnswer::Yes);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;
  EXPECT_EQ(testsupport::ReadBytes(path).size(), 6u + 3 * 8);
  // This process forked with the session's lock; the next start has none.
  ForgetRunningSession();
  for (const session::TFoundSession& f : session::FindEndedSessions(RecordDirectory()))
    EXPECT_NE(session::Look(f), session::TFoundKind::Offer) << f.Path();
}

TEST_F(LockNoticeTest, NothingToTellWhereLocksWork) {
  OpenDatabase(2);
  EXPECT_TRUE(SaveSession().empty());
  EXPECT_TRUE(ShowBrowser().empty());
}

}  // namespace
}  // namespace sharedtest
