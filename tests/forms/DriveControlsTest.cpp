// The drive combo box and the directory list box on a tree of temporary
// directories that stand for drives.
#include <QTest>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "FormsFixture.h"
#include "forms/DirectoryListBox.h"
#include "forms/DriveComboBox.h"
#include "support/FakeDrives.h"

namespace formstest {
namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

// The process's current directory for one scope.
class InDirectory {
 public:
  // The old directory is stored before the body changes it; the other way round the destructor
  // would return to `dir`.
  explicit InDirectory(const std::string& dir) : before_(fs::current_path()) {
    fs::current_path(dir);
  }
  // Runs on an early return from a failed ASSERT too, so a later test does not start in a leftover
  // directory.
  ~InDirectory() { fs::current_path(before_); }

 private:
  fs::path before_;
};

// The drive tree is a member of the fixture, so it exists before SetUp() fills it and is destroyed
// only after TearDown() has taken the application down.
class DriveControlsTest : public FormsTest {
 protected:
  void SetUp() override {
    FormsTest::SetUp();
    // The mixed letter case tells a sort that ignores case from a plain byte sort, which would put
    // "archiv" last. The hidden ".cache" and the plain file below must never turn up as rows.
    for (const char* d : {"usb/Zeit", "usb/archiv", "usb/Beta", "usb/.cache", "stick/daten"})
      fs::create_directories(drives.tree.File(d));
    std::ofstream(drives.tree.File("usb/notes.txt")) << "x";
  }
  Strings Rows(const forms::TDirectoryListBox& list) const {
    Strings rows;
    for (int i = 0; i < list.RowCount(); ++i) rows.push_back(list.RowText(i));
    return rows;
  }
  // The point is in viewport coordinates, so clicks have to go to list.viewport(). It holds only
  // until the view scrolls or lists another directory.
  QPoint RowCentre(forms::TDirectoryListBox& list, int row) const {
    QCoreApplication::processEvents();  // the view lays out new rows later
    return list.visualRect(list.model()->index(row, 0)).center();
  }

  // A double-click as the mouse makes it: the view sees the first click's
  // press before the double-click.
  void DoubleClick(forms::TDirectoryListBox& list, int row) {
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, RowCentre(list, row));
    // The centre is worked out again because the first click may have moved the rows.
    QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, RowCentre(list, row));
  }

  testsupport::FakeDrives drives;
};

TEST_F(DriveControlsTest, ComboBoxRaisesItsChangeOnFirstDisplayOnPicksAndOnOtherDrives) {
  auto* combo = new forms::TDriveComboBox(form, 8, 152, 185, 19);
  Strings changes;
  // Reading Drive() inside the handler also checks that the box already has its new drive when it
  // raises the change.
  combo->OnChange = [&] { changes.push_back(combo->Drive()); };
  EXPECT_EQ(combo->Drive(), "/") << "the current directory lies on the root";
  ASSERT_EQ(combo->count(), 5);
  EXPECT_EQ(forms::S(combo->itemText(0)), "/");

  // Gives a change posted by the constructor the chance to arrive before the form is shown.
  QCoreApplication::processEvents();
  EXPECT_TRUE(changes.empty()) << "nothing before the first display";
  form->Show();
  QCoreApplication::processEvents();
  EXPECT_EQ(changes, Strings{"/"});
  form->Hide();
  form->Show();
  QCoreApplication::processEvents();
  EXPECT_EQ(changes, Strings{"/"}) << "only the first display counts";

  combo->SetDrive("/");
  EXPECT_EQ(changes, Strings{"/"}) << "the drive shown raises nothing";
  // No events are handled before the check, so SetDrive() has to raise the change before it
  // returns.
  combo->SetDrive(drives.Ready);
  EXPECT_EQ(changes, (Strings{"/", drives.Ready}));
  EXPECT_EQ(forms::S(combo->currentText()), drives.Ready);

  // A pick as the keyboard makes it.
  combo->setFocus();
  // The third change after the first display and SetDrive(). Which drive lies above is left open;
  // it only has to be another one, and the one Drive() reports.
  PressKey(combo, Qt::Key_Up);
  ASSERT_EQ(changes.size(), 3u);
  EXPECT_NE(changes.back(), drives.Ready);
  EXPECT_EQ(changes.back(), combo->Drive());
}

