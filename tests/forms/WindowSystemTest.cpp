// Which window system the program asks Qt for, from the session's
// environment, and whether Qt is to draw window decorations.
#include <gtest/gtest.h>

#include <QByteArray>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "forms/WindowHints.h"

namespace {

using Env = std::map<std::string, std::optional<std::string>>;

// Every variable a case sets, or the tested call may change, has to be listed here: only these are
// cleared before a case and put back after it.
const char* const kVariables[] = {"WAYLAND_DISPLAY", "XDG_SESSION_TYPE", "DISPLAY",
                                  "QT_QPA_PLATFORM", "QT_WAYLAND_DISABLE_WINDOWDECORATION",
                                  "QT_WAYLAND_DECORATION"};

// Sets the variables for one case and puts the test's own back afterwards.
class SessionEnvironment {
 public:
  // All listed variables are saved and removed before the first one is set, so whatever a case
  // does not name is truly unset, whatever session the test runs in.
  explicit SessionEnvironment(const Env& env) {
    for (const char* name : kVariables) {
      // An unset variable is kept as nullopt, apart from one that is set but empty, so that each
      // comes back as it was.
      if (qEnvironmentVariableIsSet(name)) saved_[name] = qgetenv(name).toStdString();
      else saved_[name] = std::nullopt;
      qunsetenv(name);
    }
    for (const auto& [name, value] : env)
      if (value) qputenv(name.c_str(), QByteArray::fromStdString(*value));
  }
  // Runs over the saved names, not those of the case, so a variable that only the tested call has
  // set is removed again.
  ~SessionEnvironment() {
    for (const auto& [name, value] : saved_) {
      if (value) qputenv(name.c_str(), QByteArray::fromStdString(*value));
      else qunsetenv(name.c_str());
    }
  }

 private:
  Env saved_;
};

// qgetenv() gives an empty array for an unset variable too, hence the separate question first.
std::optional<std::string> Get(const char* name) {
  if (!qEnvironmentVariableIsSet(name)) return std::nullopt;
  return qgetenv(name).toStdString();
}

struct Case {
  const char* what;
  Env session;
  // In both results nullopt means that the variable must still be unset.
  std::optional<std::string> platform;      // QT_QPA_PLATFORM afterwards
  std::optional<std::string> noDecoration;  // QT_WAYLAND_DISABLE_WINDOWDECORATION afterwards
};

// With WAYLAND_DISPLAY and DISPLAY set and no platform given, "xcb" is expected; without DISPLAY
// the platform stays unset and decorations are turned off with "1". A platform already given is
// kept in every row.
const std::vector<Case> kCases = {
    {"X11 session", {{"DISPLAY", ":0"}, {"XDG_SESSION_TYPE", "x11"}}, std::nullopt, std::nullopt},
    {"Wayland session with Xwayland",
     {{"WAYLAND_DISPLAY", "wayland-0"}, {"DISPLAY", ":0"}, {"XDG_SESSION_TYPE", "wayland"}},
     "xcb", std::nullopt},
    {"Wayland socket alone names the session", {{"WAYLAND_DISPLAY", "wayland-0"}, {"DISPLAY", ":1"}},
     "xcb", std::nullopt},
    {"session type alone names it", {{"XDG_SESSION_TYPE", "wayland"}, {"DISPLAY", ":1"}}, "xcb",
     std::nullopt},
    {"Wayland without Xwayland", {{"WAYLAND_DISPLAY", "wayland-0"}}, std::nullopt, "1"},
    {"the user's native Wayland",
     {{"WAYLAND_DISPLAY", "wayland-0"}, {"DISPLAY", ":0"}, {"QT_QPA_PLATFORM", "wayland"}},
     "wayland", "1"},
    {"the user's wayland-egl",
     {{"WAYLAND_DISPLAY", "wayland-0"}, {"DISPLAY", ":0"}, {"QT_QPA_PLATFORM", "wayland-egl"}},
     "wayland-egl", "1"},
    {"the user's own decoration choice stays",
     {{"WAYLAND_DISPLAY", "wayland-0"}, {"QT_QPA_PLATFORM", "wayland"},
      {"QT_WAYLAND_DECORATION", "bradient"}},
     "wayland", std::nullopt},
    {"the user's xcb in a Wayland session",
     {{"WAYLAND_DISPLAY", "wayland-0"}, {"DISPLAY", ":0"}, {"QT_QPA_PLATFORM", "xcb"}}, "xcb",
     std::nullopt},
    {"the user's offscreen", {{"WAYLAND_DISPLAY", "wayland-0"}, {"QT_QPA_PLATFORM", "offscreen"}},
     "offscreen", std::nullopt},
};

TEST(WindowSystem, XwaylandByDefaultNativeWaylandWithoutDecorations) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    // Lives for one pass of the loop, so each case starts from the restored environment; it must
    // stand before the call that reads it.
    SessionEnvironment env(c.session);
    forms::ChooseWindowSystem();
    EXPECT_EQ(Get("QT_QPA_PLATFORM"), c.platform);
    EXPECT_EQ(Get("QT_WAYLAND_DISABLE_WINDOWDECORATION"), c.noDecoration);
  }
}

}  // namespace
