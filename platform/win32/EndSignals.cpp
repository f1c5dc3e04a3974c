#include "platform/EndSignals.h"

#include <windows.h>

#include <mutex>
#include <utility>

namespace platform {

namespace {

// Never destroyed: an event during the program's exit still finds them.
struct TWatch {
  std::mutex lock;
  std::function<void()> onEnd;
  bool installed = false;
};
TWatch& Watch() {
  static TWatch* watch = new TWatch;
  return *watch;
}

// Windows has no such signals; a console's control events are what ends a
// program there: Ctrl+C, Ctrl+Break, its window closed, a logout, a shutdown.
// The handler runs on a thread of its own that the system starts for it.
BOOL WINAPI OnControl(DWORD event) {
  {
    TWatch& w = Watch();
    const std::lock_guard<std::mutex> hold(w.lock);
    if (w.onEnd) w.onEnd();
  }
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT: return TRUE;
    default:
      // The process ends as soon as the handler returns: the loop ends the
      // run meanwhile, and the system's time for that ends it otherwise.
      ::Sleep(INFINITE);
      return TRUE;
  }
}

}  // namespace

bool WatchEndSignals(std::function<void()> onEnd) {
  TWatch& w = Watch();
  const std::lock_guard<std::mutex> hold(w.lock);
  w.onEnd = std::move(onEnd);
  if (!w.installed) w.installed = ::SetConsoleCtrlHandler(OnControl, TRUE) != 0;
  return w.installed;
}

void StopWatchingEndSignals() {
  TWatch& w = Watch();
  const std::lock_guard<std::mutex> hold(w.lock);
  w.onEnd = nullptr;
}

}  // namespace platform