// Created at start-up and shown much later: the box lists the drives mounted
// when it is shown, and starts on the drive of the directory that was
// current when it was created.
TEST_F(DriveControlsTest, ComboBoxListsTheDrivesOfItsFirstDisplay) {
  forms::TDriveComboBox* combo;
  {
    // The scope ends before the form is shown. A box that looked up the current directory only at
    // Show() would start on "/" instead.
    InDirectory cwd(drives.Ready);
    combo = new forms::TDriveComboBox(form, 8, 152, 185, 19);
  }
  drives.Unmount(drives.Other);
  // The checks follow without handling events, so the drives have to be read again within Show()
  // itself: five at creation, four now.
  form->Show();
  EXPECT_EQ(combo->count(), 4);
  EXPECT_EQ(combo->findText(forms::Q(drives.Other)), -1);
  EXPECT_EQ(combo->Drive(), drives.Ready);
  EXPECT_EQ(forms::S(combo->currentText()), drives.Ready);
}

TEST_F(DriveControlsTest, ComboBoxKeepsAChosenDriveThatLeftTheTable) {
  auto* combo = new forms::TDriveComboBox(form, 8, 152, 185, 19);
  combo->SetDrive(drives.Ready);
  drives.Unmount(drives.Ready);
  // The chosen drive is missing from the table by now, yet Refresh() has to keep its entry. Once
  // "/" is chosen, the next Refresh() may drop it.
  combo->Refresh();
  EXPECT_EQ(combo->Drive(), drives.Ready);
  EXPECT_EQ(forms::S(combo->currentText()), drives.Ready);
  combo->SetDrive("/");
  combo->Refresh();
  EXPECT_EQ(combo->findText(forms::Q(drives.Ready)), -1) << "gone once the user left it";
}

TEST_F(DriveControlsTest, ListShowsThePathAndTheSortedVisibleSubdirectories) {
  InDirectory cwd(drives.Ready);
  auto* list = new forms::TDirectoryListBox(form, 8, 40, 185, 97);
  EXPECT_EQ(list->Directory(), drives.Ready) << "a mount root has no trailing separator";
  EXPECT_EQ(list->Drive(), drives.Ready);
  Strings expected{"/"};
  // relative_path() leaves out the root, which is already the first row. A path such as /tmp/x/usb
  // gives "/", "tmp", "x", "usb".
  for (const auto& part : fs::path(drives.Ready).relative_path()) expected.push_back(part.string());
  // Counts the rows of the path, root included. With four of them the open directory is row 3 and
  // archiv, Beta and Zeit are rows 4, 5 and 6.
  const std::size_t chain = expected.size();
  for (const char* d : {"archiv", "Beta", "Zeit"}) expected.push_back(d);
  EXPECT_EQ(Rows(*list), expected);
  EXPECT_EQ(list->RowPath(0), "/");
  EXPECT_EQ(list->RowPath(static_cast<int>(chain) - 1), drives.Ready);
  EXPECT_EQ(list->RowPath(static_cast<int>(chain) + 2), drives.Ready + "/Zeit");

  form->Show();
  QCoreApplication::processEvents();
  const int openRow = static_cast<int>(chain) - 1;
  const QRect open = list->visualRect(list->model()->index(openRow, 0));
  EXPECT_EQ(open.height(), list->ItemHeight());
  EXPECT_EQ(list->ItemHeight(), 16);
  // Seven rows do not fit: the view scrolls so that the open directory and
  // its subdirectories are the rows in sight.
  const QRect last = list->visualRect(list->model()->index(list->RowCount() - 1, 0));
  // At 16 pixels a row, a list 97 high holds six rows at most. The open directory and its three
  // subdirectories take 64 pixels, so they can all be in sight while the root lies above the top
  // edge.
  EXPECT_GE(open.top(), 0);
  EXPECT_LE(last.bottom(), list->viewport()->height());
  EXPECT_LT(list->visualRect(list->model()->index(0, 0)).top(), 0) << "the root is scrolled away";
  EXPECT_EQ(list->currentIndex().row(), openRow);

  list->SetDirectory("/");
  EXPECT_EQ(list->Directory(), "/");
  EXPECT_EQ(list->RowText(0), "/");
  EXPECT_EQ(list->Drive(), "/");
}

