// The record browser, driven through the manager window on real files.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "common/AppState.h"
#include "platform/Faults.h"
#include "platform/InOut.h"
#include "store/Store.h"
#include "support/DatabaseFiles.h"
#include "support/HoralindFixture.h"
#include "ui/Unit2.h"
#include "ui/Unit4.h"

namespace {

using testsupport::Bytes;
using testsupport::DatabaseBytes;
using store::TTimeRecord;

// The defaults fix the date at 5 March 98, so a case that is only about times can leave it out:
// Rec(1, 12, 0, 12, 0) shows as 05.03.98.
TTimeRecord Rec(std::uint8_t user, std::uint8_t bh, std::uint8_t bm,
                std::uint8_t eh, std::uint8_t em, std::uint8_t day = 5,
                std::uint8_t month = 3, std::uint8_t year = 98) {
  return {user, bh, bm, eh, em, day, month, year};
}

// Record i of the sample files: every field tells the records apart.
TTimeRecord Sample(int i) {
  // For i = 2 this gives user 12, 08:02 to 09:12 on 3 March. The start and stop minutes both move
  // with i, so the working time is 1:10 for each sample and cannot tell records apart. Users,
  // dates and times can.
  auto b = static_cast<std::uint8_t>(i);
  return Rec(static_cast<std::uint8_t>(10 + b), 8, b, 9, static_cast<std::uint8_t>(10 + b),
             static_cast<std::uint8_t>(1 + b), 3, 98);
}

// The samples are numbered from 0 like the browser's records, so Sample(i) is also what record i
// of the file must hold.
std::vector<TTimeRecord> Samples(int n) {
  std::vector<TTimeRecord> v;
  for (int i = 0; i < n; ++i) v.push_back(Sample(i));
  return v;
}

// What the five record fields of the window show.
struct TShown {
  // The defaulted comparison covers all five texts, so one stale field is enough to fail a check.
  // An empty string stands for a field that was not filled.
  std::string User, Date, Start, Stop, Work;
  bool operator==(const TShown&) const = default;
};

// Lets a failed comparison print both sets of field texts instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const TShown& s) {
  return os << "{" << s.User << " " << s.Date << " " << s.Start << " " << s.Stop
            << " " << s.Work << "}";
}

// The sample records as the window must show them, written out by hand.
TShown ShownSample(int i) {
  // Built without the program's own formatting functions, so that a mistake there cannot hide in
  // the expectation as well. Sample 2 gives "012", "03.03.98", "08:02", "09:12", "01:10". The
  // fixed "0" before the user is right only while 10 + i has two digits.
  auto two = [](int v) { return (v < 10 ? "0" : "") + std::to_string(v); };
  return {"0" + std::to_string(10 + i), two(1 + i) + ".03.98", "08:" + two(i),
          "09:" + two(10 + i), "01:10"};
}

// Drives the browser by its buttons and its number field and reads back three things: the field
// texts, the message boxes and the bytes on disk. A test normally starts with Browse, then
// presses, then compares.
class BrowserTest : public testsupport::HoralindTest {
 protected:
  std::string path;

  void SetUp() override {
    HoralindTest::SetUp();
    // Only the name is set here and nothing is written, so a test may put something other than a
    // database under it, as the FIFO test does.
    path = dir.File("ZEIT.TDB");
  }

  // Opens the file through the manager window and shows the browser.
  void Browse(const Bytes& bytes) {
    // The file has to exist and the dialog's answer has to be scripted before the click, because
    // the open button asks for the name while the click is still being handled. Each call
    // overwrites whatever the path held before.
    testsupport::WriteBytes(path, bytes);
    ScriptOpenDialog(path);
    ManagerForm->OpenButton->Click();
    ManagerForm->TimetableButton->Click();
    // A failed ASSERT in a helper leaves only the helper. The test body still runs on, so later
    // failures may just follow from this one.
    ASSERT_TRUE(TimetableForm->Visible());
  }
  void Browse(int records) { Browse(DatabaseBytes(Samples(records))); }

  TShown Shown() const {
    auto* f = TimetableForm;
    return {f->UserEdit->Text(), f->DateEdit->Text(), f->StartTimeEdit->Text(),
            f->StopTimeEdit->Text(), f->WorkingTimeEdit->Text()};
  }
  std::string Number() const { return TimetableForm->DataNumEdit->Text(); }
  // Sets the text without pressing anything. The browser takes the typed number as its position at
  // the next button press.
  void Type(const std::string& text) { TimetableForm->DataNumEdit->SetText(text); }

