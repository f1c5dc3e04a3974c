/*
 * Places windows by the compositors' own means: one command and its reply over sway's Unix socket,
 * and for KWin a script text and the file that holds it. SwayCommand opens a connection per call,
 * and a failed send, a failed receive or a wrong magic ends in false. The path that
 * WriteScriptFile returns is what RemoveScriptFile takes; an empty one is ignored there.
 */
#include "platform/Compositor.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace platform {

namespace {

// sway's messages: the magic string, the payload's length and the message
// type, both 32 bits in the machine's byte order, then the payload.
constexpr char kMagic[] = {'i', '3', '-', 'i', 'p', 'c'};
constexpr std::uint32_t kRunCommand = 0;
// Six bytes of magic and two fields of four bytes make 14.
constexpr std::size_t kHeader = sizeof kMagic + 2 * sizeof(std::uint32_t);

// send may take part of the data, so the loop moves on by what went through. MSG_NOSIGNAL turns a
// closed peer into an error instead of a SIGPIPE that could end the program.
bool SendAll(int fd, const char* data, std::size_t size) {
  while (size) {
    const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= std::size_t(n);
  }
  return true;
}

bool ReceiveAll(int fd, char* data, std::size_t size) {
  while (size) {
    const ssize_t n = ::recv(fd, data, size, 0);
    if (n < 0 && errno == EINTR) continue;
    // 0 means that the peer closed. The timeout set in Connect comes as -1 with EAGAIN and ends
    // the wait here too.
    if (n <= 0) return false;
    data += n;
    size -= std::size_t(n);
  }
  return true;
}

int Connect(const char* path) {
  sockaddr_un addr{};
  // At equal length there would be no room for the closing zero that strcpy writes.
  if (std::strlen(path) >= sizeof addr.sun_path) return -1;
  addr.sun_family = AF_UNIX;
  std::strcpy(addr.sun_path, path);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  // A compositor that hangs must not hang the program's windows with it.
  timeval second{1, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &second, sizeof second);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &second, sizeof second);
  int r;
  do {
    r = ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
  } while (r != 0 && errno == EINTR);
  if (r != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

bool SwayCommand(const std::string& command) {
  const char* path = std::getenv("SWAYSOCK");
  if (!path || !*path) return false;
  const int fd = Connect(path);
  if (fd < 0) return false;
  char header[kHeader];
  const auto length = static_cast<std::uint32_t>(command.size());
  std::memcpy(header, kMagic, sizeof kMagic);
  std::memcpy(header + sizeof kMagic, &length, sizeof length);
  std::memcpy(header + sizeof kMagic + sizeof length, &kRunCommand, sizeof kRunCommand);
  // The first failed step ends the chain. The reply's header lands in the same buffer, so the
  // length read below is sway's.
  bool ok = SendAll(fd, header, kHeader) && SendAll(fd, command.data(), command.size()) &&
            ReceiveAll(fd, header, kHeader) && std::memcmp(header, kMagic, sizeof kMagic) == 0;
  std::string reply;
  if (ok) {
    std::uint32_t size;
    std::memcpy(&size, header + sizeof kMagic, sizeof size);
    // One small JSON answer per command; anything larger is no answer of sway's.
    ok = size <= 65536;
    if (ok) {
      reply.resize(size);
      ok = ReceiveAll(fd, reply.data(), size);
    }
  }
  ::close(fd);
  // [{"success": true}], with or without blanks; a command that matched no
  // window is refused as well.
  if (!ok) return false;
  // With the blanks gone, one search text covers both spellings. A single false among several
  // results fails the whole command.
  std::string compact;
  for (char c : reply)
    if (c != ' ' && c != '\n' && c != '\t') compact += c;
  return compact.find("\"success\":true") != std::string::npos &&
         compact.find("\"success\":false") == std::string::npos;
}

std::string KWinPlacementScript(long pid, int width, int height, int left, int top) {
  const auto n = [](long v) { return std::to_string(v); };
  // KWin 6 calls the window with the keyboard activeWindow, KWin 5 activeClient.
  return "(function () {\n"
         "  var w = workspace.activeWindow || workspace.activeClient;\n"
         "  if (!w || w.pid !== " + n(pid) + ") return;\n"
         "  var f = w.frameGeometry;\n"
         "  if (Math.round(f.width) !== " + n(width) + " || Math.round(f.height) !== " +
         n(height) + ") return;\n"
         "  w.frameGeometry = {x: " + n(left) + ", y: " + n(top) +
         ", width: f.width, height: f.height};\n"
         "})();\n";
}

std::string WriteScriptFile(const std::string& text) {
  const char* folder = std::getenv("XDG_RUNTIME_DIR");
  if (!folder || *folder != '/') return {};
  struct stat st;
  // The owner counts too, since an owner may change the folder's permission bits at will.
  if (::stat(folder, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid() ||
      (st.st_mode & (S_IWGRP | S_IWOTH)))
    return {};
  // A name another process of the same number left stays; the next is taken.
  static unsigned sequence = 0;
  for (int tries = 0; tries < 100; ++tries) {
    // Process 42 tries horalind-42-1.js first, and the counter goes on rising across calls. O_EXCL
    // refuses a name that exists, so no file is overwritten.
    const std::string path = std::string(folder) + "/horalind-" + std::to_string(::getpid()) +
                             "-" + std::to_string(++sequence) + ".js";
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST || errno == EINTR) continue;
      return {};
    }
    std::string_view rest = text;
    while (!rest.empty()) {
      const ssize_t n = ::write(fd, rest.data(), rest.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      rest.remove_prefix(std::size_t(n));
    }
    // A write error may show up as late as close, so its answer counts. With text left over, &&
    // skips this close and the next line makes it, so the descriptor is closed once.
    const bool whole = rest.empty() && ::close(fd) == 0;
    if (!rest.empty()) ::close(fd);
    if (whole) return path;
    ::unlink(path.c_str());
    return {};
  }
  return {};
}

void RemoveScriptFile(const std::string& path) {
  if (!path.empty()) ::unlink(path.c_str());
}

}  // namespace platform