// Created at start-up and shown much later: the box lists the directory that
// was current when it was created, as that directory is when it is shown.
TEST_F(DriveControlsTest, ListIsTheDirectoryOfCreationAsItIsAtFirstDisplay) {
  forms::TDirectoryListBox* list;
  {
    InDirectory cwd(drives.Ready);
    list = new forms::TDirectoryListBox(form, 8, 40, 185, 97);
  }
  // One directory comes and one goes between creation and display, so rows kept from the
  // constructor would fail in both ways.
  fs::create_directories(drives.Ready + "/Neu");
  fs::remove(drives.Ready + "/Beta");
  Strings changes;
  list->OnChange = [&] { changes.push_back(list->Directory()); };
  form->Show();
  QCoreApplication::processEvents();
  EXPECT_EQ(list->Directory(), drives.Ready);
  EXPECT_EQ(list->Drive(), drives.Ready);
  const Strings rows = Rows(*list);
  EXPECT_EQ(Strings(rows.end() - 3, rows.end()), (Strings{"archiv", "Neu", "Zeit"}));
  // Three subdirectories follow the open directory, which makes it the fourth row from the end.
  EXPECT_EQ(list->currentIndex().row(), list->RowCount() - 4) << "the open directory";
  EXPECT_TRUE(changes.empty()) << "listing it is no change";
}

TEST_F(DriveControlsTest, SubdirectoriesSortIgnoringCaseThenByTheirBytes) {
  const std::string base = drives.tree.File("sorted");
  // "_" sorts before the letters only if they are compared in lower case. "A" and "a" are equal
  // but for case, so their bytes decide. "Ärger" comes last because its first UTF-8 byte is above
  // every ASCII letter.
  const Strings expected = {"_x", "A", "a", "abcdefghijklmnop", "abcdefghijklmnopQ",
                            "abcdefghijklmnopr", "b", "Zeit", "zeit2", "Ärger"};
  // Created in reverse, so that the order of creation cannot pass for a sorted list.
  for (auto it = expected.rbegin(); it != expected.rend(); ++it)
    fs::create_directories(base + "/" + *it);
  auto* list = new forms::TDirectoryListBox(form, 8, 40, 185, 97);
  list->SetDirectory(base);
  Strings rows = Rows(*list);
  // Drops the rows of the path, whose number depends on where the temporary directory lies.
  rows.erase(rows.begin(), rows.end() - static_cast<long>(expected.size()));
  EXPECT_EQ(rows, expected);
}