  void Up() { TimetableForm->UpButton->Click(); }
  void Down() { TimetableForm->DownButton->Click(); }
  void Delete() { TimetableForm->DeleteButton->Click(); }
  // Lets tables of cases name a button by its text. A misspelt name fails the test instead of
  // quietly pressing nothing.
  void Press(const std::string& button) {
    if (button == "Up") Up();
    else if (button == "Down") Down();
    else if (button == "Delete") Delete();
    else ADD_FAILURE() << "no button " << button;
  }

  // Reads the path afresh, often while the browser still holds the file open, so a deletion must
  // have reached the file by the time the click returns.
  Bytes OnDisk() const { return testsupport::ReadBytes(path); }
};

// Runs before any file is opened and therefore checks the state the form is created with,
// including the placeholder texts "255" and "0".
TEST_F(BrowserTest, ControlsSitWhereDesignedAndTabInOrder) {
  auto* f = TimetableForm;
  EXPECT_EQ(f->Caption(), "Horalind - Datensätze");
  EXPECT_EQ(f->size(), QSize(364, 161));
  EXPECT_EQ(f->pos(), QPoint(250, 227));

  struct TPlace {
    QWidget* control;
    QRect rect;
  };
  // Qt gives a geometry relative to the parent. The edits and arrow buttons with y = 8 are
  // measured from the corner of Panel1, which itself starts at y = 120 and fills the form down to
  // its height of 161.
  const TPlace places[] = {
      {f->DateEdit, {100, 13, 117, 21}},     {f->StartTimeEdit, {100, 37, 117, 21}},
      {f->StopTimeEdit, {100, 61, 117, 21}}, {f->WorkingTimeEdit, {100, 85, 117, 21}},
      {f->CloseButton, {272, 16, 81, 25}},   {f->DeleteButton, {272, 48, 81, 25}},
      {f->Panel1, {0, 120, 364, 41}},        {f->UserEdit, {88, 8, 25, 21}},
      {f->DataNumEdit, {240, 8, 37, 21}},    {f->DownButton, {297, 8, 25, 25}},
      {f->UpButton, {323, 8, 25, 25}},
  };
  for (const auto& p : places) EXPECT_EQ(p.control->geometry(), p.rect);
  for (QWidget* inPanel : {static_cast<QWidget*>(f->UserEdit), static_cast<QWidget*>(f->DataNumEdit),
                           static_cast<QWidget*>(f->DownButton), static_cast<QWidget*>(f->UpButton)})
    EXPECT_EQ(inPanel->parentWidget(), f->Panel1);

  EXPECT_EQ(f->UserEdit->Text(), "255");
  EXPECT_EQ(f->DataNumEdit->Text(), "0");
  EXPECT_EQ(f->CloseButton->Kind(), forms::TBitBtnKind::Close);
  EXPECT_FALSE(f->DownButton->icon().isNull());
  EXPECT_FALSE(f->UpButton->icon().isNull());

  // The first control is repeated at the end so that the loop also checks the step from the last
  // tab stop back to the first. The working time comes before the stop time, although it sits
  // below it.
  const QWidget* order[] = {f->DataNumEdit,   f->UserEdit,        f->DateEdit,
                            f->StartTimeEdit, f->WorkingTimeEdit, f->StopTimeEdit,
                            f->CloseButton,   f->DeleteButton,    f->DataNumEdit};
  for (std::size_t i = 0; i + 1 < std::size(order); ++i) {
    // Qt's focus chain also runs through widgets that take no focus, such as the panel, so these
    // are skipped before comparing.
    QWidget* next = order[i]->nextInFocusChain();
    while (next->focusPolicy() == Qt::NoFocus) next = next->nextInFocusChain();
    EXPECT_EQ(next, order[i + 1]) << "after tab stop " << i;
  }
}

// The caption changes only when a show succeeds. The short file test relies on the designed
// caption staying after a failed one.
TEST_F(BrowserTest, ShowOpensAtRecordZeroWithTheShortPathInTheCaption) {
  Browse(3);
  EXPECT_EQ(Shown(), ShownSample(0));
  EXPECT_EQ(Number(), "0");
  EXPECT_EQ(TimetableForm->RecordCount, 3);
  EXPECT_EQ(TimetableForm->Caption(), "Horalind - " + store::CutPath(path));
  EXPECT_TRUE(boxes->Shown.empty());
}

// With one record, 0 is both the first and the last position, so both steps do nothing and stay
// silent. Only the refused deletion opens a box.
TEST_F(BrowserTest, OneRecordCannotBeLeftOrDeleted) {
  Browse(1);
  Up();
  Down();
  EXPECT_EQ(Shown(), ShownSample(0));
  EXPECT_EQ(Number(), "0");
  Delete();
  ASSERT_EQ(boxes->Texts(), std::vector<std::string>{"1 Timeset must remain in the file"});
  EXPECT_EQ(boxes->Shown[0].Caption, "Error");
  EXPECT_EQ(OnDisk(), DatabaseBytes(Samples(1)));
  EXPECT_EQ(TimetableForm->RecordCount, 1);
}

