// The help window and the about box, reached from the manager window.
#include <QAccessible>
#include <QApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>

#include <algorithm>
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

struct ExpectedPage {
  const char* button;  // nullptr: the start page, put up when the window is shown
  const char* heading;
  Lines text;          // from line 4 on
};

const std::vector<ExpectedPage> kPages = {
    {nullptr, "Horalind : Hilfe", {"Bitte klicken Sie auf einen der Knöpfe -->"}},
    {"Übersicht", "Horalind : Übersicht",
     {"Mit diesem Programm bewahren Sie immer den Überblick",
      "wievíel Zeit Sie in ein bestimmtes Software-Projekt",
      "gesteckt haben. Einfach Datenbank laden, Arbeit starten",
      "und Horalind registriert, wie lange sie arbeiten.",
      "Das Programm unterstützt bis zu 255 verschiedene Benutzer,",
      "die einfach mit Hilfe einer Kennummer identifiziert werden.",
      "So kann horalind auch bei größeren Projekten, an denen",
      "mehrere Programmierer beteiligt sind genutzt werden."}},
    {"DB erstellen", "Horalind : Neue Datenbank erstellen",
     {"Wenn Sie im Hauptmenü diesen Knopf drücken, wird ein",
      "neues Fenster geöffnet, mit dem Sie den Namen der neuen",
      "Datenbank-Datei festlegen können.",
      "Sie können diesen Vorgang mit Hilfe des",
      "'Abbrechen'-Knopfes abbrechen. Wenn Sie auf 'OK' klicken, ",
      "wird die neue Datei angelegt, sie trägt die Endung '*.TDB'",
      "Die neue Datenbank ist automatisch geladen und Sie können",
      "mit der Arbeit beginnen ..."}},
    {"DB öffnen", "Horalind : Datenbank öffnen",
     {"Mit Hilfe dieser Funktion öffnen Sie ein Dialog-Fenster,",
      "indem Sie den Namen einer bereits vorhandenen Datenbank",
      "festlegen können. Diese Datenbank wird beim klicken des",
      "'OK'-Knopfes geöffnet. Sie können mit Ihrer Arbeit beginnen",
      "oder sich gespeicherte Arbeitssitzungen ansehen", "--> Datensätze zeigen"}},
    {"DB löschen", "Horalind : Datenbank löschen",
     {"Mit diesem Knopf können Sie die aktuell geladenen Datenbank",
      "löschen. Wenn Sie die Sicherheitsabfrage mit 'Ja'",
      "beantworten, wird die Datei ohne Wiederherstellungsmöglichkeit",
      "(z.B. mit dem Papierkorb) gelöscht."}},
    {"Arbeit starten", "Horalind : Arbeit starten",
     {"Wenn Sie hier klicken, wird eine neue Arbeitssitzung gestartet",
      "Als erstes fragt das Programm nach Ihrer Benutzernummer.",
      "Wenn Sie diese eingestellt haben, wird ein neues Fenster",
      "eingeblendet. Hier wird die aktuelle Uhrzeit, die Startzeit",
      "der Sitzung und die Arbeitszeit angezeigt. Wenn Sie die",
      "Sitzung beenden möchten, klicken Sie auf den 'Manager'-Knopf",
      "Das Hauptmenü wird dann wieder geöffnet. Nochmaliges drücken",
      "schliesst es wieder. Beenden der Sitzung mit --> Arbeit stoppen"}},
    {"Arbeit stoppen", "Horalind : Arbeit stoppen",
     {"Wenn Sie hier klicken, wird die aktuelle Arbeitssitzung",
      "beendet. Das Programm fragt, ob diese Sitzung gespeichert",
      "werden soll. Nachdem Sie geantwortet haben, sind sie wieder",
      "im Hauptmenü, wo sie weitere Sitzungen beginnen oder", "vergangene abrufen können."}},
    {"Datensätze", "Horalind : Datensätze zeigen",
     {"Hier können Sie die vergangenen Arbeitssitzungen ansehen",
      "und einzelne Sitzungen löschen.", " Achtung: Keine Sicherheitsabfrage !",
      "Mit Hilfe der beiden Pfeile rechts unten navigieren Sie sich",
      "durch die Datenbestände. Der erste Datensatz ist immer 0."}},
};

// Three empty lines, the text, empty lines up to line 14, the notice lines.
Lines PageLines(const ExpectedPage& page) {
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
    for (auto* b : HelpForm->Panel2->findChildren<forms::TButton*>())
      if (b->Caption() == caption) return b;
    ADD_FAILURE() << "no button " << caption;
    return nullptr;
  }

  static void ExpectPage(const ExpectedPage& page) {
    EXPECT_EQ(HelpForm->Label1->Caption(), page.heading);
    const Lines lines = HelpForm->HelpMemo->Lines();
    ASSERT_EQ(lines.size(), 16u);
    EXPECT_EQ(lines, PageLines(page));
  }
};

