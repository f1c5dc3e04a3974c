#include "platform/EndSignals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <initializer_list>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace platform {

namespace {

int signalPipe[2] = {-1, -1};
pid_t mainPid = 0;

// Never destroyed: a signal during the program's exit still finds them.
struct TWatch {
  std::mutex lock;
  std::function<void()> onEnd;
};
TWatch& Watch() {
  static TWatch* watch = new TWatch;
  return *watch;
}

void OnSignal(int sig) {
  // A forked child (the drive probe) ends as it would without the handler.
  if (::getpid() != mainPid) {
    ::signal(sig, SIG_DFL);
    ::raise(sig);
    return;
  }
  const int saved = errno;
  const char byte = 1;
  // Nothing but the write: the watching thread does the rest.
  [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &byte, 1);
  errno = saved;
}

// Sleeps in the read until a signal writes; several at once are one end.
void WatchPipe() {
  char bytes[16];
  for (;;) {
    const ssize_t n = ::read(signalPipe[0], bytes, sizeof bytes);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    TWatch& w = Watch();
    const std::lock_guard<std::mutex> hold(w.lock);
    if (w.onEnd) w.onEnd();
  }
}

}  // namespace

bool WatchEndSignals(std::function<void()> onEnd) {
  TWatch& w = Watch();
  {
    const std::lock_guard<std::mutex> hold(w.lock);
    w.onEnd = std::move(onEnd);
  }
  if (signalPipe[0] >= 0) return true;
  if (::pipe2(signalPipe, O_CLOEXEC) != 0) return false;
  // The handler never waits; the thread's read does.
  ::fcntl(signalPipe[1], F_SETFL, ::fcntl(signalPipe[1], F_GETFL) | O_NONBLOCK);
  try {
    std::thread(WatchPipe).detach();
  } catch (const std::system_error&) {
    ::close(signalPipe[0]);
    ::close(signalPipe[1]);
    signalPipe[0] = signalPipe[1] = -1;
    return false;
  }
  mainPid = ::getpid();
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int sig : {SIGTERM, SIGHUP, SIGINT}) ::sigaction(sig, &action, nullptr);
  return true;
}

void StopWatchingEndSignals() {
  TWatch& w = Watch();
  const std::lock_guard<std::mutex> hold(w.lock);
  w.onEnd = nullptr;
}

}  // namespace platform
