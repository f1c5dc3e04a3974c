// The clock window and a work session from "Arbeit starten" to "Arbeit stoppen".
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPalette>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "platform/ByteFile.h"
#include "platform/InOut.h"
#include "session/RunningSession.h"
#include "session/SessionFixture.h"
#include "ui/Recovery.h"

namespace sessiontest {
namespace {

using common::TMsgAnswer;
using testsupport::ReadBytes;

using ClockWindowTest = SessionTest;

// Runs the whole program without a screen and checks what a user would see and what bytes reach
// the database. The tests press the real buttons, set the clock by hand and fire the timer
// themselves; answers to message boxes are queued before the click that opens them. A session runs
// from the confirmed user number through ticks that count minutes to a stop, which takes the last
// tick as its end and appends eight bytes: user, start hour and minute, stop hour and minute, day,
// month and two-digit year. The later tests make that save fail and check that the session goes on
// and can still be saved once.
TEST_F(ClockWindowTest, CreatedHiddenWithItsLayout) {
  EXPECT_FALSE(TimeForm->Visible());
  EXPECT_EQ(TimeForm->Caption(), "Horalind");
  EXPECT_EQ(TimeForm->pos(), QPoint(215, 601));
  EXPECT_EQ(TimeForm->size(), QSize(470, 42));
  EXPECT_EQ(TimeForm->palette().color(QPalette::Window), QColor(Qt::black));

  QStringList captions;
  for (QLabel* label : TimeForm->findChildren<QLabel*>()) {
    captions << label->text();
    EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(Qt::yellow));
    EXPECT_TRUE(label->font().bold() && label->font().italic());
  }
  // findChildren gives the labels in the order they were created, which does not matter here, so
  // the texts are sorted before they are compared.
  captions.sort();
  EXPECT_EQ(captions, QStringList({"Arbeitszeit:", "Startzeit:", "Uhr:"}));

