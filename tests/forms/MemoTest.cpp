#include <QScrollBar>
#include <QTest>
#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextLayout>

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
    FormsTest::SetUp();
    form->SetClientSize(300, 200);
    memo = new forms::TMemo(form, 10, 10, 200, 120);
    ok = new forms::TButton(form, 220, 10, 75, 25, "OK", forms::TBitBtnKind::OK);
    ok->OnClick = [this] { ++okPressed; };
  }
  // As a help page is set: read only, plain, and Enter left to the form.
  void MakePage() {
    memo->SetReadOnly(true);
    memo->SetBorder(false);
    memo->SetWordWrap(false);
    memo->SetScrollBars(false);
    memo->SetWantReturns(false);
  }
  // The lines on screen of the first line of text, laid out now.
  int ScreenLines() const {
    const QTextBlock first = memo->document()->firstBlock();
    memo->document()->documentLayout()->blockBoundingRect(first);
    return first.layout()->lineCount();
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
  EXPECT_EQ(memo->Line(3), "");

  memo->Clear();
  EXPECT_EQ(memo->LineCount(), 0);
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
  EXPECT_EQ(memo->Lines(), Lines{"Zeile"});
  EXPECT_EQ(okPressed, 1) << "Enter went on to the default button";

  // Tab leaves the memo instead of going into the text.
  QTest::keyClick(memo, Qt::Key_Tab);
  EXPECT_TRUE(ok->hasFocus());
  EXPECT_EQ(memo->Lines(), Lines{"Zeile"});
}

// An editable memo takes Enter as a new line until it is told not to want
// it; Tab never goes into the text.
TEST_F(MemoTest, EditableMemoTakesEnterOnlyWhenItWantsIt) {
  memo->AddLine("Zeile");
  ShowActive(form);
  memo->setFocus();
  memo->moveCursor(QTextCursor::End);
  QTest::keyClicks(memo, "ab");
  QTest::keyClick(memo, Qt::Key_Return);
  EXPECT_EQ(memo->Lines(), (Lines{"Zeile", "ab"}));
  EXPECT_EQ(okPressed, 0);

  memo->SetWantReturns(false);
  QTest::keyClicks(memo, "c");
  QTest::keyClick(memo, Qt::Key_Return);
  EXPECT_EQ(memo->Lines(), (Lines{"Zeile", "ab", "c"}));
  EXPECT_EQ(memo->toPlainText().toStdString(), "Zeile\nab\nc");
  EXPECT_EQ(okPressed, 1);

  QTest::keyClick(memo, Qt::Key_Tab);
  EXPECT_TRUE(ok->hasFocus());
  EXPECT_EQ(memo->toPlainText().toStdString(), "Zeile\nab\nc");
  memo->AddLine("d");
  EXPECT_EQ(memo->Lines(), (Lines{"Zeile", "ab", "c", "d"}));
}

TEST_F(MemoTest, PageNeitherWrapsNorScrolls) {
  MakePage();
  EXPECT_EQ(memo->frameShape(), QFrame::NoFrame);
  const std::string longLine(120, 'w');
  for (int i = 0; i < 30; ++i) memo->AddLine(longLine);
  form->Show();
  QCoreApplication::processEvents();
  EXPECT_EQ(ScreenLines(), 1) << "no word wrap";
  EXPECT_FALSE(memo->verticalScrollBar()->isVisible());
  EXPECT_FALSE(memo->horizontalScrollBar()->isVisible());

  // With wrap and scroll bars on, the same text wraps and scrolls.
  memo->SetWordWrap(true);
  memo->SetScrollBars(true);
  QCoreApplication::processEvents();
  EXPECT_GT(ScreenLines(), 1);
  EXPECT_TRUE(memo->verticalScrollBar()->isVisible());
}

}  // namespace
}  // namespace formstest
