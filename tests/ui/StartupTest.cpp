// The start-up sequence: splash steps, gauge, and which windows are visible.
#include <QApplication>
#include <QColor>
#include <QImage>
#include <QAbstractProxyModel>
#include <QDateTime>
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLocale>
#include <QTemporaryDir>
#include <QTimer>
#include <QTranslator>

#include <algorithm>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/AppState.h"
#include "forms/Forms.h"
#include "forms/WindowHints.h"
#include "support/Fixtures.h"
#include "support/GaugePaints.h"
#include "ui/ClockFace.h"
#include "ui/Horalind.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"
#include "ui/Unit3.h"
#include "ui/Unit4.h"
#include "ui/Unit5.h"
#include "ui/Unit6.h"
#include "ui/Unit7.h"
#include "ui/Unit8.h"
#include "ui/Unit9.h"

namespace {

// The top-level widgets Qt itself shows, whatever the forms' own state says.
std::vector<QWidget*> VisibleTopLevels() {
  std::vector<QWidget*> visible;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible()) visible.push_back(w);
  return visible;
}

// The program's windows by their instances' names, in the order created.
std::vector<std::string> FormNames(const std::vector<forms::TForm*>& forms) {
  const std::vector<std::pair<forms::TForm*, const char*>> known = {
      {ManagerForm, "ManagerForm"}, {SplashForm, "SplashForm"},       {HelpForm, "HelpForm"},
      {CreateDatabaseForm, "CreateDatabaseForm"},
      {TimeForm, "TimeForm"},       {TimetableForm, "TimetableForm"}, {AboutBox, "AboutBox"},
      {UserNumberForm, "UserNumberForm"}, {RecordEditForm, "RecordEditForm"}};
  std::vector<std::string> names;
  for (forms::TForm* f : forms) {
    auto it = std::find_if(known.begin(), known.end(), [f](const auto& k) { return k.first == f; });
    names.push_back(it != known.end() ? it->second : "?");
  }
  return names;
}

// What was seen right after each splash step.
struct StepSeen {
  int n;
  int percent;
  std::vector<int> painted;
  std::vector<QWidget*> visible;
  bool splashShown;
  bool managerShown;
  std::vector<forms::TForm*> created;
};

class StartupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::ResetGlobals();
    app = std::make_unique<forms::TApplication>();
    boxes = std::make_unique<testsupport::ScriptedBoxes>();
    paints = std::make_unique<testsupport::GaugePaints>();
    SetSplashStepObserver([this](int n) {
      steps.push_back({n, SplashForm->Gauge->PercentDone(), paints->Of(SplashForm->Gauge),
                       VisibleTopLevels(), SplashForm->Visible(), ManagerForm->Visible(),
                       app->Forms()});
    });
  }
  void TearDown() override {
    SetSplashStepObserver({});
    paints.reset();
    boxes.reset();
    app.reset();
    testsupport::ResetGlobals();
  }

  // Runs the message loop until its first event, then ends it.
  void RunLoopBriefly(const std::function<void()>& inLoop) {
    QTimer::singleShot(0, [&] {
      inLoop();
      app->Terminate();
    });
    app->Run();
  }

  std::unique_ptr<forms::TApplication> app;
  std::unique_ptr<testsupport::ScriptedBoxes> boxes;
  std::unique_ptr<testsupport::GaugePaints> paints;
  std::vector<StepSeen> steps;
};

