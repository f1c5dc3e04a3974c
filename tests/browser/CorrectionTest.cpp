// Corrections: the dialog's reading of its fields, the context menus of the
// browser and the manager window, and what their items do to the file.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include <string>
#include <vector>

#include "common/AppState.h"
#include "store/Correction.h"
#include "support/DatabaseFiles.h"
#include "support/HoralindFixture.h"
#include "ui/Unit2.h"
#include "ui/Unit4.h"
#include "ui/Unit9.h"

namespace {

using testsupport::Bytes;
using testsupport::DatabaseBytes;

// One row of the table below: the four texts as typed into the dialog, then the field that must be
// named as wrong and the full report. A valid row pairs None with an empty message, so both halves
// of the result are checked for good input too.
struct FieldCase {
  const char* user;
  const char* date;
  const char* start;
  const char* stop;
  TRecordField field;
  const char* message;  // empty: valid
};

TEST(RecordFields, AreReadOrRefusedWithTheFieldAndItsValue) {
  using F = TRecordField;
  // The rows sit on the edges of what is accepted. An hour may have one digit but a minute needs
  // two, so "8:05" passes and "12:5" is refused for its form. A text of the right form with a
  // value out of range gets a different report: "24:00" is told about the hour, "12" about HH:MM.
  // A four-digit year counts as wrong form, not as a day that does not exist.
  const FieldCase cases[] = {
      {"7", "03.01.27", "08:00", "09:30", F::None, ""},
      {" 007 ", "3.1.27", "8:05", "23:59", F::None, ""},
      {"255", "31.12.99", "00:00", "00:00", F::None, ""},
      {"0", "29.02.24", "12:00", "12:00", F::None, ""},
      // The report's pivot takes 00 as 2000, a leap year; 80 as 1980, one too.
      {"0", "29.02.00", "12:00", "12:00", F::None, ""},
      {"0", "29.02.80", "12:00", "12:00", F::None, ""},
      {"0", "29.02.79", "12:00", "12:00", F::Date, "Datum „29.02.79“: diesen Tag gibt es nicht"},
      {"0", "29.02.25", "12:00", "12:00", F::Date, "Datum „29.02.25“: diesen Tag gibt es nicht"},
      {"0", "31.02.24", "12:00", "12:00", F::Date, "Datum „31.02.24“: diesen Tag gibt es nicht"},
      {"0", "31.04.24", "12:00", "12:00", F::Date, "Datum „31.04.24“: diesen Tag gibt es nicht"},
      {"0", "00.01.24", "12:00", "12:00", F::Date, "Datum „00.01.24“: diesen Tag gibt es nicht"},
      {"0", "01.00.24", "12:00", "12:00", F::Date, "Datum „01.00.24“: diesen Tag gibt es nicht"},
      {"0", "01.13.24", "12:00", "12:00", F::Date, "Datum „01.13.24“: diesen Tag gibt es nicht"},
      {"0", "1.1.2024", "12:00", "12:00", F::Date,
       "Datum „1.1.2024“: bitte das Datum als TT.MM.JJ eingeben"},
      {"0", "01-01-24", "12:00", "12:00", F::Date,
       "Datum „01-01-24“: bitte das Datum als TT.MM.JJ eingeben"},
      {"0", "", "12:00", "12:00", F::Date,
       "Datum: das Feld ist leer; bitte das Datum als TT.MM.JJ eingeben"},
      {"256", "01.01.24", "12:00", "12:00", F::User,
       "Benutzer „256“: bitte eine Zahl von 0 bis 255 eingeben"},
      {"-1", "01.01.24", "12:00", "12:00", F::User,
       "Benutzer „-1“: bitte eine Zahl von 0 bis 255 eingeben"},
      {"1000", "01.01.24", "12:00", "12:00", F::User,
       "Benutzer „1000“: bitte eine Zahl von 0 bis 255 eingeben"},
      {"x", "01.01.24", "12:00", "12:00", F::User,
       "Benutzer „x“: bitte eine Zahl von 0 bis 255 eingeben"},
      {"", "01.01.24", "12:00", "12:00", F::User,
       "Benutzer: das Feld ist leer; bitte eine Zahl von 0 bis 255 eingeben"},
      {"1", "01.01.24", "24:00", "12:00", F::Start,
       "Startzeit „24:00“: die Stunde muss zwischen 0 und 23 liegen"},
      {"1", "01.01.24", "12:60", "12:00", F::Start,
       "Startzeit „12:60“: die Minute muss zwischen 0 und 59 liegen"},
      {"1", "01.01.24", "12", "12:00", F::Start, "Startzeit „12“: bitte die Zeit als HH:MM eingeben"},
      {"1", "01.01.24", "12:5", "12:00", F::Start,
       "Startzeit „12:5“: bitte die Zeit als HH:MM eingeben"},
      {"1", "01.01.24", "", "12:00", F::Start,
       "Startzeit: das Feld ist leer; bitte die Zeit als HH:MM eingeben"},
      {"1", "01.01.24", "12:00", "99:00", F::Stop,
       "Stopzeit „99:00“: die Stunde muss zwischen 0 und 23 liegen"},
      {"1", "01.01.24", "12:00", "23:75", F::Stop,
       "Stopzeit „23:75“: die Minute muss zwischen 0 und 59 liegen"},
      {"1", "01.01.24", "12:00", "", F::Stop,
       "Stopzeit: das Feld ist leer; bitte die Zeit als HH:MM eingeben"},
      // The first wrong field in the tab order is the one named.
      {"300", "31.02.24", "25:00", "", F::User,
       "Benutzer „300“: bitte eine Zahl von 0 bis 255 eingeben"},
  };
  for (const FieldCase& c : cases) {
    // All rows share the two expectations below, and a failing one does not end the loop, so the
    // trace is what tells which row failed.
    SCOPED_TRACE(testing::Message() << c.user << " | " << c.date << " | " << c.start << " | "
                                    << c.stop);
    const TRecordCheck r = CheckRecordFields(c.user, c.date, c.start, c.stop);
    EXPECT_EQ(r.Field, c.field);
    EXPECT_EQ(r.Message, c.message);
  }
  // The table checks the verdict, not the values read. Here spaces and leading zeros must vanish,
  // and the numbers must land in record order: user, start hour and minute, stop hour and minute,
  // day, month, year.
  const TRecordCheck r = CheckRecordFields(" 007 ", "3.1.27", "8:05", "23:59");
  EXPECT_EQ(r.Record, (store::TTimeRecord{7, 8, 5, 23, 59, 3, 1, 27}));
}

// A stop earlier than the start is taken as the next day: 23:30 to 00:15 is 30 minutes up to
// midnight plus 15 after it, 00:45. Equal times give 00:00 and not a whole day, so 23:59 is the
// longest result. While either time is empty or out of range the result is an empty text instead
// of an error.
TEST(RecordFields, WorkingTimeAsItWillBeSavedAcrossMidnightToo) {
  const struct {
    const char *start, *stop, *shown;
  } cases[] = {{"08:10", "09:40", "01:30"}, {"08:50", "09:10", "00:20"},
               {"12:00", "12:00", "00:00"}, {"23:30", "00:15", "00:45"},
               {"22:00", "06:30", "08:30"}, {"00:01", "00:00", "23:59"},
               {"08:00", "", ""},           {"08:00", "24:00", ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.start << " to " << c.stop);
    EXPECT_EQ(WorkingTimeOf(c.start, c.stop), c.shown);
  }
}

class CorrectionTest : public testsupport::HoralindTest {
 protected:
  std::string path;