  for (forms::TEdit* edit : {TimeForm->ClockEdit, TimeForm->StartEdit, TimeForm->WorkingEdit}) {
    // A window that has not seen a session shows a colon between the stars. A completed stop
    // writes a dot instead, so the two states can be told apart in the tests below.
    EXPECT_EQ(edit->Text(), "**:**");
    EXPECT_TRUE(edit->isReadOnly());
    EXPECT_FALSE(edit->hasFrame());
    EXPECT_EQ(edit->palette().color(QPalette::Text), QColor(Qt::white));
    EXPECT_EQ(edit->palette().color(QPalette::Base), QColor(Qt::black));
  }
  EXPECT_EQ(TimeForm->ManagerButton->Caption(), "Manager");
  EXPECT_EQ(TimeForm->Timer1->Interval(), 5000);
  EXPECT_TRUE(TimeForm->Timer1->Enabled());
}

TEST_F(ClockWindowTest, HiddenTicksUpdateTheClockOnly) {
  Tick(8, 15, 20);
  EXPECT_EQ(TimeForm->ClockEdit->Text(), "08:15 h");
  Tick(8, 16, 0);
  EXPECT_EQ(TimeForm->ClockEdit->Text(), "08:16 h");
  EXPECT_EQ(State().ClockHour, 8u);
  EXPECT_EQ(State().ClockMinute, 16u);
  // A hidden tick moves the clock but not the minute the work counter compares with. That is why
  // the time before a session does not end up in its working time.
  EXPECT_EQ(State().LastMinute, 0u);
  EXPECT_EQ(State().WorkMinutes, 0u);
  EXPECT_EQ(TimeForm->WorkingEdit->Text(), "**:**");
  EXPECT_EQ(TimeForm->StartEdit->Text(), "**:**");
}

TEST_F(ClockWindowTest, EnteringAnEditSelectsNothing) {
  OpenDatabase(0);
  StartSession(1, 9, 0);
  QApplication::setActiveWindow(TimeForm);
  ASSERT_TRUE(QTest::qWaitForWindowActive(TimeForm));
  // The reason matters: a Qt line edit selects its whole text when it gains focus by Tab, and not
  // on every other kind of focus. With another reason the check below could pass without showing
  // anything.
  TimeForm->StartEdit->setFocus(Qt::TabFocusReason);
  ASSERT_TRUE(TimeForm->StartEdit->hasFocus());
  EXPECT_FALSE(TimeForm->StartEdit->hasSelectedText());
}

TEST_F(ClockWindowTest, ManagerButtonTogglesTheManagerWindow) {
  OpenDatabase(0);
  StartSession(1, 9, 0);
  ASSERT_FALSE(ManagerForm->Visible());
  TimeForm->ManagerButton->Click();
  EXPECT_TRUE(ManagerForm->Visible());
  TimeForm->ManagerButton->Click();
  EXPECT_FALSE(ManagerForm->Visible());
  EXPECT_TRUE(TimeForm->Visible());
}

TEST_F(SessionTest, StartTicksAndStopWithYesAppendsTheRecord) {
  std::string path = OpenDatabase(2);
  Bytes before = ReadBytes(path);
  clock.SetDate(3, 4, 2026);
  Tick(9, 5, 45);  // hidden: the clock runs before any session

  clock.Set(9, 5, 50);
  // The start button alone opens the number dialog and enables the stop. The session, with its
  // clock window and start time, begins with the dialog's OK.
  ManagerForm->StartButton->Click();
  EXPECT_TRUE(UserNumberForm->Visible());
  EXPECT_TRUE(ManagerForm->Visible());
  EXPECT_TRUE(ManagerForm->StopButton->isEnabled());
  EXPECT_TRUE(ManagerForm->StartButton->isEnabled());
  EXPECT_FALSE(TimeForm->Visible());

  UserNumberForm->SpinEdit->SetText("42");
  UserNumberForm->OKButton->Click();
  EXPECT_EQ(State().UserNumber, 42);
  EXPECT_FALSE(UserNumberForm->Visible());
  EXPECT_FALSE(ManagerForm->Visible());
  ASSERT_TRUE(TimeForm->Visible());
  EXPECT_EQ(TimeForm->Caption(), "Horalind - " + store::CutPath(path));
  EXPECT_EQ(TimeForm->StartEdit->Text(), "09:05 h");
  EXPECT_EQ(TimeForm->ClockEdit->Text(), "09:05 h");
  // OK sets start and clock but leaves the working time alone. The field gets its first value from
  // the next tick.
  EXPECT_EQ(TimeForm->WorkingEdit->Text(), "**:**");

  Tick(9, 5, 55);
  EXPECT_EQ(TimeForm->WorkingEdit->Text(), "00:00 h");
  // Twelve ticks within 9:06 add one minute in all, because the counter goes by a change of the
  // minute and not by the number of ticks.
  for (int s = 0; s < 60; s += 5) Tick(9, 6, s);
  EXPECT_EQ(TimeForm->WorkingEdit->Text(), "00:01 h");
  Tick(9, 7, 0);
  EXPECT_EQ(TimeForm->WorkingEdit->Text(), "00:02 h");
  EXPECT_EQ(TimeForm->ClockEdit->Text(), "09:07 h");

  TimeForm->ManagerButton->Click();
  clock.Set(9, 8, 1);  // no tick since 9:07: the stop takes no sample of its own
  Stop(TMsgAnswer::Yes);

  ASSERT_EQ(boxes->Shown.size(), 1u);
  EXPECT_EQ(boxes->Shown[0].Text, "Zeitwerte speichern ?");
  EXPECT_EQ(boxes->Shown[0].Buttons, common::TMsgButtons::YesNo);
  // The stop time is 9, 7 although the clock stood at 9:08:01, since 9:07 was the last tick. The
  // two older records in front have to stay byte for byte the same.
  EXPECT_EQ(ReadBytes(path), Concat(before, {42, 9, 5, 9, 7, 3, 4, 26}));
  ExpectStopped();
}

TEST_F(SessionTest, NextSessionStartsFromZeroAndKeepsTheUserNumber) {
  OpenDatabase(0);
  StartSession(7, 9, 0);
  Tick(9, 1);
  Tick(9, 2);
  Stop(TMsgAnswer::No);

  clock.Set(10, 30, 10);
  ManagerForm->StartButton->Click();
  EXPECT_EQ(UserNumberForm->SpinEdit->Text(), "7");
  UserNumberForm->OKButton->Click();
  EXPECT_EQ(TimeForm->StartEdit->Text(), "10:30 h");
  EXPECT_EQ(TimeForm->ClockEdit->Text(), "10:30 h");
  EXPECT_EQ(TimeForm->WorkingEdit->Text(), "**.**");  // until the first tick
  Tick(10, 30, 15);
  EXPECT_EQ(TimeForm->WorkingEdit->Text(), "00:00 h");
  Tick(10, 31, 0);
  // Counted from the new start at 10:30. The two minutes of the session before must not show up,
  // which would give 00:03 here.
  EXPECT_EQ(TimeForm->WorkingEdit->Text(), "00:01 h");
  EXPECT_EQ(State().UserNumber, 7);
}

TEST_F(SessionTest, StopWithNoTouchesNoFile) {
  std::string path = OpenDatabase(1);
  Bytes before = ReadBytes(path);
  // What the running record's removal alone takes.
  session::TRunningSessionFile probe(dir.File("probe"));
  ASSERT_TRUE(probe.Write({path, 1, {}, {}, {}}));
  // Sets the step count back, so that the write just done is not counted with the removal.
  platform::faults::Clear();
  ASSERT_TRUE(probe.Remove());
  const long removal = platform::faults::StepsTaken();
  StartSession(3, 9, 0);
  Tick(9, 1);
  // Leaves out the steps of the start and the tick. From here to the comparison the count covers
  // the stop alone.
  platform::faults::Clear();
  Stop(TMsgAnswer::No);
  // Comparing file contents would miss a database that was opened and closed without a change; the
  // step count shows that too.
  EXPECT_EQ(platform::faults::StepsTaken(), removal) << "a step beyond the record's removal";
  EXPECT_EQ(ReadBytes(path), before);
  ASSERT_EQ(boxes->Shown.size(), 1u);
  ExpectStopped();
}

TEST_F(SessionTest, SessionPastMidnightTakesTheStopDate) {
  std::string path = OpenDatabase(0);
  clock.SetDate(31, 12, 2026);
  StartSession(9, 23, 58, 30);
  Tick(23, 58, 35);
  Tick(23, 59, 0);
  // The date has to change before the tick at 0:00, as that tick takes the sample on the new day.
  clock.SetDate(1, 1, 2027);
  Tick(0, 0, 0);
  Tick(0, 1, 0);
  EXPECT_EQ(TimeForm->ClockEdit->Text(), "00:01 h");
  // One minute each for the changes to 23:59, 0:00 and 0:01. Counting changes works across
  // midnight, where subtracting 23:58 from 0:01 would turn negative.
  EXPECT_EQ(TimeForm->WorkingEdit->Text(), "00:03 h");
  Stop(TMsgAnswer::Yes);
  // Start 23, 58 and stop 0, 1 with the date 1, 1, 27: the old year's date does not appear in the
  // record.
  EXPECT_EQ(ReadBytes(path), Concat(DatabaseBytes(0), {9, 23, 58, 0, 1, 1, 1, 27}));
}

TEST_F(SessionTest, TickWhileTheQuestionIsOpenGivesTheStopTime) {
  std::string path = OpenDatabase(0);
  StartSession(2, 9, 29, 58);
  Tick(9, 30, 3);
  // Fires a tick while the message box waits for its answer, as the timer would do in real use.
  // The record must then end at 9:31, not at the 9:30 that was current when the stop was pressed.
  boxes->WhileOpen = [this](const common::TMessageRequest&) { Tick(9, 31, 2); };
  Stop(TMsgAnswer::Yes);
  EXPECT_EQ(ReadBytes(path), Concat(DatabaseBytes(0), {2, 9, 29, 9, 31, 21, 12, 26}));
  ExpectStopped();
}

TEST_F(SessionTest, StartTwiceBeforeOkStartsOneSession) {
  OpenDatabase(0);
  clock.Set(9, 0);
  ManagerForm->StartButton->Click();
  UserNumberForm->SpinEdit->SetText("5");
  ManagerForm->StartButton->Click();
  EXPECT_TRUE(UserNumberForm->Visible());
  // The second click must not fill the dialog afresh, or the 5 already typed would be lost.
  EXPECT_EQ(UserNumberForm->SpinEdit->Text(), "5");
  EXPECT_FALSE(TimeForm->Visible());

  clock.Set(9, 2);
  UserNumberForm->OKButton->Click();
  EXPECT_TRUE(TimeForm->Visible());
  EXPECT_FALSE(UserNumberForm->Visible());
  EXPECT_EQ(State().UserNumber, 5);
  // The start time is taken when OK is pressed, at 9:02, and not when the dialog was opened at
  // 9:00.
  EXPECT_EQ(TimeForm->StartEdit->Text(), "09:02 h");
}

// The manager window brought back during a session: a new number replaces the
// old one, and start time and counter go on.
TEST_F(SessionTest, StartDuringASessionOnlyReplacesTheUserNumber) {
  std::string path = OpenDatabase(0);
  StartSession(1, 9, 0);
  Tick(9, 1);
  TimeForm->ManagerButton->Click();
  clock.Set(9, 1, 30);
  ManagerForm->StartButton->Click();
  UserNumberForm->SpinEdit->SetText("77");
  UserNumberForm->OKButton->Click();
  EXPECT_FALSE(ManagerForm->Visible());
  EXPECT_EQ(TimeForm->StartEdit->Text(), "09:00 h");
  Tick(9, 2);
  // 9:01 and 9:02 give two minutes. The new number was entered at 9:01:30; had it begun a new
  // session, the start and this counter would have been set anew.
  EXPECT_EQ(TimeForm->WorkingEdit->Text(), "00:02 h");
  Stop(TMsgAnswer::Yes);
  EXPECT_EQ(ReadBytes(path), Concat(DatabaseBytes(0), {77, 9, 0, 9, 2, 21, 12, 26}));
}

TEST_F(SessionTest, StopWhileTheDialogIsShownRunsInFull) {
  std::string path = OpenDatabase(0);
  Tick(8, 59);
  ManagerForm->StartButton->Click();
  Tick(9, 12);
  Stop(TMsgAnswer::Yes);
  // No session yet: user 0, start 0:00, stop at the last sample.
  EXPECT_EQ(ReadBytes(path), Concat(DatabaseBytes(0), {0, 0, 0, 9, 12, 21, 12, 26}));
  ExpectStopped();
  // The stop ends the session but leaves the number dialog open, so its OK can still be pressed
  // afterwards.
  EXPECT_TRUE(UserNumberForm->Visible());

  UserNumberForm->OKButton->Click();
  EXPECT_TRUE(TimeForm->Visible());
  EXPECT_FALSE(ManagerForm->StopButton->isEnabled());
}

// A stop whose save fails ends there: the session goes on untouched, and a
// later stop saves exactly one record.
struct TStopFailure {
  const char* name;
  // Runs after two ticks of a session and has to make the next save fail.
  std::function<void(const std::string& path)> breakIt;
  // Must leave the database with its two original records, because the test compares the whole
  // file before it tries again.
  std::function<void(const std::string& path)> repair;
  // The exact text of the error box, which follows the question whether to save.
  const char* report;
  // Root writes read-only files anyway: such a stop runs as another user.
  bool withoutPrivileges = false;
};

void PrintTo(const TStopFailure& c, std::ostream* os) { *os << c.name; }

// Holds the database open for "HeldOpenElsewhere"; the fixture lets go of it.
std::unique_ptr<platform::TByteFile> holder;

const TStopFailure kStopFailures[] = {
    {"Erased",
     [](const std::string& p) { std::filesystem::remove(p); },
     [](const std::string& p) { testsupport::WriteBytes(p, DatabaseBytes(2)); },
     "File not found."},
    {"MovedAway",
     [](const std::string& p) { std::filesystem::rename(p, p + ".away"); },
     [](const std::string& p) { std::filesystem::rename(p + ".away", p); },
     "File not found."},
    {"HeldOpenElsewhere",
     [](const std::string& p) {
       holder = std::make_unique<platform::TByteFile>();
       holder->Assign(p);
       holder->Reset();
       // Inside this lambda a failed assertion leaves the lambda and not the test, so the steps
       // after it still run.
       ASSERT_EQ(platform::IOResult(), 0);
     },
     [](const std::string&) {
       holder->Close();
       holder.reset();
     },
     "I/O error 32."},
    {"ReadOnly",
     [](const std::string& p) { ::chmod(p.c_str(), 0444); },
     [](const std::string& p) { ::chmod(p.c_str(), 0644); },
     "File access denied.", true},
    // A failed records test of the manager window leaves its code pending.
    {"CodeLeftPending",
     [](const std::string&) { platform::SetIOError(platform::ioFileNotOpen); },
     [](const std::string&) {},
     "I/O error 103."},
};

class FailedStopTest : public SessionTest,
                       public ::testing::WithParamInterface<TStopFailure> {
 protected:
  // A failed assertion between holding and releasing must not leave the
  // file locked for the tests after this one.
  void TearDown() override {
    // Does nothing when the repair has already let go of the file, so it can run for every case.
    holder.reset();
    SessionTest::TearDown();
  }
};

TEST_P(FailedStopTest, SessionGoesOnAndARetrySaves) {
  const TStopFailure& c = GetParam();
  std::string path = OpenDatabase(2);
  StartSession(12, 9, 0);
  Tick(9, 1);
  Tick(9, 2);

  c.breakIt(path);
  // The first thing that differs from a failed stop, or "".
  auto failedStopMismatch = [&]() -> std::string {
    // The checks return a text instead of using EXPECT, because the same function also runs
    // through RunWithoutPrivileges, where a plain 0 or 1 is all that is handed back.
    Stop(TMsgAnswer::Yes);
    // Two boxes are the question and the error report. One would mean that the save went through
    // or failed in silence.
    if (boxes->Shown.size() != 2u) return "boxes shown: " + std::to_string(boxes->Shown.size());
    if (boxes->Shown[1].Text != c.report) return "report: " + boxes->Shown[1].Text;
    if (boxes->Shown[1].Caption != app->Title) return "caption: " + boxes->Shown[1].Caption;
    if (boxes->Shown[1].Icon != common::TMsgIcon::Error) return "icon";
    if (!TimeForm->Visible()) return "clock window hidden";
    if (!ManagerForm->StopButton->isEnabled()) return "stop disabled";
    if (State().WorkMinutes != 2u) return "counter reset";
    if (TimeForm->WorkingEdit->Text() != "00:02 h") return "working " + TimeForm->WorkingEdit->Text();
    if (TimeForm->StartEdit->Text() != "09:00 h") return "start " + TimeForm->StartEdit->Text();
    if (TimeForm->ClockEdit->Text() != "09:02 h") return "clock " + TimeForm->ClockEdit->Text();
    // The failed stop has to use up the error code. If it stayed pending, the next save would fail
    // because of an old error.
    if (platform::PendingIOResult() != 0) return "code left pending";
    return "";
  };
  if (c.withoutPrivileges) {
    // The other user needs the right to pass through the directory. Without it the open would
    // already fail on the path, and not on the read-only file this case is about.
    std::filesystem::permissions(dir.Path(), std::filesystem::perms::owner_all |
                                                 std::filesystem::perms::others_exec);
    const auto run = testsupport::RunWithoutPrivileges(
        path, [&] { return failedStopMismatch().empty() ? 0 : 1; });
    if (!run.skipped.empty()) GTEST_SKIP() << run.skipped;
    ASSERT_EQ(run.code, 0) << "the stop without root's privileges did not fail as it should";
  } else {
    ASSERT_EQ(failedStopMismatch(), "");
  }

  c.repair(path);
  // The failed save must not have left part of a record behind, or the retry would append after
  // the stray bytes.
  EXPECT_EQ(ReadBytes(path), DatabaseBytes(2));
  Tick(9, 3);
  EXPECT_EQ(TimeForm->WorkingEdit->Text(), "00:03 h");
  // Empties the list of boxes, so that the single question of the retry can be counted by itself.
  boxes->Forget();
  Stop(TMsgAnswer::Yes);
  EXPECT_EQ(boxes->Shown.size(), 1u);
  EXPECT_EQ(ReadBytes(path), Concat(DatabaseBytes(2), {12, 9, 0, 9, 3, 21, 12, 26}));
  ExpectStopped();
}

INSTANTIATE_TEST_SUITE_P(Causes, FailedStopTest, ::testing::ValuesIn(kStopFailures),
                         [](const auto& info) { return std::string(info.param.name); });

// A full disk at any one step of the stop's save, the running record's
// steps included: the session is then saved once, or not at all and goes
// on, and what is left in the state folder never offers it again.
TEST_F(SessionTest, DiskFullAtEachStepSavesOnceOrNotAtAll) {
  std::string path = OpenDatabase(1);
  StartSession(4, 9, 0);
  Tick(9, 1);
  platform::faults::Clear();
  Stop(TMsgAnswer::Yes);
  // A first stop without a failure measures how many steps there are. The loop below takes its
  // length from this, so it adapts when the save gains or loses a step.
  const long steps = platform::faults::StepsTaken();
  // The sum is 12, the steps on the database file alone. The record's own steps come on top, hence
  // "at least".
  ASSERT_GE(steps, 1 + 1 + 1 + 8 + 1);  // open, size, seek, eight writes, close
  const Bytes saved = Concat(DatabaseBytes(1), {4, 9, 0, 9, 1, 21, 12, 26});
  ASSERT_EQ(ReadBytes(path), saved);

  int savedRuns = 0, refusedRuns = 0;
  // The round at steps + 1 puts the failure beyond the last step counted and so covers an
  // undisturbed save as well.
  for (long n = 1; n <= steps + 1; ++n) {
    SCOPED_TRACE("failing step " + std::to_string(n));
    // Puts the database back to one record, since the round before may have appended to it.
    testsupport::WriteBytes(path, DatabaseBytes(1));
    StartSession(4, 9, 0);
    Tick(9, 1);
    boxes->Forget();
    // The count has to start at the stop. Otherwise step n could fall into the start or the tick
    // above, which also write the running record.
    platform::faults::Clear();
    platform::faults::FailStep(n, platform::ioDiskFull);
    Stop(TMsgAnswer::Yes);
    // Takes the planned failure away before the checks and the second stop, which have to work
    // with a disk that behaves normally.
    platform::faults::Clear();
    // The file decides which outcome is checked. A partly written record matches neither branch
    // and fails in the second one, where the old bytes are expected.
    if (ReadBytes(path) == saved) {
      ++savedRuns;
      ExpectStopped();
    } else {
      ++refusedRuns;
      EXPECT_EQ(ReadBytes(path), DatabaseBytes(1));
      ASSERT_EQ(boxes->Shown.size(), 2u);
      const std::string& text = boxes->Shown[1].Text;
      EXPECT_TRUE(text == "Disk full." || text.rfind("Die Zeitwerte wurden nicht gespeichert.", 0) == 0)
          << text;
      EXPECT_TRUE(TimeForm->Visible());
      EXPECT_TRUE(ManagerForm->StopButton->isEnabled());
      EXPECT_EQ(State().WorkMinutes, 1u);
      // Ends the session that went on, so the next round starts without one. Answering No must
      // also leave the database as it was.
      Stop(TMsgAnswer::No);
      EXPECT_EQ(ReadBytes(path), DatabaseBytes(1));
    }
    // A new program finds nothing it would save again.
    ForgetRunningSession();
    for (auto& f : session::FindEndedSessions(RecordDirectory())) {
      // A record may remain when its removal was the step that failed. It then has to be
      // recognised as already in the database, or a later start would save the same session twice.
      EXPECT_EQ(session::Look(f), session::TFoundKind::AlreadySaved) << f.Path();
      f.Discard();
    }
  }
  EXPECT_GT(savedRuns, 0);
  // More than the 12 steps on the database file must lead to a refusal, so some failures among the
  // running record's own steps have to stop the save too.
  EXPECT_GT(refusedRuns, 12);
}

// "Datenbank erstellen" enables the start before any database is chosen.
TEST_F(SessionTest, EmptyDatabaseNameFailsAndAnOpenedDatabaseThenSaves) {
  ManagerForm->CreateButton->Click();
  // Leaves just the manager and clock windows as they are; what the create button opened is hidden
  // without choosing a database, so the name stays empty.
  for (forms::TForm* form : app->Forms())
    if (form != ManagerForm && form != TimeForm) form->Hide();
  ASSERT_TRUE(State().DatabaseFileName.empty());
  StartSession(6, 9, 0);
  EXPECT_EQ(TimeForm->Caption(), "Horalind - " + store::CutPath(""));
  Tick(9, 1);
  boxes->Forget();
  Stop(TMsgAnswer::Yes);
  ASSERT_EQ(boxes->Shown.size(), 2u);
  EXPECT_EQ(boxes->Shown[1].Icon, common::TMsgIcon::Error);
  EXPECT_EQ(boxes->Shown[1].Caption, app->Title);
  EXPECT_TRUE(TimeForm->Visible());
  EXPECT_TRUE(ManagerForm->StopButton->isEnabled());
  EXPECT_EQ(State().WorkMinutes, 1u);

  TimeForm->ManagerButton->Click();
  std::string path = dir.File("NEU.TDB");
  testsupport::WriteBytes(path, DatabaseBytes(0));
  OpenPath(path);
  // The database was chosen in the middle of the session. The stop has to use the name that holds
  // now, not the empty one the session began with, and keeps the times 9:00 and 9:01.
  Stop(TMsgAnswer::Yes);
  EXPECT_EQ(ReadBytes(path), Concat(DatabaseBytes(0), {6, 9, 0, 9, 1, 21, 12, 26}));
  ExpectStopped();
}

}  // namespace
}  // namespace sessiontest
