/*
 * Drives a TMemo through its own calls and through key events, and checks which lines it holds and
 * which keys it leaves to the form. Each test starts with a fresh form that carries a memo and an
 * OK button; the page tests call MakePage before they add lines. Tests that press keys first show
 * the form as the active window and wait for the memo to have the focus.
 */
#include <QApplication>
#include <QClipboard>
#include <QTest>

#include <string>
#include <vector>

#include "FormsFixture.h"
#include "forms/Memo.h"

namespace formstest {
namespace {

using Lines = std::vector<std::string>;

class MemoTest : public FormsTest {
 protected:
  void SetUp() override {
    // Must come first: form is null until the base set-up has created it.
    FormsTest::SetUp();
    form->SetClientSize(300, 200);
    memo = new forms::TMemo(form, 10, 10, 200, 120);
    ok = new forms::TButton(form, 220, 10, 75, 25, "OK", forms::TBitBtnKind::OK);
    // Counts the presses, so that a test can tell whether Enter got past the memo, and how often.
    ok->OnClick = [this] { ++okPressed; };
  }
  // As a help page is set: plain, without a frame.
  void MakePage() {
    memo->SetBorder(false);
    memo->SetWordWrap(false);
  }
  forms::TMemo* memo = nullptr;
  forms::TButton* ok = nullptr;
  int okPressed = 0;
};

TEST_F(MemoTest, LinesAreAppendedOneAtATimeAndCleared) {
  EXPECT_EQ(memo->LineCount(), 0) << "a new memo holds no line";
  EXPECT_EQ(memo->Lines(), Lines{});
  memo->AddLine("");
  EXPECT_EQ(memo->Lines(), Lines{""}) << "an empty text is a line of its own";
  memo->AddLine(" wievíel Überblick ");
  memo->AddLine("");
  EXPECT_EQ(memo->Lines(), (Lines{"", " wievíel Überblick ", ""}));
  EXPECT_EQ(memo->Line(1), " wievíel Überblick ");
  EXPECT_EQ(memo->Line(2), "");
  EXPECT_EQ(memo->Line(3), "") << "no line 3: an empty text";

  memo->Clear();
  EXPECT_EQ(memo->LineCount(), 0);
  // A single line afterwards shows that Clear() leaves no empty first line behind.
  memo->AddLine("neu");
  EXPECT_EQ(memo->Lines(), Lines{"neu"});
}

TEST_F(MemoTest, ReadOnlyPageKeepsItsTextAndLeavesEnterToTheForm) {
  MakePage();
  memo->AddLine("Zeile");
  ShowActive(form);
  memo->setFocus();
  ASSERT_TRUE(WaitFor([this] { return memo->hasFocus(); }, 1000));

  QTest::keyClicks(memo, "xy");
  QTest::keyClick(memo, Qt::Key_Return);
  QTest::keyClick(memo, Qt::Key_Delete);
  QTest::keyClick(memo, Qt::Key_Backspace);
  // Letters, Delete and Backspace would each alter an editable text, and Return would split it.
  EXPECT_EQ(memo->Lines(), Lines{"Zeile"});
  EXPECT_EQ(okPressed, 1) << "Enter went on to the default button";

  // Tab leaves the memo instead of going into the text.
  QTest::keyClick(memo, Qt::Key_Tab);
  EXPECT_TRUE(ok->hasFocus());
  EXPECT_EQ(memo->Lines(), Lines{"Zeile"});
}

// Once shown, the text can be selected and copied, as from the old memo.
TEST_F(MemoTest, ShownPageCanBeSelectedAndCopied) {
  MakePage();
  memo->AddLine("Zeile eins");
  memo->AddLine("Zeile zwei");
  ShowActive(form);
  memo->setFocus();
  ASSERT_TRUE(WaitFor([this] { return memo->hasFocus(); }, 1000));
  QTest::keyClick(memo, Qt::Key_A, Qt::ControlModifier);
  // Qt separates the paragraphs of a selection with U+2029, so it is turned into a newline before
  // comparing; the clipboard text below needs no such step.
  EXPECT_EQ(memo->selectedText().replace(QChar(0x2029), QLatin1Char('\n')).toStdString(),
            "Zeile eins\nZeile zwei");
  QTest::keyClick(memo, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "Zeile eins\nZeile zwei");
  EXPECT_EQ(memo->Lines(), (Lines{"Zeile eins", "Zeile zwei"}));
}

TEST_F(MemoTest, PageNeitherWrapsNorScrolls) {
  MakePage();
  EXPECT_EQ(memo->frameShape(), QFrame::NoFrame);
  std::string longLine;
  // 30 times 5 characters make 150 per line, too long for a memo 200 pixels wide.
  for (int i = 0; i < 30; ++i) longLine += "Wort ";
  for (int i = 0; i < 30; ++i) memo->AddLine(longLine);
  form->Show();
  QCoreApplication::processEvents();
  // As high as 30 short lines: each line takes one screen line.
  forms::TMemo shortLines(form, 0, 0, 200, 120);
  shortLines.SetBorder(false);
  for (int i = 0; i < 30; ++i) shortLines.AddLine("w");
  // Thirty one-letter lines cannot wrap, so this is the height of 30 screen lines, the measure for
  // both checks of the long text.
  const int unwrapped = shortLines.sizeHint().height();
  EXPECT_EQ(memo->sizeHint().height(), unwrapped) << "no word wrap";
  EXPECT_GT(memo->sizeHint().width(), memo->width()) << "a long line runs past the edge";
  EXPECT_EQ(memo->size(), QSize(200, 120)) << "the memo keeps its size";

  // With word wrap on, the same text wraps.
  memo->SetWordWrap(true);
  EXPECT_GT(memo->heightForWidth(memo->width()), unwrapped);
}

}  // namespace
}  // namespace formstest