TEST_F(BrowserTest, StepsStopAtBothEnds) {
  Browse(3);
  // Each pair is a button and the record expected after it. The third "Up" and the last "Down"
  // press against an end: number and fields stay, and no box appears.
  const std::vector<std::pair<std::string, int>> steps = {
      {"Up", 1}, {"Up", 2}, {"Up", 2}, {"Down", 1}, {"Down", 0}, {"Down", 0}};
  for (std::size_t i = 0; i < steps.size(); ++i) {
    Press(steps[i].first);
    EXPECT_EQ(Number(), std::to_string(steps[i].second)) << "step " << i;
    EXPECT_EQ(Shown(), ShownSample(steps[i].second)) << "step " << i;
  }
  EXPECT_TRUE(boxes->Shown.empty());
}

// A number typed into the record number field, then one press. The browser
// starts at record 2 of ten, so "2" in the result means nothing was shown.
struct TTypedCase {
  // The typed text is kept raw, because how it is turned into a number is part of what the cases
  // test.
  const char* typed;
  const char* button;
  const char* numberAfter;
  // Can differ from the number in the field: a step may change the number and still show no
  // record, either because none has that number or because the seek fails.
  int shownAfter;
  int deleted;  // record gone from the file, or -1 when the file is unchanged
  const char* report;  // the default error report, or empty
};

void PrintTo(const TTypedCase& c, std::ostream* os) {
  *os << '"' << c.typed << "\" then " << c.button;
}

// "  $A" then Down gives Typed_HexA_Down.
std::string TypedCaseName(const ::testing::TestParamInfo<TTypedCase>& info) {
  // GoogleTest takes only letters, digits and underscores in a parameter name and wants each name
  // once. Blanks are dropped, but a minus has to leave a trace, or "-99999999999" then Up would
  // get the same name as "99999999999" then Up.
  std::string name = "Typed_";
  for (const char* p = info.param.typed; *p; ++p) {
    if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
    else if (*p == '-') name += "Minus";
    else if (*p == '$') name += "Hex";
  }
  return name + "_" + info.param.button;
}

class TypedNumber : public BrowserTest,
                    public ::testing::WithParamInterface<TTypedCase> {};

// The typed text becomes the current position, and the button then works from there, not from the
// record on show. Fields, number, file, count and boxes are all checked, so a case also proves
// what must stay untouched.
TEST_P(TypedNumber, CountsLikeAShownNumber) {
  const TTypedCase& c = GetParam();
  Browse(10);
  Up();
  Up();
  // Everything below reads "still record 2" as "nothing was shown", so the test stops if the
  // browser did not get there.
  ASSERT_EQ(Shown(), ShownSample(2));
  Type(c.typed);
  Press(c.button);

  EXPECT_EQ(Number(), c.numberAfter);
  EXPECT_EQ(Shown(), ShownSample(c.shownAfter));
  std::vector<TTimeRecord> left = Samples(10);
  // The expected file is the ten samples without the deleted one, the rest in their old order.
  // With -1 it stays at ten.
  if (c.deleted >= 0) left.erase(left.begin() + c.deleted);
  EXPECT_EQ(OnDisk(), DatabaseBytes(left));
  EXPECT_EQ(TimetableForm->RecordCount, static_cast<std::int32_t>(left.size()));
  // An empty report demands that no box came up at all. Otherwise exactly one box with this text
  // is expected.
  if (*c.report)
    EXPECT_EQ(boxes->Texts(), std::vector<std::string>{c.report});
  else
    EXPECT_TRUE(boxes->Shown.empty());
}

