// Whether X11 or Wayland is there to talk to, before the toolkit starts.
#include <cstdlib>
#include <string>

#include "forms/WindowHints.h"
#include "platform/Display.h"

namespace forms {

namespace {

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

}  // namespace

std::string NoWindowSystem() {
  const std::string platform = Env("QT_QPA_PLATFORM"), x = Env("DISPLAY"), wayland = Env("WAYLAND_DISPLAY");
  const bool toX = platform.rfind("xcb", 0) == 0, toWayland = platform.rfind("wayland", 0) == 0;
  // Another platform (offscreen, vnc) or a list to try: the toolkit's own business.
  if ((!platform.empty() && !toX && !toWayland) || platform.find(';') != std::string::npos) return {};
  if (platform.empty() && x.empty() && wayland.empty())
    return "keine grafische Anzeige: weder DISPLAY noch WAYLAND_DISPLAY ist gesetzt";
  if (toWayland || (!toX && x.empty())) {
    const std::string name = wayland.empty() ? "wayland-0" : wayland;
    if (!platform::WaylandDisplayAccepts(name))
      return "der Wayland-Compositor „" + name + "“ nimmt keine Verbindung an";
    return {};
  }
  if (x.empty()) return "keine grafische Anzeige: DISPLAY ist nicht gesetzt";
  if (!platform::XDisplayAccepts(x)) return "die X-Anzeige „" + x + "“ nimmt keine Verbindung an";
  return {};
}

}  // namespace forms
