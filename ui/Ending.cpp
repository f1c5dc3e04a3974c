#include "ui/Ending.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMetaObject>

#include "forms/Application.h"
#include "platform/EndSignals.h"

namespace {

bool endingBySignal = false;

void EndNow() {
  endingBySignal = true;
  if (forms::Application) forms::Application->Terminate();
  // Every loop ends, the one of an open modal box too.
  QCoreApplication::exit(0);
}

// A session manager's "die" reaches the application as a quit event, which
// by itself ends only QCoreApplication::exec(), a loop this program does
// not run: without this the logout would wait for the program.
class TQuitWatch : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == QCoreApplication::instance() && event->type() == QEvent::Quit) {
      EndNow();
      return true;
    }
    return QObject::eventFilter(watched, event);
  }
};

// Where the signals' ends are posted to, from the platform's thread; gone
// with the application, and no end is posted to it after that.
class TEndReceiver : public QObject {
 public:
  using QObject::QObject;
  ~TEndReceiver() override { platform::StopWatchingEndSignals(); }
};

}  // namespace

void EndOnSignals() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  QCoreApplication* app = QCoreApplication::instance();
  auto* receiver = new TEndReceiver(app);
  platform::WatchEndSignals(
      [receiver] { QMetaObject::invokeMethod(receiver, EndNow, Qt::QueuedConnection); });
  app->installEventFilter(new TQuitWatch(app));
  // Windows ends a session with WM_QUERYENDSESSION, which the toolkit hands
  // on as commitDataRequest, and WM_ENDSESSION, as aboutToQuit; the process
  // is ended right after that returns, so the run ends inside it. The query
  // is only a question that another program can still turn down, and it
  // ends nothing. This program's own loop never emits aboutToQuit.
  QObject::connect(app, &QCoreApplication::aboutToQuit, app, [] {
    if (!forms::Application || !forms::Application->Terminated()) EndNow();
  });
}

bool EndingBySignal() { return endingBySignal; }
