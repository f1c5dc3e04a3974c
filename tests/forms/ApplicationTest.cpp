/*
 * Checks how an application object owns forms, runs its loop, reports failures and shows message
 * boxes. Some tests capture reports through the fixture; others build their own TApplication,
 * whose presenter opens actual message boxes. PresentMessage and ErrorBox block until the box is
 * answered, so these tests start a polling timer first; its ticks run inside the box's own event
 * loop, where they inspect the box and end it. Results are copied into locals during that tick and
 * mostly compared after the blocking call returns.
 */
#include <QClipboard>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <ostream>
#include <stdexcept>
#include <string>

#include "FormsFixture.h"
#include "platform/InOut.h"

namespace formstest {
namespace {

using common::TMessageRequest;
using common::TMsgAnswer;
using common::TMsgButtons;
using common::TMsgIcon;

// The log is declared outside the inner block because form destructors write to it while the
// application is being destroyed.
TEST(ApplicationObject, OwnsItsFormsAndRestoresTheWorldItFound) {
  std::vector<int> destroyed;
  struct TRecordingForm : forms::TForm {
    std::vector<int>* log = nullptr;
    int id = 0;
    ~TRecordingForm() override { log->push_back(id); }
  };

  // Set before the application exists, so that there is an earlier presenter for the application's
  // destructor to put back.
  common::SetMessagePresenter([](const TMessageRequest&) { return TMsgAnswer::Yes; });
  {
    forms::TApplication app;
    EXPECT_EQ(forms::Application, &app);
    EXPECT_EQ(app.Title, "forms_test");
    TRecordingForm* made[3] = {};
    for (int i = 0; i < 3; ++i) {
      // CreateForm fills in the pointer passed to it. The log pointer is null until the next line
      // sets it, and the destructor dereferences it.
      app.CreateForm(made[i]);
      made[i]->log = &destroyed;
      made[i]->id = i;
      // Checks Qt's own visibility and the form's Visible() separately; creating a form must set
      // neither.
      EXPECT_FALSE(made[i]->isVisible());
      EXPECT_FALSE(made[i]->Visible());
    }
    // The first form created becomes the main form, and later ones do not replace it.
    EXPECT_EQ(app.MainForm(), made[0]);
    // A form deleted early leaves the application's list.
    delete made[1];
    EXPECT_EQ(app.Forms().size(), 2u);
  }
  // Form 1 was deleted by hand and logs first. The application then destroys the rest in reverse
  // order of creation, 2 before 0, so the main form goes last.
  EXPECT_EQ(destroyed, (std::vector<int>{1, 2, 0}));
  EXPECT_EQ(forms::Application, nullptr);
  // ConfirmBox gives true only if the lambda answering Yes is asked again.
  EXPECT_EQ(common::ConfirmBox("?"), true) << "the earlier presenter is back";
  // The presenter is global state, so it is cleared here to keep the lambda from answering in
  // later tests.
  common::SetMessagePresenter(nullptr);
}

// Nothing here could end a loop once entered, so Run must notice the earlier Terminate by itself.
TEST_F(FormsTest, TerminateBeforeRunReturnsAtOnceWithoutShowing) {
  app->Terminate();
  app->Run();
  EXPECT_TRUE(app->Terminated());
  EXPECT_FALSE(mainForm->Visible());
}

TEST_F(FormsTest, RunShowsTheMainFormAndLoopsUntilTerminate) {
  bool mainShownInLoop = false;
  // Queued before Run, this fires only once the loop is turning, which is after Run has shown the
  // main form.
  QTimer::singleShot(0, [&] {
    mainShownInLoop = mainForm->Visible() && mainForm->isVisible();
    // Hiding every window must not end the loop.
    mainForm->Hide();
    // The delay gives the loop time to end wrongly after the hide. Closing the main form, although
    // hidden, is what terminates the application.
    QTimer::singleShot(20, [&] { mainForm->Close(); });
  });
  app->Run();
  EXPECT_TRUE(mainShownInLoop);
  EXPECT_TRUE(app->Terminated());
  // Run shows just the main form; the fixture's other form stays hidden until someone shows it.
  EXPECT_FALSE(form->Visible());
}

struct ReportCase {
  const char* name;
  // Called inside Guard and expected to throw; a callable is stored because each case throws a
  // different type.
  std::function<void()> fail;
  const char* text;
};

// GoogleTest finds this by argument-dependent lookup and prints the case with it in place of raw
// bytes, so it must stay in the namespace of ReportCase.
void PrintTo(const ReportCase& c, std::ostream* os) { *os << c.name << " reports \"" << c.text << '"'; }

class DefaultReport : public FormsTest, public ::testing::WithParamInterface<ReportCase> {};

TEST_P(DefaultReport, IsOneErrorBoxCaptionedWithTheTitle) {
  // Guard must swallow the exception and turn it into a box; if it escaped, the test would fail
  // here.
  forms::Guard(GetParam().fail);
  ExpectOneReport(GetParam().text);
  // The program goes on: the next handler runs normally.
  bool ran = false;
  forms::Guard([&] { ran = true; });
  EXPECT_TRUE(ran);
  // Still one box: the second handler succeeded and added no report.
  EXPECT_EQ(boxes.size(), 1u);
}

// Code 2 has a text of its own, while 103 falls back to its number. For other exceptions the
// message is used with a full stop added, so "Kaputt" becomes "Kaputt."
INSTANTIATE_TEST_SUITE_P(
    Failures, DefaultReport,
    ::testing::Values(
        ReportCase{"FileNotFound", [] { throw platform::EInOutError(2); }, "File not found."},
        ReportCase{"OtherCode", [] { throw platform::EInOutError(103); }, "I/O error 103."},
        ReportCase{"OtherException", [] { throw std::runtime_error("Kaputt"); }, "Kaputt."}),
    [](const auto& info) { return std::string(info.param.name); });

// The real presenter, driven by a timer that finds the open box, checks it
// and answers it with a key or by closing it.
struct BoxCase {
  const char* name;
  TMsgButtons buttons;
  int key;  // 0: the box is closed instead
  TMsgAnswer answer;
  const char* pressed;  // text of the button clicked, empty when none
  bool leaveUnanswered;  // Escape and closing give no answer
};

void PrintTo(const BoxCase& c, std::ostream* os) {
  *os << c.name << ": " << (c.buttons == TMsgButtons::OK ? "error box" : "confirmation box");
  // A closed box involves no key and no button, so the description stops before the part about
  // pressing.
  if (c.key == 0) {
    *os << " closed";
    return;
  }
  if (c.key == Qt::Key_Return) *os << ", Enter";
  else if (c.key == Qt::Key_Escape) *os << ", Escape";
  else *os << ", key " << c.key;
  *os << " presses \"" << c.pressed << '"';
}

class RealPresenter : public ::testing::TestWithParam<BoxCase> {};

TEST_P(RealPresenter, ShowsTheRequestAndAnswersByKey) {
  const BoxCase& c = GetParam();
  forms::TApplication app;  // installs the real presenter
  TMessageRequest request{"Titel", "Erste Zeile\nzweite Zeile",
                          c.buttons == TMsgButtons::OK ? TMsgIcon::Error : TMsgIcon::Question,
                          c.buttons};
  request.LeaveUnanswered = c.leaveUnanswered;

  QStringList buttonTexts;
  QString title, text, pressed;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  // Starts far from the centre, so the position checks fail if the timer never found a box.
  QPoint centreOffset(1000, 1000);
  QFont font;
  QTimer poll;
  poll.setInterval(10);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    // Ticks that come before the box is on screen are ignored; the next one tries again 10 ms
    // later.
    if (!box || !box->isVisible()) return;
    // Stopped before answering, so a later tick cannot read or answer the box a second time.
    poll.stop();
    title = box->windowTitle();
    text = box->text();
    icon = box->icon();
    font = box->font();
    centreOffset = box->frameGeometry().center() -
                   box->screen()->availableGeometry().center();
    for (QAbstractButton* b : box->buttons()) {
      buttonTexts << b->text();
      // Connected before the key is sent. The button records its own text, which tells a real
      // click from an answer given without one.
      QObject::connect(b, &QAbstractButton::clicked, [&pressed, b] { pressed = b->text(); });
    }
    if (c.key == 0)
      box->close();
    else
      PressKey(box, c.key);
  });
  poll.start();
  ModalDeadline deadline;
  TMsgAnswer answer = common::PresentMessage(request);

