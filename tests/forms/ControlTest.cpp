/*
 * Drives the gauge, the spin edit and the timer through real Qt events and checks what users and
 * handlers would see. The gauge tests compare a record of painted percentages before and after
 * each change. The spin edit tests separate three stages: typed text is kept as it is, leaving the
 * field or stepping brings it into range, and Enter hands the current value to the default button.
 * Focus decides between these stages, so the set-up waits until the editor really has it. The
 * timer tests cover the guarded handler and either order of destruction between timer and owner.
 */
#include <QFocusEvent>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <ostream>

#include "FormsFixture.h"
#include "platform/InOut.h"
#include "support/GaugePaints.h"

namespace formstest {
namespace {

class GaugeTest : public FormsTest {
 protected:
  // Showing a form can cause several paints. The wait sees the first one and processEvents drains
  // those still queued, so that later counts start from a quiet state.
  void SetUp() override {
    FormsTest::SetUp();
    form->SetClientSize(345, 41);
    gauge = new forms::TGauge(form, 0, 0, 345, 41);
    form->Show();
    // Let the first show's own paints happen before counting.
    ASSERT_TRUE(WaitFor([this] { return !Painted().empty(); }));
    QCoreApplication::processEvents();
  }
  forms::TGauge* gauge = nullptr;
  // A member, so it is already recording when SetUp shows the form.
  testsupport::GaugePaints paints;
  // The percentages the gauge has painted, oldest first. The reference follows the live record, so
  // a test must copy the size to compare before and after.
  const std::vector<int>& Painted() { return paints.Of(gauge); }
};

TEST_F(GaugeTest, SplashStepsRepaintOncePerChangedPercentage) {
  gauge->SetMaxValue(6);
  // Percentages are cut off, not rounded: 1 of 6 is 16.67 and gives 16, 5 of 6 is 83.3 and gives
  // 83. The eighth entry belongs to progress 7, which is held at 6.
  const int expected[] = {0, 16, 33, 50, 66, 83, 100, 100};
  for (int progress = 0; progress <= 7; ++progress) {
    const std::size_t paintsBefore = Painted().size();
    const int percentBefore = gauge->PercentDone();
    gauge->SetProgress(progress);
    SCOPED_TRACE(progress);
    EXPECT_EQ(gauge->PercentDone(), expected[progress]);
    const bool changed = expected[progress] != percentBefore;
    // No events are processed since SetProgress, so the paint must happen inside that call.
    // Setting 0 at the start and 7 at the end leaves the percentage alone and must paint nothing.
    ASSERT_EQ(Painted().size(), paintsBefore + (changed ? 1 : 0));
    if (changed) {
      EXPECT_EQ(Painted().back(), expected[progress]);
    }
  }
  EXPECT_EQ(gauge->Progress(), 6) << "7 is held at the maximum";
}

TEST_F(GaugeTest, ProgressStaysWithinTheRange) {
  gauge->SetMaxValue(10);
  gauge->SetProgress(-5);
  EXPECT_EQ(gauge->Progress(), 0);
  gauge->SetProgress(3);
  // Lowering the maximum below the current progress pulls the progress down with it, from 3 to 2,
  // which is then 100 %.
  gauge->SetMaxValue(2);
  EXPECT_EQ(gauge->Progress(), 2);
  EXPECT_EQ(gauge->PercentDone(), 100);
  // With a maximum of 0 there is nothing to divide by, so the percentage is defined as 0.
  gauge->SetMaxValue(0);
  EXPECT_EQ(gauge->PercentDone(), 0) << "an empty range shows 0 %";
}

TEST_F(GaugeTest, PercentageReadsInBothColours) {
  gauge->SetMaxValue(2);
  gauge->SetProgress(1);
  const QImage image = gauge->grab().toImage();
  // Half the bar is black; the text "50%" in the middle crosses the edge, so
  // white pixels lie in the black half and black ones in the white half.
  const int mid = image.width() / 2;
  // Counts pixels of the opposite colour on either side of the middle. The columns from mid - 1 to
  // mid + 1 are left out, so the exact position of the bar's edge does not matter, and a grey
  // level of 128 sorts smoothed text pixels into light and dark.
  int whiteInBlack = 0, blackInWhite = 0;
  for (int y = 2; y < image.height() - 2; ++y)
    for (int x = mid - 30; x < mid + 30; ++x) {
      const QRgb c = image.pixel(x, y);
      if (x < mid - 1 && qGray(c) > 128) ++whiteInBlack;
      if (x > mid + 1 && qGray(c) < 128) ++blackInWhite;
    }
  EXPECT_GT(whiteInBlack, 0);
  EXPECT_GT(blackInWhite, 0);
}

// A spin edit 0..255 beside the form's default button, as in the user-number
// dialog.
class SpinEditTest : public FormsTest {
 protected:
  void SetUp() override {
    FormsTest::SetUp();
    spin = new forms::TSpinEdit(form, 240, 8, 57, 22);
    spin->SetRange(0, 255);
    spin->SetValue(0);
    // The OK kind makes this the default button, which is how Enter in the editor reaches OnClick.
    ok = new forms::TButton(form, 16, 48, 75, 25, "OK", forms::TBitBtnKind::OK);
    ok->OnClick = [this] { valueAtOK.push_back(spin->Value()); };
    // A widget gets the keyboard focus only in an active window, so the form is activated before
    // setFocus and the result is awaited.
    ShowActive(form);
    spin->Editor()->setFocus();
    ASSERT_TRUE(WaitFor([this] { return spin->Editor()->hasFocus(); }));
  }
  // The user types text over the old one.
  void Type(const std::string& text) { spin->Editor()->setText(QString::fromStdString(text)); }

