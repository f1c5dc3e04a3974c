#include "ui/Horalind.h"

#include <QApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QTimer>
#include <QTranslator>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "common/AppState.h"
#include "common/Version.h"
#include "forms/Application.h"
#include "forms/Text.h"
#include "forms/WindowHints.h"
#include "ui/ClockFace.h"
#include "ui/Recovery.h"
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
std::function<void(int)> splashStepObserver;
}  // namespace

void SetSplashStepObserver(std::function<void(int)> observer) {
  splashStepObserver = std::move(observer);
}

void SplashStep(int n) {
  common::TAppState& state = common::AppState();
  if (state.SplashFirstStep) {
    SplashForm->Gauge->SetMaxValue(n);
    SplashForm->Show();
    // No message loop runs yet: paint the splash now.
    SplashForm->RepaintNow();
  } else {
    SplashForm->Gauge->SetProgress(n);
  }
  // The pause of each step: 501 shows, no timer and no sleep.
  for (int i = 0; i < 501; ++i) SplashForm->Show();
  state.SplashFirstStep = false;
  if (splashStepObserver) splashStepObserver(n);
}

void CreateForms() {
  forms::TApplication* app = forms::Application;
  // The first form created is the main form.
  app->CreateForm(ManagerForm);
  app->CreateForm(SplashForm);
  app->CreateForm(HelpForm);
  SplashStep(6);
  SplashStep(1);
  app->CreateForm(CreateDatabaseForm);
  SplashStep(2);
  // Its timer runs from here to the end of the program.
  app->CreateForm(TimeForm);
  SplashStep(3);
  SplashStep(4);
  app->CreateForm(TimetableForm);
  SplashStep(5);
  app->CreateForm(AboutBox);
  SplashStep(6);
  app->CreateForm(UserNumberForm);
  SplashStep(7);
  // The correction dialog comes after the designed windows and their steps.
  app->CreateForm(RecordEditForm);
  // Not the main form, so closing only hides it; it lives until the end.
  SplashForm->Close();
}

std::unique_ptr<QTranslator> UseGermanInterface() {
  // Sizes and dates in Qt's own widgets follow the German words.
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  auto german = std::make_unique<QTranslator>();
  if (!german->load(QLocale(QLocale::German), "qtbase", "_",
                    QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    return nullptr;
  QCoreApplication::installTranslator(german.get());
  return german;
}

int RunHoralind(int argc, char** argv, const std::function<void()>& beforeLoop) {
  // The program takes no arguments but this one: the toolkit sees the
  // program name only.
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("horalind %s\n", common::kVersion);
      return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
    }
  int qtArgc = argc > 0 ? 1 : 0;
  forms::ChooseWindowSystem();
  if (const std::string why = forms::NoWindowSystem(); !why.empty()) {
    std::fprintf(stderr, "horalind: %s\n", why.c_str());
    return 1;
  }
  QApplication qtApp(qtArgc, argv);
  // The font list is read while the windows are built.
  const forms::TFontListReader fonts;
  // Every window carries the clock face; panels find the launcher entry.
  QApplication::setWindowIcon(ClockFaceIcon());
  QGuiApplication::setDesktopFileName(QStringLiteral("de.horalind.Horalind"));
  const std::unique_ptr<QTranslator> german = UseGermanInterface();
  forms::TApplication application;
  EndOnSignals();
  CreateForms();
  if (beforeLoop) beforeLoop();
  // Sessions that a crash or a logout cut off, once the manager window is up.
  QTimer::singleShot(0, [] { forms::Guard(OfferEndedSessions); });
  application.Run();
  return 0;
}
