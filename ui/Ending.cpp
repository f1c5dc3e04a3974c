#include "ui/Ending.h"

#include <QCoreApplication>
#include <QEvent>
#include <QSocketNotifier>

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

}  // namespace

void EndOnSignals() {
  static bool installed = false;
  if (installed) return;
  const int fd = platform::CatchEndSignals();
  if (fd < 0) return;
  installed = true;
  QCoreApplication* app = QCoreApplication::instance();
  auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read, app);
  QObject::connect(notifier, &QSocketNotifier::activated, [fd] {
    platform::DrainEndSignals(fd);
    EndNow();
  });
  app->installEventFilter(new TQuitWatch(app));
}

bool EndingBySignal() { return endingBySignal; }
