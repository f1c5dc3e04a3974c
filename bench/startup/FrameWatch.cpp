#include "FrameWatch.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <xcb/damage.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>

namespace bench {

namespace {

using Clock = std::chrono::steady_clock;

// How long a window must stay unchanged for its frame to count as complete.
constexpr double kStillMs = 100;

double MsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct TRect {
  int X = 0, Y = 0, W = 0, H = 0;
};

}  // namespace

TXvfb::~TXvfb() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
}

bool TXvfb::Start(int display) {
  int fds[2];
  if (pipe(fds) != 0) return false;
  pid_ = fork();
  if (pid_ < 0) return false;
  if (pid_ == 0) {
    close(fds[0]);
    // Xvfb reports every display number it finds taken; the outcome is
    // reported by the caller.
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) {
      dup2(null, STDOUT_FILENO);
      dup2(null, STDERR_FILENO);
    }
    const std::string fd = std::to_string(fds[1]);
    char name[16];
    std::snprintf(name, sizeof name, ":%d", display);
    // -displayfd also serves as the readiness report for a chosen number.
    if (display >= 0)
      execlp("Xvfb", "Xvfb", name, "-displayfd", fd.c_str(), "-noreset", "-screen", "0",
             "1024x768x24", "-nolisten", "tcp", static_cast<char*>(nullptr));
    else
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-noreset", "-screen", "0", "1024x768x24",
             "-nolisten", "tcp", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  // Read up to the newline: Xvfb may write the number and the newline
  // apart, and it stops if the pipe is closed between the two.
  char buf[32] = {};
  std::size_t n = 0;
  while (n < sizeof buf - 1 && (n == 0 || buf[n - 1] != '\n')) {
    const ssize_t got = read(fds[0], buf + n, sizeof buf - 1 - n);
    if (got <= 0) break;
    n += static_cast<std::size_t>(got);
  }
  close(fds[0]);
  if (n == 0 || buf[n - 1] != '\n') {
    std::fprintf(stderr, "Xvfb did not start%s\n",
                 display >= 0 ? " (is that display number taken?)" : "");
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
    return false;
  }
  char name[16];
  std::snprintf(name, sizeof name, ":%d", std::atoi(buf));
  display_ = name;
  return true;
}

struct TFrameWatch::TState {
  uint8_t damageEvent = 0;
  std::map<xcb_window_t, TRect> tops;  // children of the root and their geometry
  TWindowSize wanted;
  xcb_window_t target = XCB_NONE;  // the watched window, once mapped
  std::vector<char> drawn;         // its pixels reported damaged since the map
  long drawnCount = 0;
  bool frameDone = false;
  bool targetGone = false;
  Clock::time_point lastDamage;
  Clock::time_point mapped;

  void Reset(TWindowSize size) {
    tops.clear();
    wanted = size;
    target = XCB_NONE;
    drawn.clear();
    drawnCount = 0;
    frameDone = false;
    targetGone = false;
  }

  void Damaged(const xcb_rectangle_t& area) {
    if (target == XCB_NONE) return;
    const TRect& w = tops[target];
    const int x0 = std::max<int>(area.x, w.X), x1 = std::min<int>(area.x + area.width, w.X + w.W);
    const int y0 = std::max<int>(area.y, w.Y), y1 = std::min<int>(area.y + area.height, w.Y + w.H);
    if (x0 >= x1 || y0 >= y1) return;
    lastDamage = Clock::now();
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) {
        char& px = drawn[static_cast<std::size_t>(y - w.Y) * w.W + (x - w.X)];
        if (!px) {
          px = 1;
          ++drawnCount;
        }
      }
    if (drawnCount == static_cast<long>(w.W) * w.H) frameDone = true;
  }
};

TFrameWatch::~TFrameWatch() {
  if (pid_ > 0) End();
  if (conn_) xcb_disconnect(conn_);
  delete state_;
}

bool TFrameWatch::Connect(const std::string& display) {
  conn_ = xcb_connect(display.c_str(), nullptr);
  if (xcb_connection_has_error(conn_)) {
    std::fprintf(stderr, "cannot connect to %s\n", display.c_str());
    return false;
  }
  // The programs started later need none of the benchmark's descriptors.
  fcntl(xcb_get_file_descriptor(conn_), F_SETFD, FD_CLOEXEC);
  const xcb_query_extension_reply_t* ext = xcb_get_extension_data(conn_, &xcb_damage_id);
  if (!ext || !ext->present) {
    std::fprintf(stderr, "the X server has no DAMAGE extension\n");
    return false;
  }
  std::unique_ptr<xcb_damage_query_version_reply_t, decltype(&std::free)> version(
      xcb_damage_query_version_reply(conn_, xcb_damage_query_version(conn_, 1, 1), nullptr),
      &std::free);
  if (!version) return false;
  state_ = new TState;
  state_->damageEvent = ext->first_event + XCB_DAMAGE_NOTIFY;

  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(conn_)).data;
  // Without a compositor every window draws into the screen, so damage on
  // the root reports every program's pixels, in root coordinates.
  const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
  xcb_change_window_attributes(conn_, screen->root, XCB_CW_EVENT_MASK, &mask);
  xcb_damage_create(conn_, xcb_generate_id(conn_), screen->root,
                    XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES);
  std::free(xcb_get_input_focus_reply(conn_, xcb_get_input_focus(conn_), nullptr));
  return !xcb_connection_has_error(conn_);
}