TEST_F(StartupTest, GaugeAdvancesWithEachStep) {
  CreateForms();

  ASSERT_EQ(steps.size(), 8u);
  const std::vector<int> ns = {6, 1, 2, 3, 4, 5, 6, 7};
  const std::vector<int> percents = {0, 16, 33, 50, 66, 83, 100, 100};
  for (std::size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE(testing::Message() << "step " << i);
    EXPECT_EQ(steps[i].n, ns[i]);
    EXPECT_EQ(steps[i].percent, percents[i]);
    // Painted without a message loop: the first step repaints the splash,
    // later steps repaint the gauge when its percentage changes.
    ASSERT_FALSE(steps[i].painted.empty());
    EXPECT_EQ(steps[i].painted.back(), percents[i]);
    if (i > 0) {
      const std::size_t added = steps[i].painted.size() - steps[i - 1].painted.size();
      EXPECT_EQ(added, percents[i] == percents[i - 1] ? 0u : 1u);
    }
  }
  // The last step's 7 is held at the maximum, without an error.
  EXPECT_EQ(SplashForm->Gauge->MaxValue(), 6);
  EXPECT_EQ(SplashForm->Gauge->Progress(), 6);
  EXPECT_TRUE(boxes->Shown.empty());
  EXPECT_FALSE(common::AppState().SplashFirstStep);
}

// Every window once, in its place between the steps, and none after.
TEST_F(StartupTest, WindowsCreatedInOrderBetweenTheSteps) {
  CreateForms();
  const std::vector<std::string> all = {"ManagerForm",   "SplashForm", "HelpForm",
                                        "CreateDatabaseForm", "TimeForm", "TimetableForm",
                                        "AboutBox",      "UserNumberForm", "RecordEditForm"};
  EXPECT_EQ(FormNames(app->Forms()), all);
  // The correction dialog comes after the last step: the splash is as designed.
  // How many of them exist right after each step.
  const std::size_t existing[] = {3, 3, 4, 5, 5, 6, 7, 8};
  ASSERT_EQ(steps.size(), std::size(existing));
  for (std::size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE(testing::Message() << "after SplashStep(" << steps[i].n << "), step " << i);
    EXPECT_EQ(FormNames(steps[i].created),
              std::vector<std::string>(all.begin(), all.begin() + existing[i]));
  }
  EXPECT_EQ(app->MainForm(), ManagerForm);
}

TEST_F(StartupTest, OnlySplashVisibleDuringStartUp) {
  CreateForms();
  ASSERT_FALSE(steps.empty());
  for (const StepSeen& s : steps) {
    SCOPED_TRACE(testing::Message() << "after SplashStep(" << s.n << ")");
    EXPECT_TRUE(s.splashShown);
    EXPECT_FALSE(s.managerShown);
    EXPECT_EQ(s.visible, std::vector<QWidget*>{SplashForm});
  }
  // Closed at the end, and nothing shown until the loop starts.
  EXPECT_FALSE(SplashForm->Visible());
  EXPECT_TRUE(VisibleTopLevels().empty());
}

// The manager window is created first, so closing the splash does not end
// the program, and the loop shows the manager window alone.
TEST_F(StartupTest, MessageLoopShowsManagerWindowOnly) {
  CreateForms();
  EXPECT_EQ(app->MainForm(), ManagerForm);
  EXPECT_FALSE(app->Terminated());

  std::vector<QWidget*> visible;
  bool managerShown = false;
  RunLoopBriefly([&] {
    visible = VisibleTopLevels();
    managerShown = ManagerForm->Visible();
  });
  EXPECT_TRUE(managerShown);
  EXPECT_EQ(visible, std::vector<QWidget*>{ManagerForm});
  // The splash lives on, hidden.
  const auto& forms = app->Forms();
  EXPECT_NE(std::find(forms.begin(), forms.end(), SplashForm), forms.end());
  EXPECT_FALSE(SplashForm->Visible());
  EXPECT_FALSE(SplashForm->isVisible());
}

