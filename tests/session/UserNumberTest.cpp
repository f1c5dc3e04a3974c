// The user-number dialog, driven by real key and mouse events.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTest>

#include <string>

#include "session/SessionFixture.h"

namespace sessiontest {
namespace {

using UserNumberDialogTest = SessionTest;

TEST_F(UserNumberDialogTest, LayoutAndButtons) {
  EXPECT_FALSE(UserNumberForm->Visible());
  EXPECT_EQ(UserNumberForm->Caption(), "Benutzernummer");
  EXPECT_EQ(UserNumberForm->size(), QSize(306, 83));
  auto labels = UserNumberForm->findChildren<QLabel*>();
  ASSERT_EQ(labels.size(), 1);
  EXPECT_EQ(labels[0]->text(), QString::fromUtf8("Bitte Benutzernummer eingeben:"));
  EXPECT_EQ(UserNumberForm->SpinEdit->Text(), "0");
  for (forms::TButton* b : {UserNumberForm->OKButton, UserNumberForm->OKButton2}) {
    EXPECT_EQ(b->Caption(), "OK");
    EXPECT_EQ(b->Kind(), forms::TBitBtnKind::OK);
  }
  EXPECT_EQ(UserNumberForm->DefaultButton(), UserNumberForm->OKButton);
  EXPECT_EQ(UserNumberForm->CancelButton(), nullptr);

  OpenDatabase(0);
  ManagerForm->StartButton->Click();
  QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  // Centred, give or take the window frame.
  EXPECT_LE((UserNumberForm->frameGeometry().center() - screen.center()).manhattanLength(), 8);
  // Not modal: the manager window stays usable.
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// The arrows step by one within 0..255.
TEST_F(UserNumberDialogTest, ArrowsStayInRange) {
  forms::TSpinEdit* spin = UserNumberForm->SpinEdit;
  spin->StepBy(-1);
  EXPECT_EQ(spin->Value(), 0);
  spin->SetText("254");
  spin->StepBy(1);
  EXPECT_EQ(spin->Value(), 255);
  spin->StepBy(1);
  EXPECT_EQ(spin->Value(), 255);
}

enum class TConfirm { Enter, ClickOK, ClickOK2 };

struct TNumberCase {
  const char* name;
  const char* typed;
  TConfirm confirm;
  int user;
};

void PrintTo(const TNumberCase& c, std::ostream* os) { *os << c.name; }

class UserNumberEntryTest : public SessionTest,
                            public ::testing::WithParamInterface<TNumberCase> {};

TEST_P(UserNumberEntryTest, ConfirmedNumberBecomesTheUserNumber) {
  const TNumberCase& c = GetParam();
  OpenDatabase(0);
  ManagerForm->StartButton->Click();
  ASSERT_TRUE(UserNumberForm->Visible());
  // Focus changes need an active window.
  QApplication::setActiveWindow(UserNumberForm);
  ASSERT_TRUE(QTest::qWaitForWindowActive(UserNumberForm));

  QLineEdit* editor = UserNumberForm->SpinEdit->Editor();
  editor->setFocus(Qt::TabFocusReason);
  ASSERT_TRUE(editor->hasFocus());
  editor->selectAll();
  QTest::keyClicks(editor, c.typed);
  switch (c.confirm) {
    case TConfirm::Enter:
      QTest::keyClick(editor, Qt::Key_Return);
      break;
    case TConfirm::ClickOK:
      QTest::mouseClick(UserNumberForm->OKButton, Qt::LeftButton);
      break;
    case TConfirm::ClickOK2:
      QTest::mouseClick(UserNumberForm->OKButton2, Qt::LeftButton);
      break;
  }
  EXPECT_EQ(common::AppState().UserNumber, c.user);
  EXPECT_FALSE(UserNumberForm->Visible());
  EXPECT_FALSE(ManagerForm->Visible());
  EXPECT_TRUE(TimeForm->Visible());
}

INSTANTIATE_TEST_SUITE_P(
    Typed, UserNumberEntryTest,
    ::testing::Values(
        TNumberCase{"InRangeEnter", "17", TConfirm::Enter, 17},
        TNumberCase{"InRangeClick", "200", TConfirm::ClickOK2, 200},
        // Enter leaves the text as typed; the OK cuts it to 8 bits.
        TNumberCase{"AboveRangeEnter", "300", TConfirm::Enter, 44},
        TNumberCase{"MinusOneEnter", "-1", TConfirm::Enter, 255},
        // The click takes the focus first, and the edit brings its text into range.
        TNumberCase{"AboveRangeClick", "300", TConfirm::ClickOK, 255},
        TNumberCase{"MinusOneClick", "-1", TConfirm::ClickOK2, 0},
        TNumberCase{"NoNumberEnter", "abc", TConfirm::Enter, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The focus leaves the spin edit while the dialog is torn down; nothing may
// reach the half-destroyed spin edit (run under AddressSanitizer to see it).
TEST_F(UserNumberDialogTest, DestroyedWithTheFocusInTheSpinEdit) {
  auto* dialog = new TUserNumberForm();
  dialog->Show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
  dialog->SpinEdit->Editor()->setFocus(Qt::TabFocusReason);
  QTest::keyClicks(dialog->SpinEdit->Editor(), "300");
  ASSERT_EQ(QApplication::focusWidget(), dialog->SpinEdit);
  delete dialog;
  EXPECT_EQ(QApplication::focusWidget(), nullptr);
}

}  // namespace
}  // namespace sessiontest
