// The create-database dialog driven headless, on temporary directories and
// drives given through the drive seam.
#include <QApplication>
#include <QKeyEvent>
#include <QTest>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "common/AppState.h"
#include "platform/InOut.h"
#include "store/Store.h"
#include "support/DatabaseFiles.h"
#include "support/FakeDrives.h"
#include "support/HoralindFixture.h"
#include "ui/Horalind.h"
#include "ui/Unit2.h"
#include "ui/Unit3.h"
#include "ui/Unit4.h"

namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;
using testsupport::Bytes;
using testsupport::ReadBytes;

// The whole text of an error box as the dialog shows it: a heading line, a line break, then the
// reason. The tests compare these strings exactly, so a changed word or a lost line break fails
// them.
const std::string kExists = "I/O Operation - Fehler\nDatei vorhanden";
const std::string kUnknown = "I/O Operation - Fehler\nUnbekannter Fehler";
const std::string kNoName = "Bitte geben Sie einen Dateinamen ein";
// The full content of a database without records. Comparing a file with it proves both that the
// signature was written whole and that nothing follows it.
const Bytes kSignature(std::begin(store::Signature), std::end(store::Signature));

// Sends the key straight to the widget, past the event queue, so its handlers have run by the time
// this returns and no active window is needed. The release follows the press because controls may
// act on either.
void Press(QWidget* target, int key) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
  QApplication::sendEvent(target, &press);
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
  QApplication::sendEvent(target, &release);
}