  EXPECT_EQ(answer, c.answer);
  EXPECT_EQ(title, "Titel");
  EXPECT_EQ(text, "Erste Zeile\nzweite Zeile");
  // One pixel of tolerance, because QRect::center() rounds to whole pixels and even and odd sizes
  // can differ by one.
  EXPECT_LE(std::abs(centreOffset.x()), 1);
  EXPECT_LE(std::abs(centreOffset.y()), 1);
  if (c.buttons == TMsgButtons::OK) {
    EXPECT_EQ(icon, QMessageBox::Critical);
    EXPECT_EQ(buttonTexts, QStringList{"OK"});
  } else {
    EXPECT_EQ(icon, QMessageBox::Question);
    // Button order depends on the platform's style, so the texts are sorted; "&No" then comes
    // before "&Yes".
    buttonTexts.sort();
    EXPECT_EQ(buttonTexts, (QStringList{"&No", "&Yes"}));
  }
  EXPECT_EQ(pressed, c.pressed);
  // The forms' font, not Qt's larger default.
  const QFont forms = forms::MakeFont("MS Sans Serif", 11);
  EXPECT_EQ(font.family(), forms.family());
  EXPECT_EQ(font.pixelSize(), 11);
}

// With a single button, Escape clicks OK. With Yes and No it clicks No, while closing gives No
// without a click. When leaving unanswered is allowed, both give None and no click, but Enter
// still means Yes.
INSTANTIATE_TEST_SUITE_P(
    Keys, RealPresenter,
    ::testing::Values(
        BoxCase{"ErrorEnter", TMsgButtons::OK, Qt::Key_Return, TMsgAnswer::OK, "OK", false},
        BoxCase{"ErrorEscape", TMsgButtons::OK, Qt::Key_Escape, TMsgAnswer::OK, "OK", false},
        BoxCase{"ConfirmEnter", TMsgButtons::YesNo, Qt::Key_Return, TMsgAnswer::Yes, "&Yes", false},
        BoxCase{"ConfirmEscape", TMsgButtons::YesNo, Qt::Key_Escape, TMsgAnswer::No, "&No", false},
        BoxCase{"ConfirmClosed", TMsgButtons::YesNo, 0, TMsgAnswer::No, "", false},
        BoxCase{"UnansweredEnter", TMsgButtons::YesNo, Qt::Key_Return, TMsgAnswer::Yes, "&Yes", true},
        BoxCase{"UnansweredEscape", TMsgButtons::YesNo, Qt::Key_Escape, TMsgAnswer::None, "", true},
        BoxCase{"UnansweredClosed", TMsgButtons::YesNo, 0, TMsgAnswer::None, "", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RealPresenterCopy, CtrlCCopiesCaptionTextAndButtons) {
  forms::TApplication app;
  // Emptied first, so text left over from earlier cannot pass for the copy.
  QGuiApplication::clipboard()->clear();
  QString copied;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !box->isVisible()) return;
    poll.stop();
    QKeyEvent copy(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier);
    // sendEvent delivers the key synchronously, so the clipboard can be read on the next line.
    QApplication::sendEvent(box, &copy);
    copied = QGuiApplication::clipboard()->text();
    // Copying leaves the box open; Escape is what ends it, hence the expected answer No.
    PressKey(box, Qt::Key_Escape);
  });
  poll.start(10);
  ModalDeadline deadline;
  EXPECT_EQ(common::PresentMessage({"Confirm", "Zeitwerte speichern ?", TMsgIcon::Question,
                                    TMsgButtons::YesNo}),
            TMsgAnswer::No)
      << "copying answers nothing";
  const QString rule = "---------------------------\n";
  // Buttons appear as "Yes   No", without their mnemonic ampersands and separated by three spaces.
  EXPECT_EQ(copied, rule + "Confirm\n" + rule + "Zeitwerte speichern ?\n" + rule + "Yes   No\n" + rule);
}