TEST_F(DriveControlsTest, ASingleClickHighlightsADoubleClickOrEnterOpens) {
  InDirectory cwd(drives.Ready);
  auto* list = new forms::TDirectoryListBox(form, 8, 40, 185, 97);
  int pressed = 0;
  // A Return that the list left unhandled would travel up to the window, where it could press this
  // button; `pressed` would show it.
  auto* ok = new forms::TButton(form, 209, 8, 72, 25, "OK", forms::TBitBtnKind::OK);
  ok->OnClick = [&] { ++pressed; };
  Strings changes;
  list->OnChange = [&] { changes.push_back(list->Directory()); };
  ShowActive(form);
  const int zeit = list->RowCount() - 1;
  ASSERT_EQ(list->RowText(zeit), "Zeit");

  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, RowCentre(*list, zeit));
  EXPECT_EQ(list->currentIndex().row(), zeit) << "highlighted";
  EXPECT_EQ(list->Directory(), drives.Ready);
  EXPECT_TRUE(changes.empty());

  DoubleClick(*list, zeit);
  EXPECT_EQ(list->Directory(), drives.Ready + "/Zeit");
  EXPECT_EQ(changes, Strings{drives.Ready + "/Zeit"});

  // The row of the parent goes back up; a pause, so the presses do not
  // run into one another.
  QTest::qWait(QApplication::doubleClickInterval() + 50);
  // Zeit is now the open directory and has no subdirectories, so it is the last row and its parent
  // the one before. With a path of four rows to the drive, the list went from seven rows to five,
  // and the parent is row 3.
  DoubleClick(*list, list->RowCount() - 2);
  EXPECT_EQ(list->Directory(), drives.Ready);
  EXPECT_EQ(changes.size(), 2u);

  // Enter opens the highlighted entry as a double click does, and presses
  // no button.
  list->setFocus();
  // The row number from the start fits again, since the drive's root is open once more with the
  // same rows.
  list->setCurrentIndex(list->model()->index(zeit, 0));
  PressKey(list, Qt::Key_Return);
  EXPECT_EQ(pressed, 0);
  EXPECT_EQ(list->Directory(), drives.Ready + "/Zeit");
  EXPECT_EQ(changes.size(), 3u);
}

TEST_F(DriveControlsTest, ADriveOpensItsLastDirectoryElseTheCurrentOneElseItsRoot) {
  const std::string zeit = drives.Ready + "/Zeit";
  forms::TDirectoryListBox* list;
  {
    // The directory the list is created in counts as the last one opened on "/", which the return
    // to that drive relies on further down.
    InDirectory cwd(drives.tree.Path().string());  // on the root drive
    list = new forms::TDirectoryListBox(form, 8, 40, 185, 97);
  }
  Strings changes;
  list->OnChange = [&] { changes.push_back(list->Directory()); };
  EXPECT_EQ(list->Drive(), "/");

  // Stays in force to the end of the test, so the current directory lies on the first drive
  // whenever another one is chosen.
  InDirectory cwd(zeit);
  list->SetDrive(drives.Ready);
  EXPECT_EQ(list->Directory(), zeit) << "the current directory lies on that drive";
  list->SetDrive(drives.Other);
  EXPECT_EQ(list->Directory(), drives.Other) << "nothing opened there yet: its root";
  list->SetDirectory(drives.Other + "/daten");
  // Goes back to Zeit; opening the root next replaces Zeit as the directory remembered for this
  // drive.
  list->SetDrive(drives.Ready);
  list->SetDirectory(drives.Ready);
  list->SetDrive(drives.Other);
  EXPECT_EQ(list->Directory(), drives.Other + "/daten");
  list->SetDrive(drives.Ready);
  EXPECT_EQ(list->Directory(), drives.Ready) << "the last one opened there";
  list->SetDrive("/");
  // The current directory is on another drive here, so this path can only come from what the list
  // remembered.
  EXPECT_EQ(list->Directory(), drives.tree.Path().string());
  const std::size_t before = changes.size();
  list->SetDrive("/");
  EXPECT_EQ(changes.size(), before) << "the drive shown changes nothing";
  // One entry for each call that opened another directory, eight in all, whether it came through
  // SetDrive() or SetDirectory(). The second Zeit is the return to the first drive.
  EXPECT_EQ(changes, (Strings{zeit, drives.Other, drives.Other + "/daten", zeit,
                              drives.Ready, drives.Other + "/daten", drives.Ready,
                              drives.tree.Path().string()}));
}

}  // namespace
}  // namespace formstest