// Runs step in a child process and gives its result (0..250), -1 when the
// child did not end normally.
int InChild(const std::function<int()>& step) {
  // The child works on a copy of the test process, so what it changes in memory or in its limits
  // never reaches the parent. Leaving by _exit skips the destructors and exit handlers of that
  // copy, which would otherwise clean up things the parent still uses. Only the low eight bits of
  // the result survive: 3 stays 3, but 256 would read as 0.
  const pid_t pid = fork();
  if (pid == 0) _exit(step() & 0xff);
  int status = 0;
  // The failed fork is tested first, because waitpid with -1 would wait for any child at all.
  // WEXITSTATUS below means something only once WIFEXITED has held.
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// The running program with its windows, plus fake drives and a small directory tree to create
// databases in. The helpers go through the controls as a user would, and the tests then look at
// the boxes shown, the current database name and the disk.
class CreateDatabaseFormTest : public testsupport::HoralindTest {
 protected:
  void SetUp() override {
    HoralindTest::SetUp();
    // The inner directory gives the list below "daten" an entry to open. Tests that count the
    // files or look for stray ones rely on nothing but directories being there at the start.
    fs::create_directories(dir.File("daten/projekt"));
  }
  TCreateDatabaseForm* D() const { return CreateDatabaseForm; }
  // "Datenbank erstellen", then what the message loop delivers right after.
  void ShowDialog() {
    // The click returns before the dialog's first display has been handled. Processing the events
    // delivers it, including the probe of the current drive, so later steps meet a dialog that has
    // settled.
    ManagerForm->CreateButton->Click();
    QCoreApplication::processEvents();
  }
  // Shows the dialog open on directory with name typed, and presses OK.
  void CreateIn(const std::string& directory, const std::string& name) {
    // Directory and name are set after the dialog has been displayed and before OK, which builds
    // the path from both. An empty name is passed on as it is.
    ShowDialog();
    D()->DirectoryListBox->SetDirectory(directory);
    D()->FileNameEdit->SetText(name);
    D()->OKButton->Click();
  }
  void PickDrive(const std::string& drive) {
    // findText gives -1 for a drive that is not listed. The ASSERT then leaves this helper only,
    // not the calling test. Qt reports an index change only when the index differs, so picking the
    // drive already selected triggers nothing.
    const int index = D()->DriveComboBox->findText(forms::Q(drive));
    ASSERT_GE(index, 0) << drive;
    D()->DriveComboBox->setCurrentIndex(index);  // as the user's pick arrives
  }
  std::string Database() const { return common::AppState().DatabaseFileName; }
  // Every box the dialog showed is an error box of its own.
  void ExpectOwnBoxes() const {
    // With no box shown the loop checks nothing and passes, so callers compare the texts as well.
    for (const auto& r : boxes->Shown) {
      EXPECT_EQ(r.Caption, "Error") << r.Text;
      EXPECT_EQ(r.Icon, common::TMsgIcon::Error);
    }
  }

  // A member, and so constructed before SetUp creates the forms: the windows see these drives from
  // the start. TearDown has destroyed the application before the member goes.
  testsupport::FakeDrives drives;
};

TEST_F(CreateDatabaseFormTest, WindowAsDesigned) {
  TCreateDatabaseForm* d = D();
  ASSERT_NE(d, nullptr);
  EXPECT_FALSE(d->Visible());
  EXPECT_EQ(d->Caption(), "Neue Datenbank erstellen");
  EXPECT_EQ(d->pos(), QPoint(314, 211));
  EXPECT_EQ(d->size(), QSize(291, 184));
  // Equal minimum and maximum sizes leave no room for resizing.
  EXPECT_EQ(d->minimumSize(), d->maximumSize()) << "the border is fixed";
  EXPECT_FALSE(d->windowFlags() & (Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                                   Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
  EXPECT_EQ(d->font().pixelSize(), 11);

  struct Place {
    QWidget* control;
    const char* name;
    QRect rect;
  };
  const Place places[] = {
      {d->FileNameEdit, "FileNameEdit", {8, 8, 185, 21}},
      {d->DriveComboBox, "DriveComboBox", {8, 152, 185, 19}},
      {d->DirectoryListBox, "DirectoryListBox", {8, 40, 185, 97}},
      {d->OKButton, "OKButton", {209, 8, 72, 25}},
      {d->CancelButton, "CancelButton", {209, 41, 72, 25}},
  };
  for (const auto& p : places) {
    EXPECT_EQ(p.control->geometry(), p.rect) << p.name;
    EXPECT_EQ(p.control->objectName().toStdString(), p.name);
  }
  EXPECT_EQ(d->FileNameEdit->Text(), "");
  EXPECT_EQ(d->DirectoryListBox->ItemHeight(), 16);
  EXPECT_EQ(d->OKButton->Caption(), "OK");
  EXPECT_EQ(d->CancelButton->Caption(), "Abbruch");
  EXPECT_EQ(d->DefaultButton(), d->OKButton);
  // The qualified call is needed because the dialog's own CancelButton member hides the TForm
  // function of that name, which gives the button Escape presses.
  EXPECT_EQ(d->forms::TForm::CancelButton(), d->CancelButton);
  EXPECT_FALSE(d->OKButton->icon().isNull());
  EXPECT_FALSE(d->CancelButton->icon().isNull());

  // Tab order.
  QWidget* w = d->FileNameEdit;
  // Follows Qt's focus chain from the name field. The chain also holds widgets that take no focus,
  // so those are stepped over before the next link is compared with the expected control.
  for (QWidget* next : {static_cast<QWidget*>(d->DriveComboBox),
                        static_cast<QWidget*>(d->DirectoryListBox),
                        static_cast<QWidget*>(d->OKButton),
                        static_cast<QWidget*>(d->CancelButton)}) {
    while (w->nextInFocusChain()->focusPolicy() == Qt::NoFocus) w = w->nextInFocusChain();
    EXPECT_EQ(w->nextInFocusChain(), next) << next->objectName().toStdString();
    w = next;
  }
}

// Uses no fixture, since the fixture would already have created the forms before an observer could
// be set. The inner block destroys the application before the globals are reset for the last time.
TEST(CreateDatabaseFormStartUp, CreatedBetweenTheFirstTwoProgressSteps) {
  testsupport::ResetGlobals();
  testsupport::FakeDrives drives;
  std::vector<std::pair<int, bool>> seen;
  {
    forms::TApplication app;
    testsupport::ScriptedBoxes boxes;
    // Notes at each progress step whether the dialog exists yet. The lambda refers to a local
    // vector, so the observer is taken out again as soon as the forms are created.
    SetSplashStepObserver([&](int n) { seen.push_back({n, CreateDatabaseForm != nullptr}); });
    CreateForms();
    SetSplashStepObserver({});
    EXPECT_FALSE(CreateDatabaseForm->Visible());
    EXPECT_EQ(drives.probes, 0) << "start-up waits on no drive";
  }
  // Must stop the test when it fails, because the next lines index the second and third entries.
  ASSERT_GE(seen.size(), 3u);
  // The form is missing at step 1 and present at step 2, so it was created between the two.
  EXPECT_EQ(seen[1], std::make_pair(1, false));
  EXPECT_EQ(seen[2], std::make_pair(2, true));
  testsupport::ResetGlobals();
}

TEST_F(CreateDatabaseFormTest, CreateButtonShowsTheDialogWithoutWaitingAndEnablesTheButtons) {
  ManagerForm->CreateButton->Click();
  EXPECT_TRUE(D()->Visible());
  EXPECT_FALSE(D()->isModal());
  EXPECT_TRUE(ManagerForm->StartButton->isEnabled());
  EXPECT_TRUE(ManagerForm->DeleteButton->isEnabled());
  EXPECT_TRUE(ManagerForm->TimetableButton->isEnabled());
  // No probe during the click itself: a drive that is slow to answer cannot hold up the button.
  // The probe comes with the events processed next.
  EXPECT_EQ(drives.probes, 0);
  QCoreApplication::processEvents();
  EXPECT_EQ(drives.probes, 1) << "the first display probes the current drive";
  // Cancelled: the buttons stay on.
  D()->CancelButton->Click();
  EXPECT_FALSE(D()->Visible());
  EXPECT_TRUE(ManagerForm->StartButton->isEnabled());
  EXPECT_EQ(Database(), "");
}

// One name typed into one directory and the file that must come of it. The texts are bare
// pointers, so whatever they point to has to outlive the test run.
struct PathCase {
  const char* label;
  const char* directory;  // "" for the temporary directory, else taken as it is
  const char* name;
  const char* file;       // the expected file within the directory
};

class CreatePaths : public CreateDatabaseFormTest,
                    public ::testing::WithParamInterface<PathCase> {};

TEST_P(CreatePaths, MakeTheFileFromDirectoryAndName) {
  const PathCase& c = GetParam();
  const std::string directory = *c.directory ? c.directory : dir.File("daten");
  // The root already ends in a slash; joining it like other directories would give "//name"
  // instead of "/name".
  const std::string expected = directory == "/" ? std::string("/") + c.file
                                                : directory + "/" + c.file;
  if (directory == "/") {
    // The name is the point, and nothing is to be written into the real
    // root: every file step fails, so the creation reports its failure.
    platform::faults::FailFromStep(1, platform::ioAccessDenied);
    // With the first and all later file steps failing, the test can check the path built for the
    // root without touching it. The path still becomes the current database although the creation
    // fails.
    CreateIn(directory, c.name);
    platform::faults::Clear();
    EXPECT_EQ(Database(), expected);
    EXPECT_FALSE(D()->Visible());
    EXPECT_EQ(boxes->Texts(), Strings{kUnknown});
    EXPECT_FALSE(fs::exists(expected));
    return;
  }
  CreateIn(directory, c.name);
  EXPECT_EQ(Database(), expected);
  EXPECT_FALSE(D()->Visible());
  // The streamed text is evaluated only when the expectation fails, that is when a box exists, so
  // front() is never called on an empty list.
  EXPECT_TRUE(boxes->Shown.empty()) << boxes->Texts().front();
  EXPECT_EQ(ReadBytes(expected), kSignature);
  EXPECT_EQ(std::distance(fs::directory_iterator(directory), fs::directory_iterator()), 2)
      << "the subdirectory and the new file, nothing else";
}

// The process number keeps the name apart from files of other runs in the real root. PathCase
// holds pointers into both strings, which therefore live at namespace scope, and the second is
// built from the first, so their order matters.
const std::string kRootName = "horalind-" + std::to_string(getpid()) + "-zeit";
const std::string kRootFile = kRootName + ".TDB";

// The extension is appended whatever was typed: "zeit.TDB" becomes "zeit.TDB.TDB", and three
// blanks are kept as a name rather than trimmed to an empty one. The labels become part of the
// test names, so they must be unique and free of blanks.
INSTANTIATE_TEST_SUITE_P(
    CreateDatabaseForm, CreatePaths,
    ::testing::Values(PathCase{"root", "/", kRootName.c_str(), kRootFile.c_str()},
                      PathCase{"directory", "", "zeit", "zeit.TDB"},
                      PathCase{"extensionTwice", "", "zeit.TDB", "zeit.TDB.TDB"},
                      PathCase{"blanks", "", "   ", "   .TDB"}),
    [](const auto& info) { return std::string(info.param.label); });

struct RefusedCase {
  const char* label;
  std::string name;
};

class RefusedNames : public CreateDatabaseFormTest,
                     public ::testing::WithParamInterface<RefusedCase> {};

// "projekt" exists below the directory, so the system itself would accept "projekt/zeit.TDB"; the
// separator has to be refused as part of a name. The long one comes to 304 bytes with its
// extension, above the usual limit of 255.
TEST_P(RefusedNames, ReportAnUnknownFailureAndCreateNothing) {
  const std::string directory = dir.File("daten");
  const std::string name = GetParam().name;
  CreateIn(directory, name);
  EXPECT_EQ(boxes->Texts(), Strings{kUnknown});
  ExpectOwnBoxes();
  // The refused path is nevertheless the current database afterwards, unlike with an empty name.
  EXPECT_EQ(Database(), directory + "/" + name + ".TDB");
  EXPECT_FALSE(D()->Visible());
  for (const auto& e : fs::recursive_directory_iterator(dir.Path()))
    EXPECT_TRUE(e.is_directory()) << e.path() << " was created";
}

INSTANTIATE_TEST_SUITE_P(CreateDatabaseForm, RefusedNames,
                         ::testing::Values(RefusedCase{"separator", "projekt/zeit"},
                                           RefusedCase{"tooLong", std::string(300, 'a')}),
                         [](const auto& info) { return std::string(info.param.label); });

// A name the file system takes, but that leaves no room for the journal a
// deletion puts beside the file: the store's own German reason is shown.
TEST_F(CreateDatabaseFormTest, ANameWithoutRoomForTheJournalIsRefusedWithItsReason) {
  const std::string directory = dir.File("daten");
  // 246 bytes and ".TDB" make 250, which fits into 255, but "-journal" adds 8 and gives 258. The
  // longest typed name that leaves room is 243 bytes.
  CreateIn(directory, std::string(246, 'b'));
  EXPECT_EQ(boxes->Texts(),
            Strings{"I/O Operation - Fehler\nDer Name ist zu lang: neben der Datenbank braucht "
                    "Horalind Platz für den Namen ihres Journals (\"-journal\" dahinter, "
                    "zusammen höchstens 255 Bytes)"});
  ExpectOwnBoxes();
  EXPECT_FALSE(D()->Visible());
  for (const auto& e : fs::recursive_directory_iterator(dir.Path()))
    EXPECT_TRUE(e.is_directory()) << e.path() << " was created";
}

TEST_F(CreateDatabaseFormTest, AnEmptyNameIsReportedAndKeepsTheDatabase) {
  // A marker that differs from anything the dialog could build, so an unchanged value shows that
  // the empty name was caught before the database name was set.
  common::AppState().DatabaseFileName = "/before.TDB";
  CreateIn(dir.File("daten"), "");
  EXPECT_EQ(boxes->Texts(), Strings{kNoName});
  ExpectOwnBoxes();
  EXPECT_EQ(Database(), "/before.TDB");
  EXPECT_FALSE(D()->Visible());
  EXPECT_FALSE(fs::exists(dir.File("daten/.TDB")));
}

TEST_F(CreateDatabaseFormTest, TheSameNameTwiceFindsTheFileAndLeavesItAsItIs) {
  const std::string file = dir.File("daten/zeit.TDB");
  CreateIn(dir.File("daten"), "zeit");
  ASSERT_EQ(ReadBytes(file), kSignature);
  // Records saved in between must survive the second try.
  const Bytes withRecords = testsupport::DatabaseBytes(2);
  testsupport::WriteBytes(file, withRecords);
  // Moves the current database away, so that finding the file's path there later proves the second
  // try set it even though the file already existed.
  common::AppState().DatabaseFileName = "/other.TDB";

  ShowDialog();
  EXPECT_EQ(D()->FileNameEdit->Text(), "zeit") << "the typed name survives hiding";
  EXPECT_EQ(D()->DirectoryListBox->Directory(), dir.File("daten"));
  // Enter in the name presses OK.
  D()->FileNameEdit->setFocus();
  Press(D()->FileNameEdit, Qt::Key_Return);
  EXPECT_EQ(boxes->Texts(), Strings{kExists});
  ExpectOwnBoxes();
  EXPECT_EQ(Database(), file) << "the existing file is the current database";
  EXPECT_EQ(ReadBytes(file), withRecords);
  EXPECT_FALSE(D()->Visible());
  // Enter on the drive list presses OK as well.
  ShowDialog();
  D()->DriveComboBox->setFocus();
  Press(D()->DriveComboBox, Qt::Key_Return);
  // The boxes add up over the test: the first entry is from the name field, the second from the
  // drive list.
  EXPECT_EQ(boxes->Texts(), (Strings{kExists, kExists}));
  EXPECT_FALSE(D()->Visible());
  EXPECT_EQ(ReadBytes(file), withRecords);
}

TEST_F(CreateDatabaseFormTest, AFileTheBrowserHoldsIsReportedAndLeftAsItIs) {
  const std::string file = dir.File("daten/zeit.TDB");
  const Bytes withRecords = testsupport::DatabaseBytes(3);
  testsupport::WriteBytes(file, withRecords);
  common::AppState().DatabaseFileName = file;
  // Showing the timetable keeps the database in use while the dialog tries to create the same
  // file. The outcome is the unknown failure, not the "exists" message a file that is merely there
  // gets.
  TimetableForm->Show();
  ASSERT_TRUE(boxes->Shown.empty());
  CreateIn(dir.File("daten"), "zeit");
  EXPECT_EQ(boxes->Texts(), Strings{kUnknown});
  // The bytes are read after hiding, so the comparison also covers what closing the browser does
  // to the file.
  TimetableForm->Hide();
  EXPECT_EQ(ReadBytes(file), withRecords);
  EXPECT_EQ(Database(), file);
}

TEST_F(CreateDatabaseFormTest, ADirectoryThatVanishedIsReported) {
  const std::string gone = dir.File("daten/projekt");
  ShowDialog();
  D()->DirectoryListBox->SetDirectory(gone);
  // Removed only after the list has opened it, so the dialog still names a directory that is gone.
  // The creation must fail and must not make the directory anew.
  fs::remove(gone);
  D()->FileNameEdit->SetText("zeit");
  D()->OKButton->Click();
  EXPECT_EQ(boxes->Texts(), Strings{kUnknown});
  EXPECT_EQ(Database(), gone + "/zeit.TDB");
  EXPECT_FALSE(fs::exists(gone));
}

TEST_F(CreateDatabaseFormTest, ADirectoryTheUserMayNotWriteIsReported) {
  const std::string closed = dir.File("daten");
  // Others get the right to pass through the temporary directory, and below to read and enter the
  // closed one, but not to write there. Without the right to pass, the attempt would fail for the
  // wrong reason.
  fs::permissions(dir.Path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  fs::permissions(closed, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
  const std::string file = closed + "/zeit.TDB";
  // The step gives a number for the first check that does not hold: 1 for the box, 2 for the
  // database name, 3 for a file left behind.
  const auto run = testsupport::RunWithoutPrivileges(closed, [&] {
    CreateIn(closed, "zeit");
    if (boxes->Texts() != Strings{kUnknown}) return 1;
    if (Database() != file) return 2;
    return fs::exists(file) ? 3 : 0;
  });
  ASSERT_TRUE(run.skipped.empty()) << run.skipped;
  EXPECT_EQ(run.code, 0);
  EXPECT_FALSE(fs::exists(file));
}

// A disk that takes three bytes and no more: the signature cannot be written
// whole, and the file goes again.
TEST_F(CreateDatabaseFormTest, AFullDiskIsReportedAndLeavesNoFile) {
  const std::string file = dir.File("daten/zeit.TDB");
  // Run in a child because the size limit holds for the whole process, and a lowered hard limit
  // cannot be raised again without privileges.
  const int code = InChild([&] {
    // Going past the limit raises SIGXFSZ, which ends the process by default. Ignored, it lets the
    // write fail with an error the creation can report.
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{3, 3};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 10;
    CreateIn(dir.File("daten"), "zeit");
    if (boxes->Texts() != Strings{kUnknown}) return 1;
    if (Database() != file) return 2;
    return fs::exists(file) ? 3 : 0;
  });
  EXPECT_EQ(code, 0);
  EXPECT_FALSE(fs::exists(file));
}

// Whichever step of the creation fails, the file is afterwards either the
// whole signature (a failed probe counts as a missing file) or not there.
TEST(CreateDatabaseFile, AFailingStepLeavesNoPartialFile) {
  testsupport::ResetGlobals();
  testsupport::TempDir dir;
  const std::string file = dir.File("zeit.TDB");
  int failures = 0;
  // Fails step 1, then step 2 and so on, each round starting without the file. The loop ends with
  // the round whose step number lies beyond the last step taken: nothing failed there, so the
  // creation must succeed.
  for (long step = 1;; ++step) {
    SCOPED_TRACE(testing::Message() << "step " << step);
    fs::remove(file);
    platform::faults::FailStep(step, platform::ioDiskFull);
    const int result = store::CreateDatabaseFile(file);
    // Read before Clear, while the count still belongs to this creation.
    const bool hit = platform::faults::StepsTaken() >= step;
    platform::faults::Clear();
    // The failure is given as the function's result; no I/O error may stay pending for a later
    // operation to pick up.
    EXPECT_EQ(platform::IOResult(), 0);
    if (!hit) {
      EXPECT_EQ(result, 0);
      EXPECT_EQ(ReadBytes(file), kSignature);
      break;
    }
    if (result == 0) {
      EXPECT_EQ(ReadBytes(file), kSignature);
    } else {
      ++failures;
      EXPECT_EQ(result, 2);
      EXPECT_FALSE(fs::exists(file));
    }
    // Keeps the test from running forever should the steps never come to an end.
    ASSERT_LT(step, 50);
  }
  EXPECT_GE(failures, 7) << "the creation, six writes and the close";
  testsupport::ResetGlobals();
}

// A highlighted entry does not count; Enter in the list opens it, as a double
// click does, and OK (here Enter in the name) puts the file into it.
TEST_F(CreateDatabaseFormTest, EnterInTheDirectoryListOpensTheHighlightedEntry) {
  const std::string directory = dir.File("daten");
  ShowDialog();
  forms::TDirectoryListBox* list = D()->DirectoryListBox;
  list->SetDirectory(directory);
  D()->FileNameEdit->SetText("zeit");
  const int sub = list->RowCount() - 1;
  ASSERT_EQ(list->RowText(sub), "projekt");
  // Lets the view lay out its rows before the position of one is asked for.
  QCoreApplication::processEvents();
  // The click goes to the viewport, since that is the widget of a Qt item view that receives the
  // mouse, and visualRect is given in its coordinates.
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                    list->visualRect(list->model()->index(sub, 0)).center());
  ASSERT_EQ(list->currentIndex().row(), sub);
  EXPECT_EQ(list->Directory(), directory) << "highlighted only";
  list->setFocus();
  Press(list, Qt::Key_Return);
  EXPECT_TRUE(D()->Visible()) << "Enter in the list presses no OK";
  EXPECT_EQ(list->Directory(), directory + "/projekt");
  EXPECT_EQ(D()->Caption(), "Horalind - " + D()->CutPath(directory + "/projekt"));
  EXPECT_FALSE(fs::exists(directory + "/zeit.TDB"));
  D()->FileNameEdit->setFocus();
  Press(D()->FileNameEdit, Qt::Key_Return);
  EXPECT_TRUE(boxes->Shown.empty());
  EXPECT_EQ(Database(), directory + "/projekt/zeit.TDB");
  EXPECT_TRUE(fs::exists(directory + "/projekt/zeit.TDB"));
  EXPECT_FALSE(fs::exists(directory + "/zeit.TDB"));
  EXPECT_FALSE(D()->Visible());
}

TEST_F(CreateDatabaseFormTest, CancelKeepsTheDatabaseAndTheTypedName) {
  // Opening a directory and typing a name must not touch the current database; both ways of
  // cancelling, button and Escape, are checked against this marker.
  common::AppState().DatabaseFileName = "/before.TDB";
  ShowDialog();
  D()->DirectoryListBox->SetDirectory(dir.File("daten"));
  D()->FileNameEdit->SetText("zeit");
  D()->CancelButton->Click();
  EXPECT_FALSE(D()->Visible());
  ShowDialog();
  EXPECT_EQ(D()->FileNameEdit->Text(), "zeit");
  // Escape presses Abbruch.
  Press(D()->FileNameEdit, Qt::Key_Escape);
  EXPECT_FALSE(D()->Visible());
  EXPECT_EQ(Database(), "/before.TDB");
  EXPECT_FALSE(fs::exists(dir.File("daten/zeit.TDB")));
  EXPECT_TRUE(boxes->Shown.empty());
}

TEST_F(CreateDatabaseFormTest, TheCaptionFollowsTheOpenDirectoryOnceItFirstChanges) {
  ShowDialog();
  // The first display finds the list on the current drive already.
  EXPECT_EQ(D()->Caption(), "Neue Datenbank erstellen");
  D()->DirectoryListBox->SetDirectory(dir.File("daten"));
  EXPECT_EQ(D()->Caption(), "Horalind - " + D()->CutPath(dir.File("daten")));
  // Spells out the shortened path, as the comparison before it would hold for whatever CutPath
  // returns. The folders before the last one are replaced by "..".
  EXPECT_EQ(D()->Caption(), "Horalind - /../daten");
  D()->CancelButton->Click();
  ShowDialog();
  EXPECT_EQ(D()->Caption(), "Horalind - /../daten") << "never set back";
}

TEST_F(CreateDatabaseFormTest, AReadyDriveOpensItsCurrentDirectory) {
  ShowDialog();
  PickDrive(drives.Ready);
  EXPECT_TRUE(boxes->Shown.empty());
  EXPECT_EQ(D()->DirectoryListBox->Directory(), drives.Ready);
  EXPECT_EQ(D()->Caption(), "Horalind - /../usb");
  fs::create_directory(drives.Ready + "/zeit");
  // Each drive keeps its own open directory: after a visit to the other drive, picking this one
  // again leads back to "zeit" and not to the drive's root.
  D()->DirectoryListBox->SetDirectory(drives.Ready + "/zeit");
  PickDrive(drives.Other);
  EXPECT_EQ(D()->Caption(), "Horalind - /../stick");
  PickDrive(drives.Ready);
  EXPECT_EQ(D()->Caption(), "Horalind - /../zeit") << "the last directory opened there";
  // OK makes the file in the open directory of that drive.
  D()->FileNameEdit->SetText("zeit");
  D()->OKButton->Click();
  EXPECT_EQ(Database(), drives.Ready + "/zeit/zeit.TDB");
  EXPECT_EQ(ReadBytes(Database()), kSignature);
}

// The drive is a pointer to member because the parameters exist apart from any fixture; the test
// applies it to its own FakeDrives object.
struct NotReadyCase {
  const char* label;
  const std::string testsupport::FakeDrives::*drive;
  bool unmount;  // taken out of the mount table after it was listed
};

class NotReadyDrives : public CreateDatabaseFormTest,
                       public ::testing::WithParamInterface<NotReadyCase> {};

TEST_P(NotReadyDrives, AreReportedAndBothControlsGoBackToTheRoot) {
  const std::string drive = drives.*(GetParam().drive);
  ShowDialog();
  // Starts from a ready drive other than the root, so that ending on "/" shows a real return and
  // not the initial state.
  PickDrive(drives.Other);
  ASSERT_EQ(D()->DirectoryListBox->Drive(), drives.Other);
  // Done after the drives were listed, so the entry can still be picked although its drive is
  // gone.
  if (GetParam().unmount) drives.Unmount(drive);
  const auto start = std::chrono::steady_clock::now();
  PickDrive(drive);
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(boxes->Texts(), Strings{"Keine Diskette im Laufwerk " + drive + " gefunden"});
  ExpectOwnBoxes();
  EXPECT_EQ(D()->DriveComboBox->Drive(), "/");
  EXPECT_EQ(D()->DirectoryListBox->Drive(), "/");
  EXPECT_EQ(forms::S(D()->DriveComboBox->currentText()), "/");
  // Allows 1.5 seconds on top of the probe's own bound for the rest of the work. A drive that
  // never answers would otherwise block the pick for good.
  EXPECT_LT(ms, platform::ProbeBoundMs + 1500) << "the probe is bounded";
  EXPECT_TRUE(D()->Visible());
}

INSTANTIATE_TEST_SUITE_P(
    CreateDatabaseForm, NotReadyDrives,
    ::testing::Values(NotReadyCase{"missingRoot", &testsupport::FakeDrives::Missing, false},
                      NotReadyCase{"neverAnswers", &testsupport::FakeDrives::Silent, false},
                      NotReadyCase{"unmounted", &testsupport::FakeDrives::Ready, true}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