// Text is read up to the first character that does not fit: "5 Stunden" counts as 5, "elf" as 0, "
// $A" as 10. Too large a number is held at 2147483647, so Down writes 2147483646 while Up leaves
// the text alone. Up looks only at the upper end and Down only at the lower: "-2" then Up writes
// -1 and then fails to seek there, whereas "-1" then Down does nothing. The number is written
// before the record is read, which is why it changes even when the report follows.
INSTANTIATE_TEST_SUITE_P(
    Browser, TypedNumber,
    ::testing::Values(
        TTypedCase{"7", "Up", "8", 8, -1, ""},
        TTypedCase{"7", "Down", "6", 6, -1, ""},
        TTypedCase{"7", "Delete", "6", 6, 7, ""},
        TTypedCase{"9", "Up", "9", 2, -1, ""},
        TTypedCase{"5 Stunden", "Up", "6", 6, -1, ""},
        TTypedCase{"elf", "Up", "1", 1, -1, ""},
        TTypedCase{"  $A", "Down", "9", 9, -1, ""},
        TTypedCase{"-1", "Up", "0", 0, -1, ""},
        TTypedCase{"-1", "Down", "-1", 2, -1, ""},
        TTypedCase{"-1", "Delete", "-1", 2, -1, "I/O error 131."},
        TTypedCase{"-2", "Up", "-1", 2, -1, "I/O error 131."},
        TTypedCase{"-2", "Delete", "-2", 2, -1, "I/O error 131."},
        TTypedCase{"99999999999", "Up", "99999999999", 2, -1, ""},
        TTypedCase{"99999999999", "Down", "2147483646", 2, -1, ""},
        TTypedCase{"99999999999", "Delete", "99999999999", 2, -1, ""},
        // Far below zero, but the position stays negative instead of wrapping.
        TTypedCase{"-99999999999", "Up", "-2147483647", 2, -1, "I/O error 131."}),
    TypedCaseName);

// With three records the last number is 2. From 5, Down passes 4 and 3, which name no record, so
// the fields keep record 0 until 2 is reached, without any report.
TEST_F(BrowserTest, NumberBeyondTheRecordsCountsDownToTheLastOne) {
  Browse(3);
  Type("5");
  const char* numbers[] = {"4", "3", "2"};
  for (const char* n : numbers) {
    Down();
    EXPECT_EQ(Number(), n);
    // Nothing is shown until the number names a record.
    EXPECT_EQ(Shown(), n == std::string("2") ? ShownSample(2) : ShownSample(0));
  }
  EXPECT_TRUE(boxes->Shown.empty());
}

// The fields never keep a record that is gone: after record 0 they show the
// one that now has its number, which the next "Löschen" would delete.
TEST_F(BrowserTest, DeletingRecordZeroShowsTheRecordThatFollowed) {
  Browse(3);
  Delete();
  EXPECT_EQ(Number(), "0");
  EXPECT_EQ(Shown(), ShownSample(1));
  EXPECT_EQ(TimetableForm->RecordCount, 2);
  EXPECT_EQ(OnDisk(), DatabaseBytes({Sample(1), Sample(2)}));
  Up();
  EXPECT_EQ(Number(), "1");
  EXPECT_EQ(Shown(), ShownSample(2));
  EXPECT_TRUE(boxes->Shown.empty());
}

// Deleting at a number above 0 moves to the number below. From 2 that is 1, and since only the end
// of the file was cut, record 1 is still sample 1.
TEST_F(BrowserTest, DeletingTheLastRecordShowsTheOneBefore) {
  Browse(3);
  Up();
  Up();
  Delete();
  EXPECT_EQ(Number(), "1");
  EXPECT_EQ(Shown(), ShownSample(1));
  EXPECT_EQ(TimetableForm->RecordCount, 2);
  EXPECT_EQ(OnDisk(), DatabaseBytes(Samples(2)));
  // Down to one record: the last one stays.
  Delete();
  // The press before this one took the count from 2 to 1 and moved to number 0. This one meets the
  // minimum and only adds the box.
  Delete();
  EXPECT_EQ(OnDisk(), DatabaseBytes(Samples(1)));
  EXPECT_EQ(boxes->Texts(), std::vector<std::string>{"1 Timeset must remain in the file"});
}

// Pairs the stored bytes with the texts they must give. The working time is not stored in the
// record but worked out from start and stop.
struct TDisplayCase {
  TTimeRecord record;
  TShown shown;
};

void PrintTo(const TDisplayCase& c, std::ostream* os) {
  *os << c.shown.Start << "-" << c.shown.Stop;
}

// 08:10 to 09:40 gives From0810To0940.
std::string DisplayCaseName(const ::testing::TestParamInfo<TDisplayCase>& info) {
  // Drops the colons, which a test name may not contain. Names come from the two times alone, so
  // two cases with equal times and different dates would collide.
  auto digits = [](const std::string& text) {
    std::string d;
    for (char ch : text)
      if (std::isdigit(static_cast<unsigned char>(ch))) d += ch;
    return d;
  };
  return "From" + digits(info.param.shown.Start) + "To" + digits(info.param.shown.Stop);
}

// Each case writes a file of just one record, so the show at record 0 displays it without any
// step.
class DisplayForms : public BrowserTest,
                     public ::testing::WithParamInterface<TDisplayCase> {};

TEST_P(DisplayForms, ShowTheRecord) {
  Browse(DatabaseBytes({GetParam().record}));
  EXPECT_EQ(Shown(), GetParam().shown);
}

