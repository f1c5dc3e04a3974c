// The help window and the about box, reached from the manager window.
#include <QAccessible>
#include <QApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <functional>
#include <string>
#include <vector>

#include "forms/Forms.h"
#include "forms/Memo.h"
#include "support/HoralindFixture.h"
#include "ui/ClockFace.h"
#include "ui/Unit2.h"
#include "ui/Unit5.h"
#include "ui/Unit8.h"

namespace {

using Lines = std::vector<std::string>;

const char* const kNotice1 = "Horalind, Version 1.00B";
const char* const kNotice2 = "Zeiterfassung für Software-Projekte";

// A page without a button can't be reached by a click. Callers must test the pointer before
// passing it to HelpButton, since a std::string can't be built from nullptr.
struct ExpectedPage {
  const char* button;  // nullptr: the start page, put up when the window is shown
  std::string heading;
  Lines text;          // from line 4 on
};

// The pages as the help window's own source writes them: the string literals
// of its page table, a heading and the lines of each page in braces of
// their own. Read from the source so that the test keeps no second copy.
std::vector<ExpectedPage> PagesOfTheSource() {
  // The macro is a string literal that the compiler joins to the path. If the file can't be
  // opened, the stream reads as empty, the search below finds nothing, and the test fails with the
  // "no page table" message.
  std::ifstream in(HORALIND_SOURCE_DIR "/ui/Unit8.cpp");
  const std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The declaration has to stand in the source exactly like this, spaces included. Its opening
  // brace is part of the match, which is why the depth starts at 1.
  const std::string open = "static const std::vector<THelpPage> pages = {";
  std::size_t at = source.find(open);
  if (at == std::string::npos) {
    ADD_FAILURE() << "no page table in ui/Unit8.cpp";
    return {};
  }
  std::vector<ExpectedPage> pages;
  // Depth 1 is inside the table, 2 inside a page, 3 inside a page's lines. For {"H", {"a", "b"}}
  // the first brace opens a page at 2, "H" becomes its heading, "a" and "b" are added at 3, and
  // the two closing braces lead back to 1. The table's own closing brace makes it 0 and ends the
  // loop.
  int depth = 1;
  for (at += open.size(); at < source.size() && depth > 0; ++at) {
    const char c = source[at];
    // Each opening brace raises the depth, but only one arriving at 2 starts a page; the brace
    // around the lines arrives at 3 and adds to the page already there.
    if (c == '{' && ++depth == 2) pages.push_back({nullptr, "", {}});
    if (c == '}') --depth;
    if (c != '"') continue;
    std::string literal;
    // Consuming the literal here keeps braces inside a text out of the depth count. The loop stops
    // on the closing quote, and the outer loop's ++at steps past it.
    for (++at; at < source.size() && source[at] != '"'; ++at) {
      // The backslash is dropped and the character after it is taken as it is, so an escaped quote
      // joins the text and doesn't end the literal.
      if (source[at] == '\\') ++at;
      literal += source[at];
    }
    // Each literal counts as one line of the page. A line split into two adjacent literals in the
    // source would be expected as two lines.
    if (depth == 2) pages.back().heading = literal;
    else if (depth == 3) pages.back().text.push_back(literal);
  }
  // The captions are matched to the pages by position, so their order must be that of the page
  // table. Index 4, for instance, is "DB löschen", which a test below relies on.
  const char* const buttons[] = {nullptr,          "Übersicht",      "DB erstellen", "DB öffnen",
                                 "DB löschen",     "Arbeit starten", "Arbeit stoppen", "Datensätze"};
  EXPECT_EQ(pages.size(), std::size(buttons));
  // A differing count has only been reported by the EXPECT above, so both limits are needed to
  // stay inside the shorter list.
  for (std::size_t i = 0; i < pages.size() && i < std::size(buttons); ++i) pages[i].button = buttons[i];
  return pages;
}

// The source is parsed once per process, on the first call. A parsing failure is therefore
// reported in whichever test calls this first.
const std::vector<ExpectedPage>& Pages() {
  static const std::vector<ExpectedPage> pages = PagesOfTheSource();
  return pages;
}

// Three empty lines, the text, empty lines up to line 14, the notice lines.
Lines PageLines(const ExpectedPage& page) {
  // With five lines of text this gives 3 + 5 = 8 lines, six empty ones up to 14, and 16 with the
  // notice. A page has room for 11 lines of text; resize would cut off a twelfth.
  Lines lines(3, "");
  lines.insert(lines.end(), page.text.begin(), page.text.end());
  lines.resize(14, "");
  lines.push_back(kNotice1);
  lines.push_back(kNotice2);
  return lines;
}

class HelpAboutTest : public testsupport::HoralindTest {
 protected:
  // The help window's button with this caption.
  static forms::TButton* HelpButton(const std::string& caption) {
    // The buttons are looked up by what the user reads on them, and only within Panel2. This ties
    // each caption to the page its click brings up.
    for (auto* b : HelpForm->Panel2->findChildren<forms::TButton*>())
      if (b->Caption() == caption) return b;
    ADD_FAILURE() << "no button " << caption;
    return nullptr;
  }

