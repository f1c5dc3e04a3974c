/*
 * Checks the window behaviour of a form and of the buttons, edits and glyphs placed on it: the
 * shown state, closing, window flags, default and cancel keys, where the focus starts, and how a
 * failing handler is reported. FormState counts the show and hide handlers, and FormKeys records
 * clicks in one string, so both the number and the order of calls can be compared. Handlers that
 * throw are expected to end in one report, checked by ExpectOneReport, with the exception not
 * reaching the test. Key tests show and activate the form first, since focus depends on the active
 * window.
 */
#include <QCloseEvent>
#include <QLineEdit>

#include "FormsFixture.h"
#include "platform/InOut.h"

namespace formstest {
namespace {

class FormState : public FormsTest {
 protected:
  void SetUp() override {
    FormsTest::SetUp();
    // Reads Visible() inside the handler, because the form has to count as shown before OnShow
    // runs.
    form->OnShow = [this] {
      ++shows;
      shownInOnShow = form->Visible();
    };
    form->OnHide = [this] { ++hides; };
  }
  int shows = 0, hides = 0;
  bool shownInOnShow = false;
};

TEST_F(FormState, ShowAndHideRunTheirHandlersOnlyOnAChange) {
  form->Show();
  EXPECT_TRUE(form->Visible());
  EXPECT_TRUE(form->isVisible());
  EXPECT_TRUE(shownInOnShow);
  form->Show();
  EXPECT_EQ(shows, 1);

  form->Hide();
  form->Hide();
  EXPECT_EQ(hides, 1);
  EXPECT_FALSE(form->Visible());
  EXPECT_FALSE(form->isVisible());

  form->Show();
  EXPECT_EQ(shows, 2);
  EXPECT_TRUE(boxes.empty());
}

// Qt's own show() and hide() (a layout, a window manager, a careless caller)
// must not open a second way around the shown state and its handlers.
TEST_F(FormState, QtShowAndHideKeepTheShownStateAndRunTheHandlers) {
  form->show();
  EXPECT_TRUE(form->Visible());
  EXPECT_EQ(shows, 1);
  form->setVisible(true);
  EXPECT_EQ(shows, 1);

  form->hide();
  EXPECT_FALSE(form->Visible());
  EXPECT_FALSE(form->isVisible());
  EXPECT_EQ(hides, 1);
  // The earlier hide() already changed the state that Hide() goes by, so the handler does not run
  // twice for one hiding.
  form->Hide();
  EXPECT_EQ(hides, 1);

  form->Show();
  form->setWindowState(Qt::WindowMinimized);  // minimised is still shown
  EXPECT_TRUE(form->Visible());
  EXPECT_EQ(shows, 2);
}

TEST_F(FormState, FailedShowIsReportedAndTheFormIsShownAllTheSame) {
  // Replaces the counting handler of SetUp, so shows stays 0 here. The report must come without
  // undoing the show.
  form->OnShow = [] { throw platform::EInOutError(2); };
  form->Show();
  ExpectOneReport("File not found.");
  EXPECT_TRUE(form->Visible());
  EXPECT_TRUE(form->isVisible());
}

TEST_F(FormState, FailedHideIsReportedAndTheFormIsHiddenAllTheSame) {
  form->Show();
  form->OnHide = [] { throw platform::EInOutError(2); };
  form->Hide();
  ExpectOneReport("File not found.");
  EXPECT_FALSE(form->Visible());
  EXPECT_FALSE(form->isVisible());
}

TEST_F(FormState, CloseHidesAFormAndTerminatesOnTheMainForm) {
  mainForm->Show();
  form->Show();
  form->Close();
  EXPECT_FALSE(form->Visible());
  EXPECT_EQ(hides, 1);
  EXPECT_FALSE(app->Terminated());
  // The same Close hides an ordinary form but ends the program on the main form, so the main form
  // has to go last here.
  mainForm->Close();
  EXPECT_TRUE(app->Terminated());
}

TEST_F(FormState, WindowManagerCloseIsIgnored) {
  for (forms::TForm* f : {mainForm, form}) {
    f->Show();
    // A new QCloseEvent starts out accepted, so a false isAccepted() afterwards proves that the
    // form turned it down.
    QCloseEvent close;
    QApplication::sendEvent(f, &close);
    EXPECT_FALSE(close.isAccepted());
    EXPECT_TRUE(f->Visible());
    EXPECT_TRUE(f->isVisible());
  }
  EXPECT_EQ(hides, 0);
  EXPECT_FALSE(app->Terminated());
}

TEST_F(FormsTest, WindowHasATitleAndNoTitleBarButtons) {
  const Qt::WindowFlags flags = form->windowFlags();
  EXPECT_TRUE(flags & Qt::Window);
  EXPECT_TRUE(flags & Qt::WindowTitleHint);
  // With Qt::CustomizeWindowHint set, Qt adds no default title bar buttons, so the ones left out
  // below stay out.
  EXPECT_TRUE(flags & Qt::CustomizeWindowHint);
  for (Qt::WindowType button : {Qt::WindowSystemMenuHint, Qt::WindowCloseButtonHint,
                                Qt::WindowMinimizeButtonHint, Qt::WindowMaximizeButtonHint})
    EXPECT_FALSE(flags & button);
}

TEST_F(FormsTest, FixedBorderAndPosition) {
  form->SetClientSize(306, 83);
  EXPECT_EQ(form->minimumSize(), QSize(306, 83));
  EXPECT_EQ(form->maximumSize(), QSize(306, 83));
  form->SetDesignedPosition(200, 110);
  EXPECT_EQ(form->pos(), QPoint(200, 110));

  mainForm->SetClientSize(100, 50);
  mainForm->SetFormPosition(forms::TFormPosition::ScreenCenter);
  mainForm->Show();
  const QPoint offset = mainForm->frameGeometry().center() -
                        mainForm->screen()->availableGeometry().center();
  // Centres are whole pixels, so odd and even sizes can round differently; up to two pixels in x
  // and y together are accepted.
  EXPECT_LE(offset.manhattanLength(), 2);
}

// A form with a default button, a cancel button, another button and an edit.
class FormKeys : public FormsTest {
 protected:
  // The creation order is also the tab order, since Qt appends new widgets to the focus chain. Tab
  // from the form itself therefore reaches edit first.
  void SetUp() override {
    FormsTest::SetUp();
    edit = new forms::TEdit(form, 8, 8, 100, 21, "Text");
    ok = new forms::TButton(form, 8, 40, 75, 25, "OK", forms::TBitBtnKind::OK);
    cancel = new forms::TButton(form, 90, 40, 75, 25, "Abbrechen", forms::TBitBtnKind::Cancel);
    other = new forms::TButton(form, 170, 40, 75, 25, "&Anders");
    ok->OnClick = [this] { log += "ok "; };
    cancel->OnClick = [this] { log += "cancel "; };
    other->OnClick = [this] { log += "other "; };
    ShowActive(form);
  }
  forms::TEdit* edit = nullptr;
  forms::TButton* ok = nullptr;
  forms::TButton* cancel = nullptr;
  forms::TButton* other = nullptr;
  std::string log;
};

TEST_F(FormKeys, KindsMakeTheDefaultAndCancelButtons) {
  EXPECT_EQ(form->DefaultButton(), ok);
  EXPECT_EQ(form->CancelButton(), cancel);
  EXPECT_FALSE(ok->icon().isNull());
  EXPECT_FALSE(cancel->icon().isNull());
  EXPECT_TRUE(other->icon().isNull());
  EXPECT_EQ(other->Caption(), "&Anders");
}

// The icon of a kind shows the kind's glyph, and its greyed image once the
// button is disabled, in the pictures a button paints.
TEST_F(FormKeys, KindsShowTheirGlyphAndItsGreyedImage) {
  using forms::TGlyphKind;
  const struct {
    forms::TButton* button;
    TGlyphKind glyph;
  } kinds[] = {{ok, TGlyphKind::OK}, {cancel, TGlyphKind::Cancel}};
  for (const auto& k : kinds) {
    const QIcon icon = k.button->icon();
    EXPECT_EQ(k.button->iconSize(), QSize(forms::GlyphSize, forms::GlyphSize));
    for (QIcon::Mode mode : {QIcon::Normal, QIcon::Active, QIcon::Disabled}) {
      const QImage shown = icon.pixmap(k.button->iconSize(), mode).toImage();
      const QImage glyph = forms::StandardGlyph(k.glyph, mode == QIcon::Disabled).toImage();
      // QImage compares the format as well as the pixels, so both sides are converted to the same
      // one first.
      EXPECT_EQ(shown.convertToFormat(QImage::Format_ARGB32),
                glyph.convertToFormat(QImage::Format_ARGB32))
          << k.button->Caption() << ", mode " << mode;
    }
  }
}

TEST_F(FormKeys, EnterAndEscapeFromAnEdit) {
  edit->setFocus();
  PressKey(edit, Qt::Key_Return);
  // Key_Return is the main key and Key_Enter the one on the keypad; the form has to handle both.
  PressKey(edit, Qt::Key_Enter);
  PressKey(edit, Qt::Key_Escape);
  EXPECT_EQ(log, "ok ok cancel ");
  EXPECT_EQ(edit->Text(), "Text");
}

TEST_F(FormKeys, FocusedButtonTakesEnter) {
  other->setFocus();
  ASSERT_EQ(form->focusWidget(), other);
  PressKey(other, Qt::Key_Return);
  // Enter went to the focused button instead of the default one, but Escape still reaches the
  // cancel button while another button has the focus.
  PressKey(other, Qt::Key_Escape);
  EXPECT_EQ(log, "other cancel ");
}

TEST_F(FormKeys, DisabledButtonsDoNothing) {
  ok->setEnabled(false);
  cancel->setEnabled(false);
  other->setEnabled(false);
  edit->setFocus();
  PressKey(edit, Qt::Key_Return);
  PressKey(edit, Qt::Key_Escape);
  other->Click();
  EXPECT_EQ(log, "");
}

// A button that disables itself in its click, as "Arbeit stoppen" does, is
// disabled while its form is active or while another window is (a box).
class DisabledFocus : public FormKeys, public ::testing::WithParamInterface<bool> {};

// When a focused widget is disabled, Qt by itself moves the focus to the next one in the chain. A
// further Space would then land in a control the user did not choose, so the form itself has to
// take the focus.
TEST_P(DisabledFocus, StaysWithTheFormAndArmsNoButton) {
  const bool whileElsewhere = GetParam();
  other->OnClick = [this, whileElsewhere] {
    log += "other ";
    // Activating the other window before the disabling matters: the button is then disabled while
    // its form is inactive and it is merely the form's remembered focus widget.
    if (whileElsewhere) ShowActive(mainForm);
    other->setEnabled(false);
  };
  other->setFocus();
  ASSERT_TRUE(WaitFor([this] { return other->hasFocus(); }));
  PressKey(other, Qt::Key_Space);
  // Space clicked the button, so the handler above has run and disabled it; without that the
  // checks below would say nothing.
  ASSERT_EQ(log, "other ");
  ShowActive(form);
  EXPECT_EQ(form->focusWidget(), form) << "no control of the form has the focus";
  PressKey(form->focusWidget(), Qt::Key_Space);
  EXPECT_EQ(log, "other ");

  // It stays so when the form is activated again.
  ShowActive(mainForm);
  ShowActive(form);
  EXPECT_EQ(form->focusWidget(), form);
  // Tab leads on to the first control from there.
  PressKey(form->focusWidget(), Qt::Key_Tab);
  EXPECT_EQ(form->focusWidget(), edit);
}

INSTANTIATE_TEST_SUITE_P(Where, DisabledFocus, ::testing::Bool(),
                         [](const auto& info) {
                           return std::string(info.param ? "WhileAnotherWindowIsActive"
                                                         : "WhileTheFormIsActive");
                         });

TEST_F(FormsTest, ShownFormStartsAtItsFirstEnabledTabStop) {
  auto* off = new forms::TEdit(form, 8, 8, 100, 21);
  auto* first = new forms::TButton(form, 8, 40, 75, 25, "Erster");
  auto* later = new forms::TEdit(form, 8, 70, 100, 21);
  // Created last, first in the tab order; disabled.
  auto* head = new forms::TEdit(form, 8, 100, 100, 21);
  // Each call places its second widget behind its first, so the three in this order give head,
  // off, first, later.
  QWidget::setTabOrder(head, off);
  QWidget::setTabOrder(off, first);
  QWidget::setTabOrder(first, later);
  head->setEnabled(false);
  off->setEnabled(false);
  ShowActive(form);
  // Not the first control created, nor the head of the order, which is
  // disabled.
  EXPECT_EQ(form->focusWidget(), first);

  // Every show begins there again, wherever the focus was at the hide.
  later->setFocus();
  // The edit must really hold the focus before the hide, or the check after the second show would
  // prove nothing.
  ASSERT_TRUE(WaitFor([later] { return later->hasFocus(); }));
  form->Hide();
  ShowActive(form);
  EXPECT_EQ(form->focusWidget(), first);
}

class FirstEdit : public FormsTest, public ::testing::WithParamInterface<bool> {};

TEST_P(FirstEdit, IsEnteredSelectedUnlessItDoesNotAutoSelect) {
  const bool autoSelect = GetParam();
  // The text must not be empty, since an empty edit has no selection to find in either case.
  auto* edit = new forms::TEdit(form, 8, 8, 100, 21, "0");
  new forms::TButton(form, 8, 40, 75, 25, "OK");
  edit->SetAutoSelect(autoSelect);
  ShowActive(form);
  ASSERT_TRUE(WaitFor([edit] { return edit->hasFocus(); }));
  EXPECT_EQ(edit->hasSelectedText(), autoSelect);
}

INSTANTIATE_TEST_SUITE_P(AutoSelect, FirstEdit, ::testing::Bool(), [](const auto& info) {
  return std::string(info.param ? "On" : "Off");
});

TEST_F(FormKeys, EditWithoutAutoSelectIsEnteredUnselected) {
  edit->SetAutoSelect(false);
  // The edit has the focus after the show, so it must lose it before it can be entered again.
  // Entering by Tab is a case in which QLineEdit selects its whole text by itself.
  other->setFocus();
  edit->setFocus(Qt::TabFocusReason);
  ASSERT_TRUE(WaitFor([this] { return edit->hasFocus(); }));
  EXPECT_FALSE(edit->hasSelectedText());
}

TEST_F(FormKeys, FailedClickIsReported) {
  other->OnClick = [] { throw platform::EInOutError(2); };
  other->Click();
  ExpectOneReport("File not found.");
  EXPECT_TRUE(form->Visible());
}

TEST_F(FormsTest, CloseKindClosesItsFormAfterItsHandler) {
  auto* panel = new forms::TPanel(form, 0, 0, 100, 50);
  // The button sits on a panel, so it has to find its form further up than its direct parent.
  auto* close = new forms::TButton(panel, 8, 8, 81, 25, "Schliessen", forms::TBitBtnKind::Close);
  EXPECT_FALSE(close->icon().isNull());
  bool shownInHandler = false;
  close->OnClick = [&] { shownInHandler = form->Visible(); };
  form->Show();
  close->Click();
  EXPECT_TRUE(shownInHandler);
  EXPECT_FALSE(form->Visible());

  // Without a handler it only closes; on the main form that ends the run.
  auto* exit = new forms::TButton(mainForm, 8, 8, 81, 25, "Beenden", forms::TBitBtnKind::Close);
  mainForm->Show();
  exit->Click();
  EXPECT_TRUE(app->Terminated());
}

TEST_F(FormsTest, SpeedButtonRunsItsHandlerThroughTheGuard) {
  auto* speed = new forms::TSpeedButton(form, 0, 0, 25, 25);
  speed->SetGlyph(forms::StandardGlyph(forms::TGlyphKind::ArrowUp),
                  forms::StandardGlyph(forms::TGlyphKind::ArrowUp, true));
  int clicks = 0;
  speed->OnClick = [&] {
    ++clicks;
    throw platform::EInOutError(2);
  };
  speed->Click();
  // The second click must run nothing: one more run would raise both the counter and the number of
  // reports.
  speed->setEnabled(false);
  speed->Click();
  EXPECT_EQ(clicks, 1);
  ExpectOneReport("File not found.");
}

TEST_F(FormsTest, SpeedButtonIsRaisedWithAFrameAwayFromThePointer) {
  auto* speed = new forms::TSpeedButton(form, 10, 10, 25, 25);
  speed->SetGlyph(forms::StandardGlyph(forms::TGlyphKind::ArrowUp),
                  forms::StandardGlyph(forms::TGlyphKind::ArrowUp, true));
  form->Show();
  const QImage picture = speed->grab().toImage();
  const QColor background = form->palette().color(QPalette::Window);
  // A flat button shows the form's colour on its edges until the pointer
  // comes; a raised one has its frame there.
  int framed = 0;
  // Column 0 is the left edge. With a height of 25 the loop takes rows 4 to 20, leaving out the
  // corners, and at least 13 of these 17 must differ from the form's colour.
  for (int y = 4; y < picture.height() - 4; ++y)
    if (picture.pixelColor(0, y) != background) ++framed;
  EXPECT_GT(framed, picture.height() / 2);
}

TEST(Glyphs, EveryKindHasANormalAndADifferentGreyedImage) {
  using forms::TGlyphKind;
  for (TGlyphKind kind : {TGlyphKind::OK, TGlyphKind::Cancel, TGlyphKind::Close,
                          TGlyphKind::Help, TGlyphKind::ArrowUp, TGlyphKind::ArrowDown}) {
    const QImage normal = forms::StandardGlyph(kind).toImage();
    const QImage grey = forms::StandardGlyph(kind, true).toImage();
    ASSERT_FALSE(normal.isNull());
    EXPECT_NE(normal, grey);
    bool drawn = false;
    // One pixel with any opacity is enough: a pixmap that is not null may still be wholly
    // transparent.
    for (int y = 0; y < normal.height(); ++y)
      for (int x = 0; x < normal.width(); ++x) drawn |= qAlpha(normal.pixel(x, y)) != 0;
    EXPECT_TRUE(drawn) << static_cast<int>(kind);
  }
  EXPECT_TRUE(forms::StandardGlyph(TGlyphKind::None).isNull());
}

}  // namespace
}  // namespace formstest