// From 08:50 to 09:10 the minutes borrow from the hours, giving 00:20. From 23:30 to 00:15 the
// difference is negative and one day is added: 15 - 1410 + 1440 = 45 minutes. In the last case 255
// hours and 255 minutes make 259:15, and 259 modulo 256 is 3, hence 03:15. Padding never shortens
// a value, so day 216 keeps its three digits.
INSTANTIATE_TEST_SUITE_P(
    Browser, DisplayForms,
    ::testing::Values(
        TDisplayCase{Rec(7, 8, 10, 9, 40), {"007", "05.03.98", "08:10", "09:40", "01:30"}},
        TDisplayCase{Rec(255, 8, 50, 9, 10, 21, 12, 0), {"255", "21.12.00", "08:50", "09:10", "00:20"}},
        // Stopped after midnight: the session ran into the next day.
        TDisplayCase{Rec(0, 23, 30, 0, 15), {"000", "05.03.98", "23:30", "00:15", "00:45"}},
        TDisplayCase{Rec(1, 12, 0, 12, 0), {"001", "05.03.98", "12:00", "12:00", "00:00"}},
        TDisplayCase{Rec(1, 0, 0, 23, 59), {"001", "05.03.98", "00:00", "23:59", "23:59"}},
        // Bytes beyond the clock's range are taken as they stand.
        TDisplayCase{Rec(1, 0, 0, 255, 255, 216, 7, 99),
                     {"001", "216.07.99", "00:00", "255:255", "03:15"}}),
    DisplayCaseName);

// The parameter is the length of the whole file in bytes.
class ShortFile : public BrowserTest, public ::testing::WithParamInterface<int> {};

TEST_P(ShortFile, ReportsTheMissingBytesAfterTheUserNumber) {
  Bytes bytes = DatabaseBytes(0);
  // An empty database is stretched with bytes of 42 to a length that holds the user byte but no
  // complete record. That makes the count 0 and the user "042".
  bytes.resize(static_cast<std::size_t>(GetParam()), 42);
  Browse(bytes);
  EXPECT_EQ(boxes->Texts(), std::vector<std::string>{"Read beyond end of file."});
  EXPECT_EQ(TimetableForm->RecordCount, 0);
  // The user number goes to its field as soon as it is read, the other fields only after the whole
  // record. They are still empty because no record was shown before.
  EXPECT_EQ(Shown(), (TShown{"042", "", "", "", ""}));
  EXPECT_EQ(Number(), "0");
  EXPECT_EQ(TimetableForm->Caption(), "Horalind - Datensätze");

  // The file was opened, so it closes cleanly.
  boxes->Forget();
  TimetableForm->CloseButton->Click();
  EXPECT_FALSE(TimetableForm->Visible());
  EXPECT_TRUE(boxes->Shown.empty());
}

// The two ends of the range: 7 bytes are enough for the user number, and 13 still do not complete
// the record.
INSTANTIATE_TEST_SUITE_P(Browser, ShortFile, ::testing::Values(7, 13),
                         [](const auto& info) { return "Bytes" + std::to_string(info.param); });

// The position is not kept over a hide. Each show reads from record 0 again, even though the
// hidden fields still hold record 5.
TEST_F(BrowserTest, ReopeningStartsAgainAtRecordZero) {
  Browse(8);
  for (int i = 0; i < 5; ++i) Up();
  ASSERT_EQ(Number(), "5");
  TimetableForm->CloseButton->Click();
  ASSERT_FALSE(TimetableForm->Visible());
  EXPECT_EQ(Shown(), ShownSample(5));  // hidden, the fields stay
  ManagerForm->TimetableButton->Click();
  EXPECT_EQ(Number(), "0");
  EXPECT_EQ(Shown(), ShownSample(0));
}

// A file step that fails during a step up. Showing record 0 leaves the file
// at record 1, so the step's first file step reads the position and the
// next ones read the record's bytes.
struct TFailingStepCase {
  long failingStep;
  // Whether the user byte was read before the failure and so already stands in its field.
  bool userArrived;
};

void PrintTo(const TFailingStepCase& c, std::ostream* os) {
  *os << "file step " << c.failingStep;
}

class FailingStep : public BrowserTest,
                    public ::testing::WithParamInterface<TFailingStepCase> {};