TEST_F(HelpAboutTest, HelpWindowAsDesigned) {
  THelpForm* h = HelpForm;
  EXPECT_FALSE(h->Visible());
  EXPECT_EQ(h->Caption(), "Horalind - Hilfe");
  EXPECT_EQ(h->pos(), QPoint(529, 144));
  EXPECT_EQ(h->size(), QSize(425, 294));
  EXPECT_EQ(h->minimumSize(), h->maximumSize()) << "the border is fixed";
  EXPECT_FALSE(h->windowFlags() & (Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                                   Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
  const QColor teal(0, 128, 128);
  EXPECT_EQ(h->palette().color(QPalette::Window), teal);
  EXPECT_EQ(h->font().pixelSize(), 11);

  EXPECT_EQ(h->Panel1->geometry(), QRect(0, 0, 425, 28));
  EXPECT_EQ(h->Label1->parentWidget(), h->Panel1);
  EXPECT_EQ(h->Label1->geometry(), h->Panel1->rect());
  EXPECT_EQ(h->Label1->alignment(), Qt::AlignCenter);
  const QFont heading = h->Label1->font();
  EXPECT_EQ(heading.pixelSize(), 21);
  EXPECT_TRUE(heading.bold() && heading.italic());

  forms::TMemo* memo = h->HelpMemo;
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
    ExpectPage(kPages[0]);
  }
  std::vector<const ExpectedPage*> order;
  for (std::size_t i = 1; i < kPages.size(); ++i) order.push_back(&kPages[i]);
  for (std::size_t i = kPages.size() - 1; i >= 1; --i) order.push_back(&kPages[i]);
  for (const ExpectedPage* page : order) {
    SCOPED_TRACE(page->button);
    forms::TButton* button = HelpButton(page->button);
    ASSERT_NE(button, nullptr);
    button->Click();
    ExpectPage(*page);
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
  const int room = memo->contentsRect().width() - 2 * memo->margin();
  ASSERT_GT(room, 0);
  const QFontMetrics metrics(memo->font());
  int widest = 0;
  for (const ExpectedPage& page : kPages) {
    SCOPED_TRACE(page.heading);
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
  HelpButton("DB löschen")->Click();
  HelpButton("Schliessen")->Click();
  EXPECT_FALSE(HelpForm->Visible());
  EXPECT_FALSE(HelpForm->isVisible());

  ManagerForm->BitBtn1->Click();
  EXPECT_TRUE(HelpForm->Visible());
  ExpectPage(kPages[0]);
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
    const std::function<void()> onShow = c.window->OnShow;
    c.window->OnShow = [&] {
      ++shows;
      if (onShow) onShow();
    };
    ManagerForm->activateWindow();  // the user goes back to the manager window
    ASSERT_TRUE(QTest::qWaitForWindowActive(ManagerForm));

    c.button->Click();
    EXPECT_EQ(shows, 0);
    EXPECT_TRUE(c.window->Visible());
    EXPECT_EQ(c.window->pos(), QPoint(40, 50));
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == c.window; }, 2000))
        << "not brought to the front";
    if (c.window == HelpForm) ExpectPage(kPages[4]);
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
  const QPoint screenCentre = QGuiApplication::primaryScreen()->availableGeometry().center();
  const QPoint offset = a->frameGeometry().center() - screenCentre;
  EXPECT_LE(offset.manhattanLength(), 2) << "centre off by " << offset.x() << ", " << offset.y();
}

TEST_F(HelpAboutTest, AboutBoxClosesWithOKAndWithEnter) {
  ManagerForm->AboutButton->Click();
  ASSERT_TRUE(AboutBox->Visible());
  EXPECT_TRUE(AboutBox->isVisible());
  QApplication::setActiveWindow(AboutBox);
  QWidget* target = AboutBox->focusWidget() ? AboutBox->focusWidget() : AboutBox;
  QTest::keyClick(target, Qt::Key_Return);
  EXPECT_FALSE(AboutBox->Visible());
  EXPECT_FALSE(AboutBox->isVisible());

  ManagerForm->AboutButton->Click();
  ASSERT_TRUE(AboutBox->Visible());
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
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), HelpButton(topic)) << topic;
  }
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), HelpForm->HelpMemo);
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
  EXPECT_EQ(text->textAtOffset(line4 + 3, QAccessible::LineBoundary, &start, &end).trimmed(),
            QStringLiteral("Mit diesem Knopf können Sie die aktuell geladenen Datenbank"));
}

}  // namespace