TEST_F(StartupTest, SplashAsDesigned) {
  CreateForms();
  TSplashForm* s = SplashForm;
  EXPECT_EQ(s->Caption(), "Initialisierung ...");
  EXPECT_EQ(s->pos(), QPoint(200, 110));
  EXPECT_EQ(s->size(), QSize(346, 185));
  EXPECT_FALSE(s->windowFlags() & (Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                                   Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
  EXPECT_EQ(s->palette().color(QPalette::Window), QColor(Qt::white));
  // The server paints it white at once, before the first paint.
  EXPECT_EQ(forms::ServerBackground(s), QColor(Qt::white));
  EXPECT_EQ(s->Gauge->geometry(), QRect(0, 144, 345, 41));
  EXPECT_EQ(s->Gauge->MinValue(), 0);
  EXPECT_EQ(s->ProductName->Caption(), "Horalind");
  EXPECT_EQ(s->Label2->Caption(), "Version 1.00B");
  EXPECT_EQ(s->Image1->pixmap().size(), QSize(ClockFaceSize, ClockFaceSize));
  for (forms::TLabel* label : {s->ProductName, s->Label2, s->Label3, s->Label4}) {
    EXPECT_EQ(label->parentWidget(), s->Panel1);
    EXPECT_TRUE(label->alignment() & Qt::AlignHCenter) << label->Caption();
    EXPECT_FALSE(label->Caption().empty());
  }
}

// Qt's own file dialog lists a file's size, type and date in German.
TEST(GermanInterface, FileDialogSpeaksGermanInSizesTypesAndDates) {
  const QLocale before;
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QFile file(dir.filePath("ZEIT.TDB"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("TIME00\x01\x08\x05\x09\x10\x15\x0c\x1a", 14);
  file.close();
  const QDateTime stamp(QDate(2026, 12, 21), QTime(9, 5));
  ASSERT_TRUE(file.open(QIODevice::ReadWrite));
  ASSERT_TRUE(file.setFileTime(stamp, QFileDevice::FileModificationTime));
  file.close();
  {
    const std::unique_ptr<QTranslator> german = UseGermanInterface();
    ASSERT_NE(german, nullptr);
    forms::TOpenDialog open(nullptr);
    open.Filter = "Horalind (*.TDB)|*.TDB|Alle Dateien (*.*)|*.*";
    open.PrepareDialog();
    QFileDialog* dialog = open.Dialog();
    dialog->setDirectory(dir.path());
    auto* files = dialog->findChild<QFileSystemModel*>();
    ASSERT_NE(files, nullptr);
    const QModelIndex folder = files->index(dir.path());
    QElapsedTimer waited;
    waited.start();
    while (files->rowCount(folder) < 1 && waited.elapsed() < 3000)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_EQ(files->rowCount(folder), 1);
    // What the dialog's detail view shows, through its filter.
    auto column = [&](int c) {
      return dialog->proxyModel()->mapFromSource(files->index(0, c, folder)).data().toString().toStdString();
    };
    const QModelIndex name = files->index(0, 0, folder);
    EXPECT_EQ(name.data().toString(), "ZEIT.TDB");
    EXPECT_EQ(column(1), "14 Bytes");
    // The type of a file the MIME database does not know, in its German words.
    EXPECT_EQ(column(2), "unbekannt");
    EXPECT_EQ(column(3), "21.12.26 09:05");
  }
  QLocale::setDefault(before);
}

TEST(ClockFace, BlueDialRedAndBlackHandsOnWhite) {
  const QImage img = ClockFacePicture().toImage();
  ASSERT_EQ(img.size(), QSize(ClockFaceSize, ClockFaceSize));
  int white = 0, blue = 0, red = 0, black = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      // Edges are smoothed, so colours are told apart by their main part.
      const QColor c = img.pixelColor(x, y);
      const int r = c.red(), g = c.green(), b = c.blue();
      if (r == 255 && g == 255 && b == 255) ++white;
      else if (b > 200 && r < 80 && g < 80) ++blue;
      else if (r > 200 && g < 80 && b < 80) ++red;
      else if (r < 80 && g < 80 && b < 80) ++black;
    }
  EXPECT_EQ(img.pixelColor(0, 0), QColor(Qt::white));
  EXPECT_GT(white, img.width() * img.height() / 2);
  EXPECT_GT(blue, 300);
  EXPECT_GT(red, 100);
  EXPECT_GT(black, 20);
}

}  // namespace