TEST_P(FailingStep, KeepsTheNewNumberAndTheOldFields) {
  Browse(3);
  // Armed after Browse, so the steps are counted from the press and not from the opening of the
  // file.
  platform::faults::FailStep(GetParam().failingStep, platform::ioAccessDenied);
  Up();
  EXPECT_EQ(boxes->Texts(), std::vector<std::string>{"File access denied."});
  EXPECT_EQ(Number(), "1");
  TShown expected = ShownSample(0);
  // Only the user may be new. In the case of step 9 nearly the whole record has been read, yet
  // dates and times still belong to record 0.
  if (GetParam().userArrived) expected.User = ShownSample(1).User;
  EXPECT_EQ(Shown(), expected);

  // The failure is cleared: the next press works normally.
  boxes->Forget();
  // The failed press left the number at 1. Setting it back to 0 makes Up go for the same record
  // again.
  Type("0");
  Up();
  EXPECT_EQ(Shown(), ShownSample(1));
  EXPECT_TRUE(boxes->Shown.empty());
}

// Step 1 is the position query, and steps 2 to 9 are the record's eight bytes. Step 2 loses the
// user itself, 3 the byte right after it, and 9 the last byte.
INSTANTIATE_TEST_SUITE_P(Browser, FailingStep,
                         ::testing::Values(TFailingStepCase{1, false},
                                           TFailingStepCase{2, false},
                                           TFailingStepCase{3, true},
                                           TFailingStepCase{9, true}),
                         [](const auto& info) {
                           return "FileStep" + std::to_string(info.param.failingStep);
                         });

// Count and number may change only after the store has finished the deletion. Otherwise the
// browser would believe in two records while the file still has three.
TEST_F(BrowserTest, FailedDeletionKeepsTheCount) {
  Browse(3);
  Up();
  Up();
  // Deleting the last record seeks to it and cuts there; the cut fails.
  platform::faults::FailStep(2, platform::ioAccessDenied);
  Delete();
  EXPECT_EQ(boxes->Texts(), std::vector<std::string>{"File access denied."});
  EXPECT_EQ(TimetableForm->RecordCount, 3);
  EXPECT_EQ(Number(), "2");
  EXPECT_EQ(OnDisk(), DatabaseBytes(Samples(3)));
}

TEST_F(BrowserTest, FailingCloseIsReportedAndTheWindowHides) {
  Browse(2);
  // Armed after the show, so the first step to fail is the one made by the close.
  platform::faults::FailStep(1, platform::ioAccessDenied);
  TimetableForm->CloseButton->Click();
  EXPECT_EQ(boxes->Texts(), std::vector<std::string>{"File access denied."});
  EXPECT_FALSE(TimetableForm->Visible());
  // The handle is released all the same.
  store::AppendRecord(path, Sample(2));
  // The append would have thrown if the browser still held the file, as
  // HeldFileRefusesOtherWritersUntilClosed shows.
  EXPECT_EQ(OnDisk(), DatabaseBytes(Samples(3)));
}

TEST_F(BrowserTest, FailedOpenStillShowsTheWindow) {
  Browse(2);
  TimetableForm->CloseButton->Click();
  // The file has to be closed first, since it is the opening during the next show that must fail.
  platform::faults::FailStep(1, platform::ioSharingViolation);
  TimetableForm->Show();
  EXPECT_TRUE(TimetableForm->Visible());
  EXPECT_EQ(boxes->Texts(), std::vector<std::string>{"I/O error 32."});
  // Nothing was opened, so every later step finds no open file.
  boxes->Forget();
  Up();
  TimetableForm->CloseButton->Click();
  EXPECT_FALSE(TimetableForm->Visible());
  // One report comes from the step up and one from the close. The close hides the window even
  // though it has nothing to close.
  EXPECT_EQ(boxes->Texts(), (std::vector<std::string>{"I/O error 103.", "I/O error 103."}));
}

// Tries three ways to touch the file, append, create and delete, first while the browser is open
// and then after it is closed.
TEST_F(BrowserTest, HeldFileRefusesOtherWritersUntilClosed) {
  Browse(2);
  // Compared after the refused attempts, to prove that none of them changed a byte before giving
  // up.
  const Bytes before = OnDisk();

  EXPECT_THROW(store::AppendRecord(path, Sample(2)), platform::EInOutError);
  EXPECT_EQ(store::CreateDatabaseFile(path), 2);
  // The answer must be set before the click, because the question is asked inside it. The refusal
  // then follows the question, so it is the last text.
  boxes->AnswerYes();
  ManagerForm->DeleteButton->Click();
  EXPECT_EQ(boxes->Texts().back(), "I/O Operation - Fehler");
  EXPECT_EQ(OnDisk(), before);

  boxes->Forget();
  TimetableForm->CloseButton->Click();
  EXPECT_FALSE(TimetableForm->Visible());
  store::AppendRecord(path, Sample(2));
  EXPECT_EQ(OnDisk(), DatabaseBytes(Samples(3)));
  EXPECT_EQ(store::CreateDatabaseFile(path), 1);
  boxes->AnswerYes();
  ManagerForm->DeleteButton->Click();
  EXPECT_FALSE(std::filesystem::exists(path));
  // Only the delete question was shown.
  EXPECT_EQ(boxes->Shown.size(), 1u);
}

