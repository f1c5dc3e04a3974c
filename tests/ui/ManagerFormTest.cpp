// The manager window driven headless: buttons, open dialog and message boxes.
#include <QApplication>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "common/AppState.h"
#include "platform/ByteFile.h"
#include "store/Store.h"
#include "support/DatabaseFiles.h"
#include "support/HoralindFixture.h"
#include "ui/Unit2.h"
#include "ui/Unit4.h"

namespace {

using common::TMsgButtons;
using common::TMsgIcon;
namespace fs = std::filesystem;

// The box shows this text, a line break and the shortened path. In the comparisons the "\n" is
// joined to the path first, because two plain C strings cannot be added.
const char* const kDeleteQuestion = "Datenbank wirklich löschen ?";
const char* const kEraseFailed = "I/O Operation - Fehler";
const char* const kNoTimes = "Error: No Times saved in this file";

using testsupport::DatabaseOfSize;

// The enabled state of every button, in the order of the window's fields.
struct EnabledStates {
  // The constants below and Enabled() fill these by position. All are bool, so two swapped values
  // would compile without a warning and compare the wrong buttons.
  bool Create, Open, Delete, Start, Stop, Exit, Timetable, About, Help;
  bool operator==(const EnabledStates&) const = default;
};

// GoogleTest uses this to print a mismatch with the button names, where it would otherwise show
// raw bytes.
std::ostream& operator<<(std::ostream& os, const EnabledStates& e) {
  return os << "create " << e.Create << " open " << e.Open << " delete " << e.Delete
            << " start " << e.Start << " stop " << e.Stop << " exit " << e.Exit
            << " timetable " << e.Timetable << " about " << e.About << " help " << e.Help;
}

// Takes a fresh snapshot of the window on each call, so it has to be called again after every
// click.
EnabledStates Enabled() {
  const TManagerForm* m = ManagerForm;
  return {m->CreateButton->isEnabled(), m->OpenButton->isEnabled(),
          m->DeleteButton->isEnabled(), m->StartButton->isEnabled(),
          m->StopButton->isEnabled(),   m->ExitButton->isEnabled(),
          m->TimetableButton->isEnabled(), m->AboutButton->isEnabled(),
          m->BitBtn1->isEnabled()};
}

// Delete, Start, Stop and Timetable are off until a database is chosen or "Datenbank erstellen" is
// pressed.
const EnabledStates kAtStart{true, true, false, false, false, true, false, true, true};
// Differs from kAtStart in Delete, Start and Timetable. Stop stays off, as no session is running.
const EnabledStates kWithDatabase{true, true, true, true, false, true, true, true, true};

// Answers for dialogs and boxes are laid down first and the button is pressed afterwards, because
// Click() runs the whole handler, questions included, before it returns. The tests then read the
// boxes recorded in boxes->Shown, the application state and the file itself. Open is public
// because the functions in the table of EnabledCase call it from outside the class.
class ManagerFormTest : public testsupport::HoralindTest {
 public:
  // The open dialog answers OK with path, or is cancelled for an empty one.
  void Open(const std::string& path) {
    ScriptOpenDialog(path);
    ManagerForm->OpenButton->Click();
  }