  void SetUp() override {
    HoralindTest::SetUp();
    path = dir.File("ZEIT.TDB");
  }
  // Chooses the file in the manager window without showing the browser, so the browser does not
  // hold it. The answer to the dialog has to be scripted before the click that opens the dialog.
  void Open(const Bytes& bytes) {
    testsupport::WriteBytes(path, bytes);
    ScriptOpenDialog(path);
    ManagerForm->OpenButton->Click();
  }
  // Goes one step further than Open: the browser is now showing the file and holds it. A failed
  // ASSERT_TRUE leaves this helper only, not the test that called it.
  void Browse(const Bytes& bytes) {
    Open(bytes);
    ManagerForm->TimetableButton->Click();
    ASSERT_TRUE(TimetableForm->Visible());
  }
  // Reads the file afresh at each call, so a test can compare its bytes while the browser still
  // has it open.
  Bytes OnDisk() const { return testsupport::ReadBytes(path); }

  // Sets the texts directly, without key strokes, and leaves OK to the caller. The order is the
  // dialog's tab order, which differs from the byte order of a record, where the date comes last.
  void Fill(const std::string& user, const std::string& date, const std::string& start,
            const std::string& stop) {
    RecordEditForm->UserEdit->SetText(user);
    RecordEditForm->DateEdit->SetText(date);
    RecordEditForm->StartTimeEdit->SetText(start);
    RecordEditForm->StopTimeEdit->SetText(stop);
  }