// Appending directly afterwards works only if starting the session closed the file as well as
// hiding the window.
TEST_F(BrowserTest, StartingASessionHidesTheBrowserAndReleasesTheFile) {
  Browse(2);
  ManagerForm->StartButton->Click();
  EXPECT_FALSE(TimetableForm->Visible());
  store::AppendRecord(path, Sample(2));
  EXPECT_EQ(OnDisk(), DatabaseBytes(Samples(3)));
}

TEST_F(BrowserTest, TypedKeysAndMouseClicksDriveTheButtons) {
  Browse(4);
  auto* f = TimetableForm;
  // Without clearing, the key could join the "0" already in the field and give another number than
  // 2.
  f->DataNumEdit->clear();
  QTest::keyClicks(f->DataNumEdit, "2");
  QTest::mouseClick(f->UpButton, Qt::LeftButton);
  EXPECT_EQ(Number(), "3");
  EXPECT_EQ(Shown(), ShownSample(3));
  QTest::mouseClick(f->DownButton, Qt::LeftButton);
  EXPECT_EQ(Shown(), ShownSample(2));
  QTest::mouseClick(f->CloseButton, Qt::LeftButton);
  EXPECT_FALSE(f->Visible());
}

// Opening a FIFO normally waits until someone opens its other end. Here nobody does, so the show
// has to turn it down without that wait.
TEST_F(BrowserTest, FifoIsRefusedAtTheShowWithoutBlocking) {
  const std::string fifo = dir.File("ZEIT.TDB");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0);
  // The name is set directly, without the manager's open dialog, so the browser's show is the
  // first to meet the FIFO.
  common::AppState().DatabaseFileName = fifo;
  alarm(20);  // a hang ends the test instead of stalling the suite
  TimetableForm->Show();
  EXPECT_TRUE(TimetableForm->Visible());
  EXPECT_EQ(boxes->Texts(), std::vector<std::string>{"File access denied."});
  TimetableForm->CloseButton->Click();
  // Cancels the pending alarm, which would otherwise end the process in the middle of some later
  // test.
  alarm(0);
  EXPECT_FALSE(TimetableForm->Visible());
}

// A deletion that broke off half way (here: a disk that broke for good once
// records had moved) leaves its journal; the browser's next show puts the
// file back as it was before the deletion.
TEST_F(BrowserTest, ShowRollsBackADeletionThatBrokeOff) {
  // Record 0 of four is deleted, so three records have to move. That leaves room for a failure
  // between two moves.
  const Bytes old = DatabaseBytes(Samples(4));
  const std::string journal = store::JournalPath(path);
  // Tries ever later points of failure until the journal exists and the file differs from the old
  // one. The journal is asked for first, because before the first round there is no file to read.
  for (long step = 1; !std::filesystem::exists(journal) || OnDisk() == old; ++step) {
    ASSERT_LT(step, 100) << "no failure left a half moved file";
    testsupport::WriteBytes(path, old);
    std::filesystem::remove(journal);
    store::TDatabaseHandle f;
    store::OpenDatabaseFile(f, path);
    platform::faults::Clear();
    // From this step on every file step fails, so the deletion cannot repair its own work before
    // it gives up. Setting this after the opening makes step 1 the deletion's first step.
    platform::faults::FailFromStep(step, platform::ioAccessDenied);
    EXPECT_THROW(store::DeleteRecord(f, 0, 4), platform::EInOutError);
    f.Close();
    platform::faults::Clear();
    platform::IOResult();
  }
  // Makes sure that the loop left a state which calls for putting records back, so the show below
  // really has something to do.
  ASSERT_EQ(store::FindBrokenOffDeletion(path), store::TBrokenOffDeletion::RollBack);

  // Browse is not used here, since it would write a fresh file over the half moved one.
  ScriptOpenDialog(path);
  ManagerForm->OpenButton->Click();
  ManagerForm->TimetableButton->Click();
  ASSERT_TRUE(TimetableForm->Visible());
  EXPECT_TRUE(boxes->Shown.empty());
  EXPECT_EQ(TimetableForm->RecordCount, 4);
  EXPECT_EQ(Shown(), ShownSample(0));
  EXPECT_EQ(OnDisk(), old);
  EXPECT_FALSE(std::filesystem::exists(journal));
  // The same handle goes on working.
  Delete();
  // Record 0 is gone and the number stays 0, so the Up below lands on number 1, which is now
  // sample 2.
  EXPECT_EQ(OnDisk(), DatabaseBytes({Sample(1), Sample(2), Sample(3)}));
  Up();
  EXPECT_EQ(Shown(), ShownSample(2));
}

}  // namespace

