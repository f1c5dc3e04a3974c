#include <QComboBox>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <set>

#include "FormsFixture.h"

namespace formstest {
namespace {

const char* const kFilter = "Horalind (*.TDB)|*.TDB|Alle Dateien (*.*)|*.*";

class OpenDialogTest : public FormsTest {
 protected:
  void SetUp() override {
    FormsTest::SetUp();
    ASSERT_TRUE(dir.isValid());
    // A deletion's journal beside a database is no database.
    for (const char* name : {"a.TDB", "b.tdb", "c.TdB", "d.txt", "noext", "a.TDB-journal"}) {
      QFile file(dir.filePath(name));
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    QDir(dir.path()).mkdir("sub");
    dialog = std::make_unique<forms::TOpenDialog>(form);
    dialog->Filter = kFilter;
  }

  // The names the dialog's file list shows for the directory.
  std::set<std::string> Listed() {
    QFileDialog* d = dialog->Dialog();
    auto* files = d->findChild<QFileSystemModel*>();
    auto* view = d->findChild<QListView*>("listView");
    if (!files || !view) return {};
    // Qt itself lists everything; wait until it has read the directory.
    const QModelIndex source = files->index(dir.path());
    WaitFor([&] { return files->rowCount(source) == 6; });
    std::set<std::string> names;
    const QModelIndex root = view->rootIndex();
    for (int row = 0; row < view->model()->rowCount(root); ++row)
      names.insert(view->model()->index(row, 0, root).data().toString().toStdString());
    return names;
  }

  // Runs Execute() while a timer works the open dialog like a user.
  bool ExecuteWith(const std::function<void(QFileDialog*)>& user) {
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
      auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      if (!d || !d->isVisible()) return;
      poll.stop();
      user(d);
    });
    poll.start(10);
    // Qt's file dialog reads its folder on a thread of its own; on a loaded
    // machine that takes seconds.
    ModalDeadline deadline(30000);
    return dialog->Execute();
  }

  QTemporaryDir dir;
  std::unique_ptr<forms::TOpenDialog> dialog;
};

TEST_F(OpenDialogTest, FiltersKeepTheirLabelsAndIgnoreLetterCase) {
  QFileDialog* d = dialog->Dialog();
  EXPECT_TRUE(d->testOption(QFileDialog::DontUseNativeDialog));
  d->setDirectory(dir.path());
  dialog->FilterIndex = 1;
  dialog->PrepareDialog();
  d->show();

  auto* types = d->findChild<QComboBox*>("fileTypeCombo");
  ASSERT_NE(types, nullptr);
  ASSERT_EQ(types->count(), 2);
  EXPECT_EQ(types->itemText(0), "Horalind (*.TDB)");
  EXPECT_EQ(types->itemText(1), "Alle Dateien (*.*)");
  EXPECT_EQ(types->currentIndex(), 0);
  EXPECT_EQ(Listed(), (std::set<std::string>{"a.TDB", "b.tdb", "c.TdB", "sub"}));

  // The user picks the second entry.
  types->setCurrentIndex(1);
  emit types->activated(1);
  EXPECT_EQ(Listed(),
            (std::set<std::string>{"a.TDB", "b.tdb", "c.TdB", "d.txt", "noext", "a.TDB-journal", "sub"}));

  // Each use sets the filter index anew.
  dialog->PrepareDialog();
  EXPECT_EQ(types->currentIndex(), 0);
  EXPECT_EQ(Listed(), (std::set<std::string>{"a.TDB", "b.tdb", "c.TdB", "sub"}));
  dialog->FilterIndex = 2;
  dialog->PrepareDialog();
  EXPECT_EQ(types->currentText(), "Alle Dateien (*.*)");
  EXPECT_EQ(Listed(),
            (std::set<std::string>{"a.TDB", "b.tdb", "c.TdB", "d.txt", "noext", "a.TDB-journal", "sub"}));
  d->hide();
}

TEST_F(OpenDialogTest, TypedNameIsTakenAsItStandsAndKeptForTheNextUse) {
  dialog->Dialog()->setDirectory(dir.path());
  const bool chosen = ExecuteWith([](QFileDialog* d) {
    d->findChild<QLineEdit*>("fileNameEdit")->setText("neu");
    static_cast<QDialog*>(d)->accept();  // the Open button
  });
  ASSERT_TRUE(chosen);
  const std::string expected = QDir(dir.path()).absoluteFilePath("neu").toStdString();
  EXPECT_EQ(dialog->FileName, expected) << "no suffix, no check that it exists";

  QString nameShown, dirShown;
  const bool again = ExecuteWith([&](QFileDialog* d) {
    nameShown = d->findChild<QLineEdit*>("fileNameEdit")->text();
    dirShown = d->directory().absolutePath();
    d->reject();
  });
  EXPECT_FALSE(again);
  EXPECT_EQ(nameShown, "neu");
  EXPECT_EQ(dirShown, QDir(dir.path()).absolutePath());
  EXPECT_EQ(dialog->FileName, expected) << "a cancelled use changes nothing";
}

// Visible windows that are popups: a completer's list above all.
std::vector<QWidget*> VisiblePopups() {
  std::vector<QWidget*> popups;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && w->windowType() == Qt::Popup) popups.push_back(w);
  return popups;
}

