// Whether a window system is there to talk to, asked before the toolkit
// starts: the toolkit ends the program with an abort when it finds none.
#pragma once

#include <string>

namespace platform {

// The X display named (as DISPLAY names it) takes a connection, the
// server's access control included.
bool XDisplayAccepts(const std::string& name);
// The Wayland compositor named (as WAYLAND_DISPLAY names it: a socket in
// XDG_RUNTIME_DIR, or a path) takes a connection.
bool WaylandDisplayAccepts(const std::string& name);

}  // namespace platform
