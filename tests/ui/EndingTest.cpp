// The ends from outside: a real SIGTERM to the process, and the end of a
// Windows session as the toolkit hands it on there (aboutToQuit from inside
// the loop), each ending the run with a question box open.
#include <QCoreApplication>
#include <QMetaMethod>
#include <QTimer>

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <functional>

#include "common/Boxes.h"
#include "forms/Forms.h"
#include "ui/Ending.h"

namespace {

// Runs the program's loop with a question box open when end() comes; true
// when the box and the loop came back.
bool EndsWithABoxOpen(const std::function<void()>& end) {
  forms::TApplication app;
  forms::TForm* main = nullptr;
  app.CreateForm(main);
  EndOnSignals();
  bool boxReturned = false;
  QTimer::singleShot(0, [&] {
    QTimer::singleShot(50, end);
    common::ConfirmBox("Sitzung beenden?");
    boxReturned = true;
  });
  // Only a stuck end gets here.
  QTimer watchdog;
  watchdog.setSingleShot(true);
  QObject::connect(&watchdog, &QTimer::timeout, [&] { app.Terminate(); QCoreApplication::exit(1); });
  watchdog.start(20000);
  app.Run();
  return boxReturned && watchdog.isActive();
}

// Each case is a process of its own: one ending a process.
class EndingBySignalTest : public ::testing::TestWithParam<int> {};

TEST_P(EndingBySignalTest, EndsTheRunAndTheOpenBox) {
  ASSERT_FALSE(EndingBySignal());
  const int sig = GetParam();
  EXPECT_TRUE(EndsWithABoxOpen([sig] { ::kill(::getpid(), sig); }));
  EXPECT_TRUE(EndingBySignal());
}

INSTANTIATE_TEST_SUITE_P(Signals, EndingBySignalTest, ::testing::Values(SIGTERM, SIGHUP, SIGINT));

TEST(EndingTest, TheEndOfAWindowsSessionEndsTheRunInsideTheCall) {
  // Qt for Windows emits aboutToQuit on WM_ENDSESSION and the process is
  // ended when that returns: the run must be ending by then.
  bool endingAtReturn = false;
  EXPECT_TRUE(EndsWithABoxOpen([&] {
    const QMetaMethod aboutToQuit = QMetaMethod::fromSignal(&QCoreApplication::aboutToQuit);
    aboutToQuit.invoke(QCoreApplication::instance(), Qt::DirectConnection);
    endingAtReturn = EndingBySignal() && forms::Application->Terminated();
  }));
  EXPECT_TRUE(endingAtReturn);
}

}  // namespace