  forms::TSpinEdit* spin = nullptr;
  forms::TButton* ok = nullptr;
  // One entry per click on OK, holding the value at that moment; it shows both how often and with
  // what the button was pressed.
  std::vector<int> valueAtOK;
};

// Enter clicks the default button without moving the focus, so the range 0 to 255 is not applied
// and the handler sees 300.
TEST_F(SpinEditTest, EnterConfirmsTheTypedTextUnchanged) {
  Type("300");
  PressKey(spin->Editor(), Qt::Key_Return);
  EXPECT_EQ(valueAtOK, std::vector<int>{300});
  EXPECT_EQ(spin->Text(), "300");
  EXPECT_TRUE(spin->Editor()->hasFocus());
}

// Only leaving the field brings the text into range; the window losing
// activation or a popup opening keeps the typed text as it is.
TEST_F(SpinEditTest, FocusLossOfTheWindowKeepsTheTypedText) {
  struct Case { Qt::FocusReason reason; const char* text; };
  for (Case c : {Case{Qt::ActiveWindowFocusReason, "300"}, Case{Qt::PopupFocusReason, "300"},
                 Case{Qt::TabFocusReason, "255"}, Case{Qt::MouseFocusReason, "255"}}) {
    Type("300");
    // Sent straight to the editor, the event carries the chosen reason but does not move the real
    // focus, so the loop can repeat it for each case.
    QFocusEvent out(QEvent::FocusOut, c.reason);
    QApplication::sendEvent(spin->Editor(), &out);
    EXPECT_EQ(spin->Text(), c.text) << "focus reason " << c.reason;
  }
}

struct LeaveCase {
  const char* name;
  const char* typed;
  // What Value() gives before the field is left: the number as typed, even outside the range, or 0
  // if the whole text is not a number.
  int valueWhileTyping;
  const char* textAfterLeaving;
};

void PrintTo(const LeaveCase& c, std::ostream* os) {
  *os << c.name << ": \"" << c.typed << "\" becomes \"" << c.textAfterLeaving << '"';
}

class SpinEditLeave : public SpinEditTest, public ::testing::WithParamInterface<LeaveCase> {};

TEST_P(SpinEditLeave, TextIsBroughtIntoRangeWhenTheFocusLeaves) {
  const LeaveCase& c = GetParam();
  Type(c.typed);
  EXPECT_EQ(spin->Value(), c.valueWhileTyping);
  EXPECT_EQ(spin->Text(), c.typed);
  // Unlike a hand-made focus event, this moves the focus for real and so takes the path a user
  // would cause.
  ok->setFocus();  // what a mouse press on the button does first
  ASSERT_TRUE(WaitFor([this] { return !spin->Editor()->hasFocus(); }));
  EXPECT_EQ(spin->Text(), c.textAfterLeaving);
}

// "12x" counts as 0, not 12, because the text is read as a whole. On leaving, the value is held in
// the range and written back, so "300" becomes "255" and "abc" becomes "0".
INSTANTIATE_TEST_SUITE_P(Texts, SpinEditLeave,
                         ::testing::Values(LeaveCase{"AboveMax", "300", 300, "255"},
                                           LeaveCase{"BelowMin", "-1", -1, "0"},
                                           LeaveCase{"Letters", "abc", 0, "0"},
                                           LeaveCase{"Empty", "", 0, "0"},
                                           LeaveCase{"TrailingLetter", "12x", 0, "0"},
                                           LeaveCase{"InRange", "42", 42, "42"}),
                         [](const auto& info) { return std::string(info.param.name); });

struct ArrowCase {
  const char* name;
  const char* start;
  int step;
  bool up;
  const char* after;
};

void PrintTo(const ArrowCase& c, std::ostream* os) {
  *os << c.name << ": \"" << c.start << "\" " << (c.up ? "up" : "down") << " by " << c.step
      << " gives \"" << c.after << '"';
}

class SpinEditArrows : public SpinEditTest, public ::testing::WithParamInterface<ArrowCase> {};

// Two steps whose order matters: "300" down becomes 255 and then 254, where stepping first would
// give 299 and end at 255. The result is held in range again, so 250 up by 10 stops at 255.
TEST_P(SpinEditArrows, ArrowFirstBringsIntoRangeThenSteps) {
  const ArrowCase& c = GetParam();
  spin->SetIncrement(c.step);
  Type(c.start);
  (c.up ? spin->UpArrow() : spin->DownArrow())->click();
  EXPECT_EQ(spin->Text(), c.after);
  EXPECT_TRUE(spin->Editor()->hasFocus()) << "the arrows leave the focus in the editor";
}

// "-1" up gives "1", not "0", because it is raised to 0 before the step; letters start from 0 in
// the same way.
INSTANTIATE_TEST_SUITE_P(Steps, SpinEditArrows,
                         ::testing::Values(ArrowCase{"Up", "7", 1, true, "8"},
                                           ArrowCase{"Down", "7", 1, false, "6"},
                                           ArrowCase{"UpToMax", "254", 1, true, "255"},
                                           ArrowCase{"UpAtMax", "255", 1, true, "255"},
                                           ArrowCase{"DownAtMin", "0", 1, false, "0"},
                                           ArrowCase{"DownFromAbove", "300", 1, false, "254"},
                                           ArrowCase{"UpFromBelow", "-1", 1, true, "1"},
                                           ArrowCase{"UpFromLetters", "abc", 1, true, "1"},
                                           ArrowCase{"BigStepHeldAtMax", "250", 10, true, "255"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Key_Enter is the keypad key, so together with the Key_Return tests both Enter keys are covered.
TEST_F(SpinEditTest, EnterFromTheEditorAfterAnArrowKey) {
  Type("41");
  PressKey(spin->Editor(), Qt::Key_Up);
  PressKey(spin->Editor(), Qt::Key_Enter);
  EXPECT_EQ(valueAtOK, std::vector<int>{42});
}

// The keys of a QSpinBox, pressed where the keyboard is: the spin edit
// itself has the focus, and its value changes are told to readers.
TEST_F(SpinEditTest, KeysStepByOneAndPagesByTen) {
  struct TKeyCase {
    const char* start;
    Qt::Key key;
    const char* after;
  };
  // Out-of-range text is corrected before the step here too: "300" page down is 255 - 10 = 245,
  // and "abc" page up is 0 + 10 = 10. "5" page down would be -5 and stops at 0.
  const TKeyCase cases[] = {
      {"7", Qt::Key_Up, "8"},          {"7", Qt::Key_Down, "6"},
      {"7", Qt::Key_PageUp, "17"},     {"17", Qt::Key_PageDown, "7"},
      {"250", Qt::Key_PageUp, "255"},  {"5", Qt::Key_PageDown, "0"},
      {"300", Qt::Key_PageDown, "245"}, {"abc", Qt::Key_PageUp, "10"},
  };
  // Focus moves from the editor to the spin edit itself, which must then handle the keys or pass
  // them on.
  spin->setFocus(Qt::TabFocusReason);
  ASSERT_TRUE(WaitFor([this] { return spin->hasFocus(); }));
  EXPECT_EQ(QApplication::focusWidget(), spin) << "the spin edit, not its editor, has the keys";
  for (const TKeyCase& c : cases) {
    Type(c.start);
    PressKey(spin, c.key);
    EXPECT_EQ(spin->Text(), c.after) << c.start << " key " << c.key;
  }
  EXPECT_TRUE(valueAtOK.empty()) << "no key pressed OK";
  // Typed text reaches the editor, Enter the default button.
  spin->Editor()->selectAll();
  // Typing replaces the selected text. Without the selection the digits would join the "10" left
  // by the last case.
  QTest::keyClicks(spin, "42");
  PressKey(spin, Qt::Key_Return);
  EXPECT_EQ(valueAtOK, std::vector<int>{42});
}

TEST_F(FormsTest, TimerFireRunsItsHandlerThroughTheGuard) {
  // The interval is far longer than the test, so the single tick counted below comes from Fire()
  // and not from the clock.
  forms::TTimer timer(form, 5000);
  EXPECT_TRUE(timer.Enabled());
  EXPECT_EQ(timer.Interval(), 5000);
  int ticks = 0;
  timer.OnTimer = [&] {
    ++ticks;
    // Thrown after counting, which shows that the handler ran and that its failure ended as a
    // report and not in the caller of Fire().
    throw platform::EInOutError(2);
  };
  timer.Fire();
  EXPECT_EQ(ticks, 1);
  ExpectOneReport("File not found.");
}

TEST(Timer, OutlivesItsOwner) {
  auto owner = std::make_unique<QWidget>();
  // The timer lives on the stack with a mere pointer to its owner, so it is still there after the
  // owner is destroyed.
  forms::TTimer timer(owner.get(), 10);
  int ticks = 0;
  timer.OnTimer = [&] { ++ticks; };
  ASSERT_TRUE(WaitFor([&] { return ticks > 0; }));
  // Deleting the owner takes the running timer with it; the TTimer left behind must notice and
  // report itself as disabled.
  owner.reset();
  EXPECT_FALSE(timer.Enabled());
  timer.SetEnabled(true);  // nothing left to start; must not crash
}

TEST(Timer, GoingFirstLeavesNoTimerWithItsOwner) {
  QWidget owner;
  int ticks = 0;
  {
    forms::TTimer timer(&owner, 5);
    timer.OnTimer = [&] { ++ticks; };
    // The ticking is done by a QTimer that is a child of the owner, which is why the TTimer's
    // destructor has to remove it.
    EXPECT_EQ(owner.findChildren<QTimer*>().size(), 1);
  }
  EXPECT_TRUE(owner.findChildren<QTimer*>().isEmpty());
  // Long enough for several 5 ms ticks. No events ran inside the block, so a count above 0 could
  // come only from a timer left behind.
  QTest::qWait(30);
  EXPECT_EQ(ticks, 0);
}

}  // namespace
}  // namespace formstest