 protected:
  // The answer has to be waiting before the click, since the handler asks its question during the
  // click.
  void AskDelete(bool yes) {
    if (yes) boxes->AnswerYes(); else boxes->AnswerNo();
    ManagerForm->DeleteButton->Click();
  }
  // Reads the name from the shared application state, not from the dialog, so it shows what the
  // handler really took over.
  std::string Database() const { return common::AppState().DatabaseFileName; }
};

TEST_F(ManagerFormTest, WindowAsDesigned) {
  TManagerForm* m = ManagerForm;
  EXPECT_EQ(app->MainForm(), m);
  EXPECT_EQ(m->Caption(), "Horalind");
  EXPECT_EQ(m->pos(), QPoint(388, 169));
  EXPECT_EQ(m->size(), QSize(189, 354));
  EXPECT_EQ(m->minimumSize(), m->maximumSize()) << "the border is fixed";
  EXPECT_FALSE(m->windowFlags() & (Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                                   Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
  EXPECT_EQ(m->DefaultButton(), nullptr);
  EXPECT_EQ(m->CancelButton(), nullptr);

  // "Beenden" has the door glyph but runs its own handler, not a close.
  EXPECT_EQ(m->ExitButton->Kind(), forms::TBitBtnKind::Custom);
  EXPECT_FALSE(m->ExitButton->icon().isNull());
  const QIcon help = m->BitBtn1->icon();
  ASSERT_FALSE(help.isNull());
  const QSize glyph = m->BitBtn1->iconSize();
  // The two renderings must differ at the size the button draws, so that a disabled button can be
  // told from an enabled one.
  EXPECT_NE(help.pixmap(glyph, QIcon::Normal).toImage(),
            help.pixmap(glyph, QIcon::Disabled).toImage());
  // Qt derives Alt+A from the "&" in the caption "&About", so a changed caption changes the
  // shortcut as well.
  EXPECT_EQ(m->AboutButton->shortcut(), QKeySequence(Qt::ALT | Qt::Key_A));
}

// Tab walks the buttons in the designed order and skips disabled ones.
TEST_F(ManagerFormTest, TabOrder) {
  // Without an active window QApplication::focusWidget() is null and the walk has nothing to send
  // its keys to.
  QApplication::setActiveWindow(ManagerForm);
  // Always notes nine stops, one for each button. With fewer enabled, the walk wraps around and
  // the list repeats from its start, which also checks the step from the last button back to the
  // first.
  auto walk = [] {
    std::vector<std::string> seen;
    ManagerForm->CreateButton->setFocus(Qt::TabFocusReason);
    for (int i = 0; i < 9; ++i) {
      auto* b = qobject_cast<QPushButton*>(QApplication::focusWidget());
      seen.push_back(b ? b->text().toStdString() : "?");
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    return seen;
  };
  // Five buttons are enabled at the start, so stops 6 to 9 repeat the first four.
  EXPECT_EQ(walk(), (std::vector<std::string>{"Datenbank erstellen", "Datenbank öffnen", "Beenden",
                                              "&About", "Hilfe", "Datenbank erstellen",
                                              "Datenbank öffnen", "Beenden", "&About"}));
  // Creating turns on Delete, Start and Timetable but not Stop. Stop is enabled by hand so that
  // all nine take part and the list has no repeats.
  ManagerForm->CreateButton->Click();
  ManagerForm->StopButton->setEnabled(true);
  EXPECT_EQ(walk(), (std::vector<std::string>{
                        "Datenbank erstellen", "Datenbank öffnen", "Datenbank löschen",
                        "Arbeit starten", "Arbeit stoppen", "Beenden", "Datensätze zeigen",
                        "&About", "Hilfe"}));
}

// One way to reach a state of the buttons, with the state it must lead to. act is a plain function
// pointer, so its lambdas can capture nothing and get the fixture and the file name as arguments.
struct EnabledCase {
  const char* name;
  // Returns the DatabaseFileName expected afterwards.
  std::string (*act)(ManagerFormTest&, const std::string& file);
  EnabledStates expected;
};

// GoogleTest finds PrintTo through the namespace of its argument, so it has to stay in the same
// namespace as EnabledCase.
void PrintTo(const EnabledCase& c, std::ostream* os) { *os << c.name << ": " << c.expected; }

class EnabledOverRun : public ManagerFormTest,
                       public ::testing::WithParamInterface<EnabledCase> {};

TEST_P(EnabledOverRun, DatabaseButtons) {
  const std::string file = dir.File("ZEIT.TDB");
  // Makes sure the run begins in the starting state, so that any difference found below comes from
  // act alone.
  ASSERT_EQ(Enabled(), kAtStart);
  const std::string name = GetParam().act(*this, file);
  EXPECT_EQ(Enabled(), GetParam().expected);
  EXPECT_EQ(Database(), name);
  EXPECT_TRUE(boxes->Shown.empty());
}

INSTANTIATE_TEST_SUITE_P(
    ManagerForm, EnabledOverRun,
    ::testing::Values(
        EnabledCase{"OpenOK",
                    [](ManagerFormTest& t, const std::string& f) {
                      // A file of 6 bytes holds no records, and the buttons are enabled all the
                      // same: the contents play no part in this.
                      testsupport::WriteBytes(f, DatabaseOfSize(6));
                      t.Open(f);
                      return f;
                    },
                    kWithDatabase},
        // A typed name of a file that does not exist is taken as it is.
        EnabledCase{"OpenMissingName",
                    [](ManagerFormTest& t, const std::string& f) {
                      t.Open(f);
                      return f;
                    },
                    kWithDatabase},
        EnabledCase{"OpenCancelled",
                    [](ManagerFormTest& t, const std::string&) {
                      t.Open("");
                      return std::string();
                    },
                    kAtStart},
        // Enabled at once, before the dialog has chosen anything.
        EnabledCase{"Create",
                    [](ManagerFormTest&, const std::string&) {
                      // The name is expected to be still empty although the database buttons are
                      // on. EmptyDatabaseName builds on this state.
                      ManagerForm->CreateButton->Click();
                      return std::string();
                    },
                    kWithDatabase},
        // Disabled buttons cannot be pressed.
        EnabledCase{"DisabledPressed",
                    [](ManagerFormTest&, const std::string&) {
                      // If the clicks got through, Delete would ask its question and Timetable
                      // would report missing times, and the check for no boxes would fail.
                      ManagerForm->DeleteButton->Click();
                      ManagerForm->TimetableButton->Click();
                      return std::string();
                    },
                    kAtStart}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ManagerFormTest, CancelAfterOpenKeepsDatabase) {
  const std::string file = dir.File("ZEIT.TDB");
  // The file is never written. An open dialog answered with OK is enough to set the name.
  Open(file);
  Open("");
  EXPECT_EQ(Database(), file);
  EXPECT_EQ(Enabled(), kWithDatabase);
  // A second file replaces the first.
  const std::string other = dir.File("ANDERE.TDB");
  Open(other);
  EXPECT_EQ(Database(), other);
}

// Filter and index are set on each use; the chosen name stays for the next.
TEST_F(ManagerFormTest, OpenDialogSetUpOnEveryUse) {
  struct Seen {
    std::string filter;
    int index;
    std::string name;
  };
  std::vector<Seen> seen;
  const std::string file = dir.File("ZEIT.TDB");
  // The hook stands in for the dialog: it runs when the handler executes the dialog, and returning
  // true means OK.
  forms::TOpenDialog::SetExecuteHook([&](forms::TOpenDialog& d) {
    // The values are noted before FileName is set. The other way round, the first entry would
    // already hold the chosen name instead of an empty one.
    seen.push_back({d.Filter, d.FilterIndex, d.FileName});
    d.FileName = file;
    return true;
  });
  ManagerForm->OpenButton->Click();
  // Spoils both values between the two uses. A handler that set them only once would show
  // "Alles|*" and 2 the second time.
  ManagerForm->OpenDialog->Filter = "Alles|*";
  ManagerForm->OpenDialog->FilterIndex = 2;
  ManagerForm->OpenButton->Click();

  ASSERT_EQ(seen.size(), 2u);
  for (const Seen& s : seen) {
    EXPECT_EQ(s.filter, "Horalind (*.TDB)|*.TDB|Alle Dateien (*.*)|*.*");
    EXPECT_EQ(s.index, 1);
  }
  EXPECT_EQ(seen[0].name, "");
  EXPECT_EQ(seen[1].name, file);
}

// A file size and whether the window must treat such a file as having records.
struct RecordsCase {
  const char* name;
  int size;  // -1: no file
  bool hasRecords;
};

void PrintTo(const RecordsCase& c, std::ostream* os) {
  *os << c.name << ": ";
  if (c.size < 0) *os << "no file";
  else *os << c.size << " bytes";
  *os << (c.hasRecords ? ", records" : ", no records");
}

class RecordsTest : public ManagerFormTest, public ::testing::WithParamInterface<RecordsCase> {};

TEST_P(RecordsTest, ShowsErrorWithoutRecords) {
  const std::string file = dir.File("ZEIT.TDB");
  // Size 0 writes an empty file and -1 writes none, so the two cases stay apart.
  if (GetParam().size >= 0) testsupport::WriteBytes(file, DatabaseOfSize(GetParam().size));
  Open(file);
  ManagerForm->TimetableButton->Click();
  // The browser is left to show what it makes of the file.
  EXPECT_EQ(TimetableForm->Visible(), GetParam().hasRecords);
  if (GetParam().hasRecords) {
    TimetableForm->Hide();
    // For sizes such as 7 or 13 the browser may put up boxes of its own. Only the message about
    // missing times must not be among them.
    const std::vector<std::string> texts = boxes->Texts();
    EXPECT_EQ(std::count(texts.begin(), texts.end(), kNoTimes), 0);
  } else {
    ASSERT_EQ(boxes->Shown.size(), 1u);
    EXPECT_EQ(boxes->Shown[0].Caption, "Error");
    EXPECT_EQ(boxes->Shown[0].Text, kNoTimes);
    EXPECT_EQ(boxes->Shown[0].Buttons, TMsgButtons::OK);
    // The test only looks: the file is as it was.
    if (GetParam().size >= 0) {
      EXPECT_EQ(testsupport::ReadBytes(file), DatabaseOfSize(GetParam().size));
    } else {
      // Looking for records must not create the file as a side effect.
      EXPECT_FALSE(fs::exists(file));
    }
  }
}

// The limit lies between 6 and 7 bytes: a single byte after the first 6 counts as records. A whole
// record is not asked for, so 13 bytes give the same result as 14.
INSTANTIATE_TEST_SUITE_P(ManagerForm, RecordsTest,
                         ::testing::Values(RecordsCase{"Empty", 0, false},
                                           RecordsCase{"SignatureOnly", 6, false},
                                           RecordsCase{"OneByteMore", 7, true},
                                           RecordsCase{"NoWholeRecord", 13, true},
                                           RecordsCase{"OneRecord", 14, true},
                                           RecordsCase{"Missing", -1, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ManagerFormTest, DeleteQuestionShowsShortPath) {
  const std::string file = dir.File("ZEIT.TDB");
  testsupport::WriteBytes(file, DatabaseOfSize(14));
  Open(file);
  AskDelete(false);

  ASSERT_EQ(boxes->Shown.size(), 1u);
  const common::TMessageRequest& q = boxes->Shown[0];
  EXPECT_EQ(q.Caption, "Confirm");
  EXPECT_EQ(q.Icon, TMsgIcon::Question);
  EXPECT_EQ(q.Buttons, TMsgButtons::YesNo);
  EXPECT_EQ(q.Text, std::string(kDeleteQuestion) + "\n" + store::CutPath(file));
  // Everything after the first line break, which is the shortened path alone.
  const std::string line2 = q.Text.substr(q.Text.find('\n') + 1);
  // The comparison with CutPath above would also hold if CutPath returned the path unchanged. This
  // check makes sure that it was really shortened, and the next that the file name survived.
  EXPECT_NE(line2, file);
  EXPECT_TRUE(line2.ends_with("ZEIT.TDB")) << line2;
  // No keeps the file.
  EXPECT_EQ(testsupport::ReadBytes(file), DatabaseOfSize(14));
}

TEST_F(ManagerFormTest, YesErasesAnyFile) {
  // A database without records, a larger one, a text that is no database and an empty file:
  // erasing must not depend on the contents.
  const std::vector<testsupport::Bytes> contents = {
      DatabaseOfSize(6), DatabaseOfSize(22), {'k', 'e', 'i', 'n', 'e', ' ', 'D', 'B'}, {}};
  for (const auto& content : contents) {
    const std::string file = dir.File("X.TDB");
    testsupport::WriteBytes(file, content);
    Open(file);
    // Drops the boxes of the previous pass, so that the list below holds only this pass's
    // question.
    boxes->Forget();
    AskDelete(true);
    EXPECT_FALSE(fs::exists(file)) << content.size() << " bytes";
    EXPECT_EQ(boxes->Texts(), std::vector<std::string>{kDeleteQuestion + ("\n" + store::CutPath(file))});
    // Nothing else changes.
    EXPECT_EQ(Database(), file);
    // The name and the buttons stay although the file is gone, so "Datenbank löschen" can be
    // pressed again. The next test does just that.
    EXPECT_EQ(Enabled(), kWithDatabase);
  }
}

TEST_F(ManagerFormTest, EraseOfMissingFileFails) {
  const std::string file = dir.File("ZEIT.TDB");
  testsupport::WriteBytes(file, DatabaseOfSize(6));
  Open(file);
  AskDelete(true);
  ASSERT_FALSE(fs::exists(file));
  boxes->Forget();

  // The question still comes first, even though there is no file left: box 0 is the question and
  // box 1 the error.
  AskDelete(true);
  ASSERT_EQ(boxes->Shown.size(), 2u);
  EXPECT_EQ(boxes->Shown[1].Caption, "Error");
  EXPECT_EQ(boxes->Shown[1].Text, kEraseFailed);
  EXPECT_EQ(Database(), file);
  EXPECT_EQ(Enabled(), kWithDatabase);
}

// The records test keeps no failure for a later erase to report.
TEST_F(ManagerFormTest, FailedRecordsTestNotReportedByErase) {
  const std::string file = dir.File("ZEIT.TDB");
  // There is no file yet, so the records test that follows is bound to fail.
  Open(file);
  ManagerForm->TimetableButton->Click();
  ASSERT_EQ(boxes->Texts(), std::vector<std::string>{kNoTimes});

  // Now the file exists and the erase must succeed. An error code left over from the records test
  // would bring up a second box.
  testsupport::WriteBytes(file, DatabaseOfSize(6));
  boxes->Forget();
  AskDelete(true);
  EXPECT_FALSE(fs::exists(file));
  EXPECT_EQ(boxes->Shown.size(), 1u) << "only the question";
}

// As while the record browser holds the file open.
TEST_F(ManagerFormTest, FileHeldOpen) {
  const std::string file = dir.File("ZEIT.TDB");
  testsupport::WriteBytes(file, DatabaseOfSize(14));
  platform::TByteFile held;
  held.Assign(file);
  // Keeps the file open from here until Close(), so both handlers meet a file in use. The ASSERT
  // makes sure the hold is real; otherwise the erase would simply succeed.
  held.Reset();
  ASSERT_EQ(platform::IOResult(), 0);
  Open(file);

  AskDelete(true);
  // With 14 bytes this file would normally open the browser, as the case OneRecord shows. The
  // message about missing times therefore comes from the file being held.
  ManagerForm->TimetableButton->Click();
  // Released before the contents are read back to show that the refused erase left them untouched.
  held.Close();
  EXPECT_EQ(boxes->Texts(),
            (std::vector<std::string>{kDeleteQuestion + ("\n" + store::CutPath(file)),
                                      kEraseFailed, kNoTimes}));
  EXPECT_EQ(testsupport::ReadBytes(file), DatabaseOfSize(14));
}

// "Datenbank erstellen" before any database is chosen leaves the name empty:
// both handlers end in order with their own boxes only.
TEST_F(ManagerFormTest, EmptyDatabaseName) {
  // Enables Delete and Timetable while the name is still empty, which is the only reason the next
  // two clicks have any effect.
  ManagerForm->CreateButton->Click();
  AskDelete(true);
  ManagerForm->TimetableButton->Click();
  EXPECT_EQ(boxes->Texts(),
            (std::vector<std::string>{kDeleteQuestion + ("\n" + store::CutPath("")), kEraseFailed,
                                      kNoTimes}));
  EXPECT_EQ(Database(), "");
  // Neither handler may leave an error code behind that a later file operation would take for its
  // own.
  EXPECT_EQ(platform::PendingIOResult(), 0);
}

TEST_F(ManagerFormTest, AboutAndHelpAskNothing) {
  ManagerForm->AboutButton->Click();
  ManagerForm->BitBtn1->Click();
  EXPECT_TRUE(boxes->Shown.empty());
  EXPECT_FALSE(app->Terminated());
  EXPECT_EQ(Enabled(), kAtStart);
}

// A real mouse click on "Beenden" ends the message loop, with nothing asked.
TEST_F(ManagerFormTest, ExitEndsMessageLoop) {
  // With the database buttons on, "Beenden" must still leave without a question.
  ManagerForm->CreateButton->Click();
  bool timedOut = false;
  // A timer of 0 ms fires only once the message loop is running, so the click falls inside Run()
  // and not before it.
  QTimer::singleShot(0, [] { QTest::mouseClick(ManagerForm->ExitButton, Qt::LeftButton); });
  QTimer safety;
  safety.setSingleShot(true);
  // If the click does not end the loop, this does after 5 seconds, and the test fails instead of
  // hanging. The flag is needed because Terminated() is true in both cases.
  QObject::connect(&safety, &QTimer::timeout, [&] {
    timedOut = true;
    app->Terminate();
  });
  safety.start(5000);
  app->Run();
  EXPECT_FALSE(timedOut);
  EXPECT_TRUE(app->Terminated());
  EXPECT_TRUE(boxes->Shown.empty());
}

}  // namespace