bool TFrameWatch::HandleEvents(int timeoutMs) {
  pollfd pfd{xcb_get_file_descriptor(conn_), POLLIN, 0};
  xcb_generic_event_t* ev = xcb_poll_for_queued_event(conn_);
  if (!ev) {
    if (poll(&pfd, 1, timeoutMs) < 0) return true;
  }
  TState& s = *state_;
  for (; ev || (ev = xcb_poll_for_event(conn_)); std::free(ev), ev = nullptr) {
    const uint8_t type = ev->response_type & 0x7f;
    if (type == s.damageEvent) {
      s.Damaged(reinterpret_cast<xcb_damage_notify_event_t*>(ev)->area);
    } else if (type == XCB_CREATE_NOTIFY) {
      auto* e = reinterpret_cast<xcb_create_notify_event_t*>(ev);
      s.tops[e->window] = {e->x, e->y, e->width, e->height};
    } else if (type == XCB_CONFIGURE_NOTIFY) {
      auto* e = reinterpret_cast<xcb_configure_notify_event_t*>(ev);
      if (e->event == e->window) continue;  // only the root's children
      s.tops[e->window] = {e->x, e->y, e->width, e->height};
      if (e->window == s.target) {
        s.drawn.assign(static_cast<std::size_t>(e->width) * e->height, 0);
        s.drawnCount = 0;
      }
    } else if (type == XCB_MAP_NOTIFY) {
      auto* e = reinterpret_cast<xcb_map_notify_event_t*>(ev);
      auto it = s.tops.find(e->window);
      if (s.target == XCB_NONE && it != s.tops.end() && it->second.W == s.wanted.Width &&
          it->second.H == s.wanted.Height) {
        s.target = e->window;
        s.mapped = Clock::now();
        s.drawn.assign(static_cast<std::size_t>(it->second.W) * it->second.H, 0);
        s.drawnCount = 0;
      }
    } else if (type == XCB_DESTROY_NOTIFY) {
      auto* e = reinterpret_cast<xcb_destroy_notify_event_t*>(ev);
      if (e->window == s.target) s.targetGone = true;
      if (e->window != s.target) s.tops.erase(e->window);
    }
  }
  return !xcb_connection_has_error(conn_);
}

double TFrameWatch::Launch(const std::string& path, TWindowSize size) {
  state_->Reset(size);
  const auto start = Clock::now();
  pid_ = fork();
  if (pid_ < 0) return -1;
  if (pid_ == 0) {
    // Every program's diagnostics go the same way, out of the report.
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) {
      dup2(null, STDOUT_FILENO);
      dup2(null, STDERR_FILENO);
    }
    execl(path.c_str(), path.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  while (!state_->frameDone) {
    if (MsSince(start) > 20000) {
      std::fprintf(stderr, "%s: no frame within 20 s\n", path.c_str());
      return -1;
    }
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      std::fprintf(stderr, "%s ended before its first frame\n", path.c_str());
      pid_ = -1;
      return -1;
    }
    if (!HandleEvents(50)) return -1;
  }
  // Every pixel has been reported, but the server's own fill of a window's
  // background at its map reports them all before the program has drawn
  // anything. The frame is complete at the last change before the window
  // stays still.
  const auto covered = Clock::now();
  while (MsSince(state_->lastDamage) < kStillMs && MsSince(covered) < 3000)
    if (!HandleEvents(10)) return -1;
  mapMs_ = std::chrono::duration<double, std::milli>(state_->mapped - start).count();
  return std::chrono::duration<double, std::milli>(state_->lastDamage - start).count();
}

void TFrameWatch::Settle(int quietMs, int maxMs) {
  const auto start = Clock::now();
  while (MsSince(start) < maxMs &&
         std::chrono::duration<double, std::milli>(Clock::now() - state_->lastDamage).count() <
             quietMs)
    if (!HandleEvents(10)) return;
}

bool TFrameWatch::End() {
  if (pid_ <= 0) return true;
  kill(pid_, SIGTERM);
  int status = 0;
  waitpid(pid_, &status, 0);
  pid_ = -1;
  // The next program starts on an empty screen.
  const auto start = Clock::now();
  while (state_->target != XCB_NONE && !state_->targetGone && MsSince(start) < 5000)
    if (!HandleEvents(10)) return false;
  return state_->target == XCB_NONE || state_->targetGone;
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

TXBenchOptions ParseXBenchOptions(int argc, char** argv, int rounds, std::string program) {
  TXBenchOptions o{-1, rounds, std::move(program)};
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--display") == 0 && i + 1 < argc)
      o.Display = std::atoi(argv[++i]);
    else if (std::strcmp(argv[i], "--program") == 0 && i + 1 < argc)
      o.Program = argv[++i];
    else
      o.Rounds = std::max(1, std::atoi(argv[i]));
  }
  return o;
}

bool StartXBench(const TXBenchOptions& options, TXvfb& xvfb, TFrameWatch& watch) {
  if (!xvfb.Start(options.Display)) return false;
  if (!watch.Connect(xvfb.Display())) return false;
  setenv("DISPLAY", xvfb.Display().c_str(), 1);
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  // A session cut off in the user's own runs would be offered at every start.
  static std::string state = (std::filesystem::temp_directory_path() / "horalind-bench-XXXXXX").string();
  if (mkdtemp(state.data())) {
    setenv("XDG_STATE_HOME", state.c_str(), 1);
    std::atexit([] { std::filesystem::remove_all(state); });
  }
  return true;
}

}  // namespace bench