namespace {

TEST_F(BrowserTest, OpensWithTheFocusInTheRecordNumber) {
  Browse(3);
  // The form's own focusWidget is asked, because it names the focused child even when the window
  // is not the active one.
  EXPECT_EQ(TimetableForm->focusWidget(), TimetableForm->DataNumEdit);
  // Typed digits replace the number shown.
  QTest::keyClicks(TimetableForm->DataNumEdit, "2");
  // The "0" must be selected at the show. Without that the digit would join it and give two
  // characters.
  EXPECT_EQ(Number(), "2");
  // Every show starts there again, wherever the focus was at the hide.
  TimetableForm->CloseButton->setFocus();
  TimetableForm->CloseButton->Click();
  ManagerForm->TimetableButton->Click();
  EXPECT_EQ(TimetableForm->focusWidget(), TimetableForm->DataNumEdit);
}

}  // namespace

namespace {

// Page Down and Page Up go the way of the arrow buttons, from every control
// of the window, and so stop where the arrows stop.
TEST_F(BrowserTest, PageKeysStepFromEveryControl) {
  Browse(4);
  auto* f = TimetableForm;
  QApplication::setActiveWindow(f);
  ASSERT_TRUE(QTest::qWaitForWindowActive(f));
  QWidget* controls[] = {f->DataNumEdit,   f->UserEdit,    f->DateEdit,
                         f->StartTimeEdit, f->StopTimeEdit, f->WorkingTimeEdit,
                         f->CloseButton,   f->DeleteButton};
  int expected = 0;
  for (QWidget* control : controls) {
    control->setFocus();
    ASSERT_TRUE(control->hasFocus());
    QTest::keyClick(control, Qt::Key_PageDown);
    expected = std::min(expected + 1, 3);
    EXPECT_EQ(Number(), std::to_string(expected)) << control->accessibleName().toStdString();
    EXPECT_EQ(Shown(), ShownSample(expected));
  }
  for (QWidget* control : controls) {
    control->setFocus();
    QTest::keyClick(control, Qt::Key_PageUp);
    expected = std::max(expected - 1, 0);
    EXPECT_EQ(Number(), std::to_string(expected));
    EXPECT_EQ(Shown(), ShownSample(expected));
  }
  EXPECT_TRUE(f->Visible()) << "no key pressed a button";
  EXPECT_EQ(OnDisk(), DatabaseBytes(Samples(4)));
  EXPECT_TRUE(boxes->Shown.empty());
}

// A typed number shows its record on Enter or when the field is left, so
// that "Löschen" deletes the record on screen; a number beyond the records
// shows the nearest one.
TEST_F(BrowserTest, TypedNumberShowsItsRecordOnEnterOrLeaving) {
  struct TCase {
    const char* typed;
    bool enter;  // else Tab
    const char* number;
    int shown;
  };
  const TCase cases[] = {
      {"2", true, "2", 2}, {"3", false, "3", 3}, {"9", true, "3", 3},
      {"-4", false, "0", 0}, {"x", true, "0", 0}, {"1abc", true, "1", 1},
  };
  Browse(4);
  auto* f = TimetableForm;
  QApplication::setActiveWindow(f);
  ASSERT_TRUE(QTest::qWaitForWindowActive(f));
  for (const TCase& c : cases) {
    f->DataNumEdit->setFocus();
    f->DataNumEdit->selectAll();
    QTest::keyClicks(f->DataNumEdit, c.typed);
    QTest::keyClick(f->DataNumEdit, c.enter ? Qt::Key_Return : Qt::Key_Tab);
    EXPECT_EQ(Number(), c.number) << c.typed;
    EXPECT_EQ(Shown(), ShownSample(c.shown)) << c.typed;
  }
  // Enter and leaving without typing change nothing.
  f->DataNumEdit->setFocus();
  QTest::keyClick(f->DataNumEdit, Qt::Key_Return);
  EXPECT_EQ(Number(), "1");
  // What "Löschen" deletes is what was on screen.
  f->DataNumEdit->selectAll();
  QTest::keyClicks(f->DataNumEdit, "2");
  QTest::keyClick(f->DataNumEdit, Qt::Key_Tab);
  ASSERT_EQ(Shown(), ShownSample(2));
  f->DeleteButton->setFocus();
  QTest::keyClick(f->DeleteButton, Qt::Key_Space);
  EXPECT_EQ(OnDisk(), DatabaseBytes({Sample(0), Sample(1), Sample(3)}));
  EXPECT_EQ(Shown(), ShownSample(1));
  EXPECT_TRUE(boxes->Shown.empty());
}

}  // namespace