  // The two lists run in step: a separator takes a place in both, so the same index means the same
  // menu entry.
  struct MenuSeen {
    std::vector<std::string> items;  // "-" for a separator
    std::vector<bool> enabled;
  };
  // Opens the context menu of `at` as a right click does and reads it.
  MenuSeen MenuOf(QWidget* at) {
    MenuSeen seen;
    // Has to be queued before the event is sent. The open menu runs its own event loop inside
    // sendEvent, and this timer fires in there; that is also why capturing the local by reference
    // works, as sendEvent returns after the menu has closed.
    QTimer::singleShot(0, [&] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      // With no menu open the lists stay empty, and the caller's comparison fails on them.
      if (!menu) return;
      for (QAction* a : menu->actions()) {
        seen.items.push_back(a->isSeparator() ? "-" : a->text().toStdString());
        seen.enabled.push_back(a->isEnabled());
      }
      // Ends the menu's event loop without choosing an item. Without it sendEvent would wait for a
      // user.
      menu->close();
    });
    QContextMenuEvent e(QContextMenuEvent::Mouse, QPoint(2, 2), at->mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(at, &e);
    return seen;
  }
};

// In menu order: change, add, bring back. The enabled flags in the tests follow the same order.
// The ampersands belong to the action texts, where they mark the shortcut letter.
const std::vector<std::string> kBrowserItems = {
    "Datensatz &ändern …", "Sitzung &nachtragen …", "Gelöschten Datensatz &zurückholen"};

TEST_F(CorrectionTest, BrowserMenuEverywhereWithTheEditsOwnItemsBelow) {
  Browse(DatabaseBytes(3));
  auto* f = TimetableForm;
  QLabel* label = nullptr;
  for (QLabel* l : f->findChildren<QLabel*>())
    if (l->text() == "Benutzer:") label = l;
  // The label is looked up by its shown text, so a renamed label ends the test here instead of
  // passing a null widget to MenuOf.
  ASSERT_NE(label, nullptr);
  for (QWidget* at : std::vector<QWidget*>{f, f->Panel1, label, f->DeleteButton}) {
    SCOPED_TRACE(at->metaObject()->className());
    const MenuSeen m = MenuOf(at);
    EXPECT_EQ(m.items, kBrowserItems);
    // Nothing has been deleted since the show, so there is nothing to bring back and the third
    // item is off.
    EXPECT_EQ(m.enabled, (std::vector<bool>{true, true, false}));
  }
  const MenuSeen inEdit = MenuOf(f->DateEdit);
  // Guards the iterator range below, which needs four entries, and asks for at least two more from
  // the edit's own menu.
  ASSERT_GT(inEdit.items.size(), 5u);
  EXPECT_EQ(std::vector<std::string>(inEdit.items.begin(), inEdit.items.begin() + 4),
            (std::vector<std::string>{kBrowserItems[0], kBrowserItems[1], kBrowserItems[2], "-"}));
  // After a deletion the third item comes on; a new show forgets it.
  f->DeleteButton->Click();
  EXPECT_EQ(MenuOf(f).enabled, (std::vector<bool>{true, true, true}));
  f->Hide();
  ManagerForm->TimetableButton->Click();
  EXPECT_EQ(MenuOf(f).enabled, (std::vector<bool>{true, true, false}));
}

TEST_F(CorrectionTest, ManagerMenuAddsASessionOnceADatabaseIsChosen) {
  EXPECT_EQ(MenuOf(ManagerForm).items, std::vector<std::string>{"Sitzung &nachtragen …"});
  EXPECT_EQ(MenuOf(ManagerForm).enabled, std::vector<bool>{false});
  // A database without records is enough to turn the item on; what counts is that a file is
  // chosen.
  Open(DatabaseBytes(0));
  EXPECT_EQ(MenuOf(ManagerForm->CreateButton).enabled, std::vector<bool>{true});

  common::AppState().UserNumber = 42;
  // Calls the item's handler directly, as MenuOf closes the menu without choosing. The call
  // returns while the dialog is still open, which lets the test fill it in.
  ManagerForm->AddMenuItemClick();
  auto* d = RecordEditForm;
  ASSERT_TRUE(d->Visible());
  EXPECT_EQ(d->Caption(), "Horalind - Sitzung nachtragen");
  EXPECT_EQ(d->UserEdit->Text(), "042");
  EXPECT_EQ(d->DateEdit->Text(), platform::DateText());
  EXPECT_EQ(d->StartTimeEdit->Text(), "");
  EXPECT_EQ(d->StopTimeEdit->Text(), "");
  EXPECT_EQ(d->focusWidget(), d->UserEdit);
  // Tab goes round the fields and buttons, past the working time.
  std::vector<QWidget*> order{d->focusWidget()};
  // Six tabs from the user field pass the other five stops and arrive back at the start, hence
  // seven entries with the first one repeated.
  for (int k = 0; k < 6; ++k) {
    QApplication::setActiveWindow(d);
    QTest::keyClick(order.back(), Qt::Key_Tab);
    order.push_back(d->focusWidget());
  }
  EXPECT_EQ(order, (std::vector<QWidget*>{d->UserEdit, d->DateEdit, d->StartTimeEdit,
                                          d->StopTimeEdit, d->OKButton, d->CancelButton,
                                          d->UserEdit}));
  EXPECT_EQ(d->DefaultButton(), d->OKButton);
  // The qualified name is needed because the dialog's own member CancelButton, the button itself,
  // hides the base class function of the same name.
  EXPECT_EQ(d->forms::TForm::CancelButton(), d->CancelButton);
  Fill("42", "04.01.27", "23:30", "00:15");
  EXPECT_EQ(d->WorkingTimeEdit->Text(), "00:45");
  d->OKButton->Click();
  EXPECT_FALSE(d->Visible());
  EXPECT_TRUE(boxes->Shown.empty());
  // The session ran past midnight, yet the record keeps the one date typed, that of the start. The
  // file had no records, so it must now equal a database of just this one.
  EXPECT_TRUE(OnDisk() == DatabaseBytes({{42, 23, 30, 0, 15, 4, 1, 27}}));
}

TEST_F(CorrectionTest, AWrongFieldIsNamedTheFocusGoesThereAndNothingIsWritten) {
  Browse(DatabaseBytes(3));
  const Bytes before = OnDisk();
  TimetableForm->ChangeMenuItemClick();
  auto* d = RecordEditForm;
  ASSERT_TRUE(d->Visible());
  EXPECT_EQ(d->Caption(), "Horalind - Datensatz ändern");
  const struct {
    const char *user, *date, *start, *stop;
    forms::TEdit* field;
  } cases[] = {{"256", "01.01.24", "08:00", "09:00", d->UserEdit},
               {"1", "29.02.25", "08:00", "09:00", d->DateEdit},
               {"1", "01.01.24", "24:00", "09:00", d->StartTimeEdit},
               {"1", "01.01.24", "08:00", "", d->StopTimeEdit}};
  for (const auto& c : cases) {
    // Clears the previous round's report, so that the count of one below belongs to this case.
    boxes->Forget();
    Fill(c.user, c.date, c.start, c.stop);
    // Puts the focus on the first field, so that in the later cases only the press of OK can have
    // moved it to the wrong one.
    d->UserEdit->setFocus();
    d->OKButton->Click();
    ASSERT_EQ(boxes->Shown.size(), 1u);
    EXPECT_EQ(boxes->Shown[0].Caption, "Error");
    // The dialog stays open after a refusal, and the next round fills the same dialog again.
    EXPECT_TRUE(d->Visible());
    EXPECT_EQ(d->focusWidget(), c.field);
    EXPECT_TRUE(OnDisk() == before);
  }
  d->CancelButton->Click();
  EXPECT_FALSE(d->Visible());
  EXPECT_TRUE(OnDisk() == before);
}

TEST_F(CorrectionTest, ChangeReplacesTheShownNumbersRecordInPlace) {
  const std::vector<store::TTimeRecord> records = {
      {1, 8, 0, 9, 0, 1, 1, 27}, {2, 10, 5, 11, 50, 2, 1, 27}, {3, 7, 0, 8, 0, 3, 1, 27}};
  Browse(DatabaseBytes(records));
  auto* f = TimetableForm;
  f->UpButton->Click();
  // A copy, taken before the change, to show afterwards that the browser's current record was
  // replaced as well as the bytes on disk.
  const store::TTimeRecord shown = f->CurrentRecord;
  f->ChangeMenuItemClick();
  auto* d = RecordEditForm;
  EXPECT_EQ(d->UserEdit->Text(), f->UserEdit->Text());
  EXPECT_EQ(d->DateEdit->Text(), f->DateEdit->Text());
  EXPECT_EQ(d->StartTimeEdit->Text(), f->StartTimeEdit->Text());
  EXPECT_EQ(d->StopTimeEdit->Text(), f->StopTimeEdit->Text());
  EXPECT_EQ(d->WorkingTimeEdit->Text(), f->WorkingTimeEdit->Text());
  Fill("99", "04.01.27", "22:15", "01:05");
  d->OKButton->Click();
  EXPECT_FALSE(d->Visible());
  Bytes expected = DatabaseBytes(records);
  const Bytes rb = testsupport::RecordBytes({99, 22, 15, 1, 5, 4, 1, 27});
  // Record 1 starts at byte 14: 6 bytes of signature plus one record of 8. Bytes 14 to 21 are
  // exchanged, while the records on both sides and the file's length must stay as they were.
  std::copy(rb.begin(), rb.end(), expected.begin() + 14);
  EXPECT_TRUE(OnDisk() == expected);
  EXPECT_EQ(f->DataNumEdit->Text(), "1");
  EXPECT_EQ(f->UserEdit->Text(), "099");
  // From 22:15 to midnight is 1:45, and 1:05 after it makes 02:50.
  EXPECT_EQ(f->WorkingTimeEdit->Text(), "02:50");
  EXPECT_NE(f->CurrentRecord, shown);

  // A number typed beyond the records names none to change.
  f->DataNumEdit->SetText("3");
  // Numbers start at 0, so 3 is the first one past the three records. The report appears in place
  // of the dialog.
  f->ChangeMenuItemClick();
  EXPECT_FALSE(d->Visible());
  EXPECT_EQ(boxes->Texts(), std::vector<std::string>{"Datensatz 3 gibt es in der Datei nicht"});
}

// While the browser holds the file, appending by its path is refused, so an add has to use the
// handle the browser already has open. The record goes to the end, and the browser moves to it:
// number 3 of a count that is now 4.
TEST_F(CorrectionTest, AddFromTheBrowserGoesThroughItsHoldAndShowsTheNewRecord) {
  Browse(DatabaseBytes(3));
  auto* f = TimetableForm;
  f->AddMenuItemClick();
  Fill("5", "05.01.27", "13:00", "17:45");
  RecordEditForm->OKButton->Click();
  EXPECT_TRUE(boxes->Shown.empty());
  Bytes expected = DatabaseBytes(3);
  for (auto b : testsupport::RecordBytes({5, 13, 0, 17, 45, 5, 1, 27})) expected.push_back(b);
  EXPECT_TRUE(OnDisk() == expected);
  EXPECT_EQ(f->RecordCount, 4);
  EXPECT_EQ(f->DataNumEdit->Text(), "3");
  EXPECT_EQ(f->UserEdit->Text(), "005");
  // So does an add from the manager window while the browser holds the file.
  ManagerForm->AddMenuItemClick();
  Fill("6", "05.01.27", "18:00", "18:30");
  RecordEditForm->OKButton->Click();
  EXPECT_TRUE(boxes->Shown.empty());
  EXPECT_EQ(f->RecordCount, 5);
  EXPECT_EQ(OnDisk().size(), expected.size() + 8);
}

// Deletions of one show come back newest first, each at its place, byte for
// byte: a middle record, the first, and the last with the incomplete record
// behind it.
TEST_F(CorrectionTest, DeletionsComeBackNewestFirstByteForByte) {
  const Bytes original = DatabaseBytes(6, 3);
  Browse(original);
  auto* f = TimetableForm;
  // Entry 0 is the untouched file and entry k the file after deletion k, which is what the loop on
  // the way back relies on.
  std::vector<Bytes> states{OnDisk()};
  // Each number counts in the file as the deletions before it left it. Of records 0 to 5, "2"
  // leaves 0 1 3 4 5, "0" leaves 1 3 4 5, and "3" then means the last one, old record 5, leaving 1
  // 3 4.
  for (const char* number : {"2", "0", "3"}) {
    f->DataNumEdit->SetText(number);
    f->DeleteButton->Click();
    states.push_back(OnDisk());
  }
  ASSERT_EQ(f->RecordCount, 3);
  ASSERT_EQ(states.back().size(), 6u + 3 * 8);  // the last deletion took the 3 bytes too
  // Undoing deletion k must give the state before it, entry k - 1, so the steps compare with
  // entries 2, 1 and 0.
  for (int k = 3; k >= 1; --k) {
    f->RestoreMenuItemClick();
    EXPECT_TRUE(OnDisk() == states[k - 1]) << "after bringing back deletion " << k;
  }
  EXPECT_TRUE(OnDisk() == original);
  EXPECT_EQ(f->RecordCount, 6);
  // The deletion made first comes back last, and the browser stands on the record it restored,
  // number 2.
  EXPECT_EQ(f->DataNumEdit->Text(), "2");
  // Each restore uses up its entry, so after three of them none is left to bring back.
  EXPECT_TRUE(f->Deletions.empty());
  EXPECT_TRUE(boxes->Shown.empty());
  EXPECT_FALSE(std::filesystem::exists(store::JournalPath(path)));
}

}  // namespace