TEST(RealPresenterTimer, TicksWhileABoxIsOpen) {
  forms::TApplication app;
  QWidget owner;
  forms::TTimer timer(&owner, 5);
  int ticks = 0;
  timer.OnTimer = [&] { ++ticks; };
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    // The box is closed only after three ticks, so ErrorBox can return normally only if the timer
    // kept running inside the modal loop.
    if (box && ticks >= 3) box->close();
  });
  poll.start(10);
  ModalDeadline deadline;
  common::ErrorBox("Warten");
  // More than three is allowed, since the 5 ms timer may tick again between two 10 ms polls.
  EXPECT_GE(ticks, 3);
}

// Texts are measured on the window thread while the font list is still being
// read on its own: each measure waits for the list and gives what it gives
// once the list is complete, and the designed families come out in
// Liberation Sans.
TEST(FontListReader, MeasuresWhileReadingMatchTheFinishedList) {
  const QString caption = QStringLiteral("Datenbank erstellen");
  const QFont fonts[] = {forms::MakeFont("MS Sans Serif", 11), forms::MakeFont("Arial", 11, true),
                         forms::MakeFont("Arial", 19, true, true)};
  std::vector<int> during, after;
  std::vector<QString> families;
  {
    // The inner block bounds the reader's lifetime: the first measures are taken while it exists,
    // the second ones after it is destroyed.
    const forms::TFontListReader reader;
    for (const QFont& f : fonts) during.push_back(QFontMetrics(f).horizontalAdvance(caption));
  }
  for (const QFont& f : fonts) {
    after.push_back(QFontMetrics(f).horizontalAdvance(caption));
    // QFontInfo names the family actually used, whereas QFont::family() would just repeat the
    // requested one.
    families.push_back(QFontInfo(f).family());
  }
  EXPECT_EQ(during, after);
  for (const QString& family : families) EXPECT_EQ(family, QStringLiteral("Liberation Sans"));
  // Rules out a match made of zeros, which the comparison above would accept.
  EXPECT_GT(after[0], 0);
}

}  // namespace
}  // namespace formstest