TEST_F(OpenDialogTest, TypedNameOpensNoPopupThatOutlivesTheDialog) {
  dialog->Dialog()->setDirectory(dir.path());
  std::size_t popupsWhileTyping = 99;
  const bool chosen = ExecuteWith([&](QFileDialog* d) {
    auto* name = d->findChild<QLineEdit*>("fileNameEdit");
    name->setFocus();
    // A prefix of names in the folder, typed key by key as a user does.
    QTest::keyClicks(name, dir.path() + "/a");
    QCoreApplication::processEvents();
    popupsWhileTyping = VisiblePopups().size();
    // Then a new name. The dialog takes Enter once its folder model has
    // looked at what was typed, which takes a while on a loaded machine.
    name->selectAll();
    QTest::keyClicks(name, dir.path() + "/zeit");
    auto* buttons = d->findChild<QDialogButtonBox*>("buttonBox");
    ASSERT_NE(buttons, nullptr);
    QPushButton* open = buttons->button(QDialogButtonBox::Open);
    ASSERT_NE(open, nullptr);
    ASSERT_TRUE(WaitFor([open] { return open->isEnabled(); }, 20000));
    QTest::keyClick(name, Qt::Key_Return);
  });
  ASSERT_TRUE(chosen);
  EXPECT_EQ(dialog->FileName, QDir(dir.path()).absoluteFilePath("zeit").toStdString());
  EXPECT_EQ(popupsWhileTyping, 0u);
  EXPECT_TRUE(VisiblePopups().empty());
  EXPECT_EQ(dialog->Dialog()->findChild<QLineEdit*>("fileNameEdit")->completer(), nullptr);
}

// The real dialog is a child of its owner: whichever goes first, neither
// deletes the other twice.
TEST(OpenDialogOwner, EitherMayGoFirst) {
  {
    auto owner = std::make_unique<QWidget>();
    forms::TOpenDialog open(owner.get());
    QPointer<QFileDialog> real = open.Dialog();
    ASSERT_TRUE(real);
    EXPECT_EQ(real->parentWidget(), owner.get());
    owner.reset();
    EXPECT_FALSE(real) << "the owner takes its dialog along";
  }
  QWidget owner;
  QPointer<QFileDialog> real;
  {
    forms::TOpenDialog open(&owner);
    real = open.Dialog();
  }
  EXPECT_FALSE(real) << "the open dialog takes its real dialog along";
  EXPECT_TRUE(owner.findChildren<QFileDialog*>().isEmpty());
}

TEST_F(OpenDialogTest, ExecuteHookReplacesTheDialog) {
  int calls = 0;
  auto previous = forms::TOpenDialog::SetExecuteHook([&](forms::TOpenDialog& d) {
    ++calls;
    EXPECT_EQ(d.Filter, kFilter);
    d.FileName = "/tmp/x.TDB";
    return true;
  });
  EXPECT_TRUE(dialog->Execute());
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(dialog->FileName, "/tmp/x.TDB");
  forms::TOpenDialog::SetExecuteHook(std::move(previous));
}

}  // namespace
}  // namespace formstest