  static void ExpectPage(const ExpectedPage& page) {
    EXPECT_EQ(HelpForm->Label1->Caption(), page.heading);
    const Lines lines = HelpForm->HelpMemo->Lines();
    // A failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_EQ(lines.size(), 16u);
    EXPECT_EQ(lines, PageLines(page));
  }
};

// Nothing is clicked here, so this is the window's state after creation and before it is first
// shown.
TEST_F(HelpAboutTest, HelpWindowAsDesigned) {
  THelpForm* h = HelpForm;
  EXPECT_FALSE(h->Visible());
  EXPECT_EQ(h->Caption(), "Horalind - Hilfe");
  EXPECT_EQ(h->pos(), QPoint(529, 144));
  EXPECT_EQ(h->size(), QSize(425, 294));
  EXPECT_EQ(h->minimumSize(), h->maximumSize()) << "the border is fixed";
  // The flags are masked together, so a single one of them being set is enough to fail.
  EXPECT_FALSE(h->windowFlags() & (Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                                   Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
  const QColor teal(0, 128, 128);
  EXPECT_EQ(h->palette().color(QPalette::Window), teal);
  EXPECT_EQ(h->font().pixelSize(), 11);

  EXPECT_EQ(h->Panel1->geometry(), QRect(0, 0, 425, 28));
  EXPECT_EQ(h->Label1->parentWidget(), h->Panel1);
  // A child's geometry is relative to its parent, so equality with the panel's rect() means the
  // label fills it completely.
  EXPECT_EQ(h->Label1->geometry(), h->Panel1->rect());
  EXPECT_EQ(h->Label1->alignment(), Qt::AlignCenter);
  const QFont heading = h->Label1->font();
  EXPECT_EQ(heading.pixelSize(), 21);
  EXPECT_TRUE(heading.bold() && heading.italic());

  forms::TMemo* memo = h->HelpMemo;
  // The memo ends at x = 16 + 313 = 329, eight pixels before Panel2 at 337, and at y = 32 + 257 =
  // 289, within the window's height of 294.
  EXPECT_EQ(memo->geometry(), QRect(16, 32, 313, 257));
  EXPECT_EQ(memo->LineCount(), 0) << "empty until the window is shown";
  EXPECT_EQ(memo->frameShape(), QFrame::NoFrame);
  EXPECT_FALSE(memo->wordWrap());
  EXPECT_EQ(memo->palette().color(QPalette::Window), teal);

  // Right of the memo, below Panel1, down to the bottom.
  EXPECT_EQ(h->Panel2->geometry(), QRect(337, 28, 88, 266));
  struct {
    const char* name;
    const char* caption;
    int top;
  } const buttons[] = {{"OverviewButton", "Übersicht", 8},      {"NewDBButton", "DB erstellen", 38},
                       {"OpenDBButton", "DB öffnen", 70},       {"DelDBButton", "DB löschen", 102},
                       {"StartButton", "Arbeit starten", 132},  {"StopButton", "Arbeit stoppen", 164},
                       {"DataFileButton", "Datensätze", 196},   {"CloseButton", "Schliessen", 236}};
  for (const auto& b : buttons) {
    SCOPED_TRACE(b.name);
    // The lookup goes by object name, so the names in the table must match those given to the
    // widgets as well as the captions.
    auto* button = h->findChild<forms::TButton*>(b.name);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->parentWidget(), h->Panel2);
    EXPECT_EQ(button->Caption(), b.caption);
    EXPECT_EQ(button->geometry(), QRect(7, b.top, 75, 25));
    EXPECT_FALSE(button->isDefault());
  }
  EXPECT_EQ(h->DefaultButton(), nullptr);
  EXPECT_EQ(h->CancelButton(), nullptr);
}

// Every page in full; one page after another and the same page twice leave
// exactly the new page's 16 lines.
TEST_F(HelpAboutTest, EveryPageAsListed) {
  ManagerForm->BitBtn1->Click();
  ASSERT_TRUE(HelpForm->Visible());
  {
    SCOPED_TRACE("start page");
    ExpectPage(Pages()[0]);
  }
  // The topics run forwards and then backwards, so each page is reached from both of its
  // neighbours. The start page at index 0 has no button and is left out; stopping at 1 also keeps
  // the unsigned index from wrapping.
  std::vector<const ExpectedPage*> order;
  for (std::size_t i = 1; i < Pages().size(); ++i) order.push_back(&Pages()[i]);
  for (std::size_t i = Pages().size() - 1; i >= 1; --i) order.push_back(&Pages()[i]);
  for (const ExpectedPage* page : order) {
    SCOPED_TRACE(page->button);
    forms::TButton* button = HelpButton(page->button);
    ASSERT_NE(button, nullptr);
    button->Click();
    ExpectPage(*page);
    // A click that appended its page to the old text would leave 32 lines here.
    button->Click();
    ExpectPage(*page);
  }
  EXPECT_TRUE(boxes->Shown.empty());
}

// No word wrap and no scroll bars: a line wider than the memo's text area is
// cut off at its right edge. Every line of every page, in the font the memo
// draws with, fits.
TEST_F(HelpAboutTest, EveryLineFitsTheMemo) {
  ManagerForm->BitBtn1->Click();
  forms::TMemo* memo = HelpForm->HelpMemo;
  // contentsRect() leaves out the frame, and the margin is taken off on both sides.
  const int room = memo->contentsRect().width() - 2 * memo->margin();
  ASSERT_GT(room, 0);
  const QFontMetrics metrics(memo->font());
  int widest = 0;
  for (const ExpectedPage& page : Pages()) {
    SCOPED_TRACE(page.heading);
    // The start page is already up from opening the window, so it must be measured first, before a
    // topic replaces it.
    if (page.button) HelpButton(page.button)->Click();
    for (const std::string& line : memo->Lines()) {
      const int width = metrics.horizontalAdvance(QString::fromStdString(line));
      widest = std::max(widest, width);
      EXPECT_LE(width, room) << "\"" << line << "\" is " << width << " px wide, the memo has "
                             << room << " px";
    }
  }
  RecordProperty("widest_line_px", widest);
}

TEST_F(HelpAboutTest, ClosedHelpWindowReopensOnStartPage) {
  ManagerForm->BitBtn1->Click();
  // Moving off the start page first is what makes the check after reopening meaningful.
  HelpButton("DB löschen")->Click();
  HelpButton("Schliessen")->Click();
  // Visible() is the form's own state and isVisible() is Qt's; the two have to agree.
  EXPECT_FALSE(HelpForm->Visible());
  EXPECT_FALSE(HelpForm->isVisible());

  ManagerForm->BitBtn1->Click();
  EXPECT_TRUE(HelpForm->Visible());
  ExpectPage(Pages()[0]);
}

// "Hilfe" or "&About" while its window is shown: the window comes to the
// front and nothing else happens, the help window keeps its topic.
TEST_F(HelpAboutTest, ShownWindowOnlyComesToFront) {
  struct Case {
    const char* name;
    forms::TButton* button;
    forms::TForm* window;
  } const cases[] = {{"help", ManagerForm->BitBtn1, HelpForm},
                     {"about", ManagerForm->AboutButton, AboutBox}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.button->Click();
    ASSERT_TRUE(c.window->Visible());
    if (c.window == HelpForm) HelpButton("DB löschen")->Click();
    c.window->move(40, 50);  // where the user dragged it
    int shows = 0;
    // The original handler is kept and still called by the counting one, so an unwanted second
    // show would have its full effect on the page too.
    const std::function<void()> onShow = c.window->OnShow;
    c.window->OnShow = [&] {
      ++shows;
      if (onShow) onShow();
    };
    // The window must really have lost activation, or the check for coming to the front would pass
    // without the click doing anything.
    ManagerForm->activateWindow();  // the user goes back to the manager window
    ASSERT_TRUE(QTest::qWaitForWindowActive(ManagerForm));

    c.button->Click();
    EXPECT_EQ(shows, 0);
    EXPECT_TRUE(c.window->Visible());
    EXPECT_EQ(c.window->pos(), QPoint(40, 50));
    // Activation arrives through the event loop, so it is waited for, up to two seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == c.window; }, 2000))
        << "not brought to the front";
    if (c.window == HelpForm) ExpectPage(Pages()[4]);
    // The counting handler refers to locals of this loop pass and must not outlive it.
    c.window->OnShow = onShow;
  }
}

TEST_F(HelpAboutTest, AboutBoxAsDesigned) {
  TAboutBox* a = AboutBox;
  EXPECT_FALSE(a->Visible());
  EXPECT_EQ(a->Caption(), "Horalind - About");
  EXPECT_EQ(a->size(), QSize(339, 172));
  EXPECT_EQ(a->minimumSize(), a->maximumSize()) << "the border is fixed";
  EXPECT_FALSE(a->windowFlags() & (Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                                   Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
  EXPECT_EQ(a->palette().color(QPalette::Window), QColor(Qt::white));

  EXPECT_EQ(a->Image1->geometry(), QRect(0, 0, 133, 137));
  EXPECT_EQ(a->Image1->pixmap().toImage(), ClockFacePicture().toImage()) << "the splash's clock";
  EXPECT_EQ(a->Panel1->geometry(), QRect(136, 0, 209, 137));

  struct {
    forms::TLabel* label;
    QRect rect;
    int pixels;
    bool bold, italic;
  } const labels[] = {{a->ProductName, {8, 8, 193, 23}, 19, true, true},
                      {a->Label2, {8, 40, 193, 25}, 12, true, true},
                      {a->Label3, {8, 88, 193, 16}, 13, true, true},
                      {a->Label4, {8, 104, 193, 16}, 13, true, false}};
  for (const auto& l : labels) {
    SCOPED_TRACE(l.label->objectName().toStdString());
    EXPECT_EQ(l.label->parentWidget(), a->Panel1);
    EXPECT_EQ(l.label->geometry(), l.rect);
    // Only the horizontal centring is checked; the vertical part of the alignment is left open.
    EXPECT_TRUE(l.label->alignment() & Qt::AlignHCenter);
    EXPECT_EQ(l.label->palette().color(QPalette::WindowText), QColor(Qt::black));
    const QFont f = l.label->font();
    EXPECT_EQ(f.pixelSize(), l.pixels);
    EXPECT_EQ(f.bold(), l.bold);
    EXPECT_EQ(f.italic(), l.italic);
    EXPECT_FALSE(l.label->Caption().empty());
  }
  EXPECT_EQ(a->ProductName->Caption(), "Horalind");
  EXPECT_EQ(a->Label2->Caption(), "Version 1.00B");
  EXPECT_TRUE(a->Label2->wordWrap());

  EXPECT_EQ(a->OKButton->geometry(), QRect(0, 144, 337, 25));
  EXPECT_EQ(a->OKButton->Caption(), "OK");
  EXPECT_EQ(a->OKButton->Kind(), forms::TBitBtnKind::OK);
  EXPECT_FALSE(a->OKButton->icon().isNull());
  EXPECT_EQ(a->DefaultButton(), a->OKButton);
  EXPECT_EQ(a->CancelButton(), nullptr);

  // Centred on the screen when it comes up.
  ManagerForm->AboutButton->Click();
  // The available geometry leaves out areas such as a task bar. The two pixels of tolerance below
  // absorb rounding when sizes are halved.
  const QPoint screenCentre = QGuiApplication::primaryScreen()->availableGeometry().center();
  const QPoint offset = a->frameGeometry().center() - screenCentre;
  EXPECT_LE(offset.manhattanLength(), 2) << "centre off by " << offset.x() << ", " << offset.y();
}

TEST_F(HelpAboutTest, AboutBoxClosesWithOKAndWithEnter) {
  ManagerForm->AboutButton->Click();
  ASSERT_TRUE(AboutBox->Visible());
  EXPECT_TRUE(AboutBox->isVisible());
  QApplication::setActiveWindow(AboutBox);
  // The key goes to the widget holding the focus, as a real key press would, and to the box itself
  // if none does.
  QWidget* target = AboutBox->focusWidget() ? AboutBox->focusWidget() : AboutBox;
  QTest::keyClick(target, Qt::Key_Return);
  EXPECT_FALSE(AboutBox->Visible());
  EXPECT_FALSE(AboutBox->isVisible());

  ManagerForm->AboutButton->Click();
  ASSERT_TRUE(AboutBox->Visible());
  // This sends real mouse events to the button, where the other tests call Click().
  QTest::mouseClick(AboutBox->OKButton, Qt::LeftButton);
  EXPECT_FALSE(AboutBox->Visible());
  EXPECT_TRUE(ManagerForm->Visible());
  EXPECT_TRUE(boxes->Shown.empty());
}

}  // namespace

namespace {

// The keyboard starts on the first topic and reaches the page after the
// topics; a reader reads the page through the memo's text, all 16 lines.
TEST_F(HelpAboutTest, TabGoesThroughTheTopicsToThePage) {
  ManagerForm->BitBtn1->Click();
  QApplication::setActiveWindow(HelpForm);
  ASSERT_TRUE(QTest::qWaitForWindowActive(HelpForm));
  EXPECT_EQ(QApplication::focusWidget(), HelpButton("Übersicht"));
  const char* topics[] = {"DB erstellen", "DB öffnen", "DB löschen", "Arbeit starten",
                          "Arbeit stoppen", "Datensätze", "Schliessen"};
  for (const char* topic : topics) {
    // The focus widget is read anew for each key, since the previous Tab has moved it.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), HelpButton(topic)) << topic;
  }
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), HelpForm->HelpMemo);
  // After the memo the order wraps round to the first topic, closing a ring of nine stops.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), HelpButton("Übersicht"));

  HelpButton("DB löschen")->Click();
  QAccessibleInterface* memo = QAccessible::queryAccessibleInterface(HelpForm->HelpMemo);
  ASSERT_NE(memo, nullptr);
  QAccessibleTextInterface* text = memo->textInterface();
  ASSERT_NE(text, nullptr);
  const QString all = text->text(0, text->characterCount());
  EXPECT_EQ(all.split(QLatin1Char('\n')).size(), 16);
  EXPECT_TRUE(all.contains(QStringLiteral("(z.B. mit dem Papierkorb) gelöscht.")));
  EXPECT_EQ(memo->text(QAccessible::Name), QStringLiteral("Horalind : Datenbank löschen"));
  EXPECT_TRUE(memo->text(QAccessible::Description).isEmpty()) << "the page is read once";
  // Line by line, as a reader goes down the page.
  int start = 0, end = 0;
  const int line4 = static_cast<int>(all.indexOf(QStringLiteral("Mit diesem Knopf")));
  // The offset lies three characters into the line, so the answer has to reach back to the line's
  // start. trimmed() removes a line break that may come with it.
  EXPECT_EQ(text->textAtOffset(line4 + 3, QAccessible::LineBoundary, &start, &end).trimmed(),
            QStringLiteral("Mit diesem Knopf können Sie die aktuell geladenen Datenbank"));
}

}  // namespace
