/*
 * Tries a real connection to the named X or Wayland display, drops it at once and reports whether
 * it was taken. The two functions share no state.
 */
#include "platform/Display.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace platform {

bool XDisplayAccepts(const std::string& name) {
  // The X library writes a refusing server's English reason to stderr
  // itself; the caller says it in its own words.
  const int err = ::dup(STDERR_FILENO);
  const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (err >= 0 && null >= 0) ::dup2(null, STDERR_FILENO);
  xcb_connection_t* c = xcb_connect(name.c_str(), nullptr);
  // xcb_connect returns an object even when it fails, so the error has to be asked for, and the
  // object is released either way.
  const bool ok = xcb_connection_has_error(c) == 0;
  xcb_disconnect(c);
  if (err >= 0 && null >= 0) ::dup2(err, STDERR_FILENO);
  if (null >= 0) ::close(null);
  if (err >= 0) ::close(err);
  return ok;
}

bool WaylandDisplayAccepts(const std::string& name) {
  std::string path = name;
  // With the runtime folder /run/user/1000, wayland-0 becomes /run/user/1000/wayland-0.
  if (path.empty() || path[0] != '/') {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || !*runtime) return false;
    path = std::string(runtime) + "/" + name;
  }
  sockaddr_un addr{};
  // The closing zero needs room as well; the copy below takes it along.
  if (path.size() >= sizeof addr.sun_path) return false;
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  int r;
  do {
    r = ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
  } while (r != 0 && errno == EINTR);
  ::close(fd);
  return r == 0;
}

}  // namespace platform
