// sway's command socket, played by a Unix socket server of the test's own:
// what goes over the wire, and which answers count as carried out.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/Compositor.h"

namespace {

class TFakeSway {
 public:
  // answer: the payload sent back; nothing at all when silent.
  explicit TFakeSway(std::string answer, bool silent = false)
      : path_(std::filesystem::temp_directory_path() /
              ("horalind-sway-" + std::to_string(::getpid()) + ".sock")) {
    std::filesystem::remove(path_);
    listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strcpy(addr.sun_path, path_.c_str());
    EXPECT_EQ(::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    EXPECT_EQ(::listen(listener_, 1), 0);
    ::setenv("SWAYSOCK", path_.c_str(), 1);
    server_ = std::thread([this, answer, silent] {
      const int fd = ::accept(listener_, nullptr, nullptr);
      if (fd < 0) return;
      char header[14];
      if (Read(fd, header, sizeof header)) {
        std::uint32_t length, type;
        std::memcpy(&length, header + 6, 4);
        std::memcpy(&type, header + 10, 4);
        magic = std::string(header, 6);
        this->type = type;
        request.resize(length);
        Read(fd, request.data(), length);
        if (!silent) {
          const auto size = static_cast<std::uint32_t>(answer.size());
          std::memcpy(header + 6, &size, 4);
          ::send(fd, header, sizeof header, MSG_NOSIGNAL);
          ::send(fd, answer.data(), answer.size(), MSG_NOSIGNAL);
        } else {
          // No answer, until the client gives up and hangs up.
          char byte;
          while (::recv(fd, &byte, 1, 0) > 0) {
          }
        }
      }
      ::close(fd);
    });
  }
  // Waits for the server to have answered; its fields are read after this.
  void Finish() {
    if (server_.joinable()) server_.join();
  }
  ~TFakeSway() {
    Finish();
    ::close(listener_);
    std::filesystem::remove(path_);
    ::unsetenv("SWAYSOCK");
  }

  std::string magic, request;
  std::uint32_t type = 99;

 private:
  static bool Read(int fd, char* data, std::size_t size) {
    while (size) {
      const ssize_t n = ::recv(fd, data, size, 0);
      if (n <= 0) return false;
      data += n;
      size -= std::size_t(n);
    }
    return true;
  }

  std::filesystem::path path_;
  int listener_ = -1;
  std::thread server_;
};

TEST(SwayCommandTest, SendsOneRunCommandAndReadsSwaysAnswer) {
  struct {
    const char* answer;
    bool carriedOut;
  } const cases[] = {
      {R"([ { "success": true } ])", true},
      {R"([{"success":true}])", true},
      {R"([ { "success": false, "parse_error": true, "error": "No matching node." } ])", false},
      {R"([ { "success": true }, { "success": false } ])", false},
      {"", false},
  };
  const std::string command = "[pid=7 con_id=__focused__ floating] move absolute position 388 169";
  for (const auto& c : cases) {
    TFakeSway sway(c.answer);
    const bool result = platform::SwayCommand(command);
    sway.Finish();
    EXPECT_EQ(sway.magic, "i3-ipc");
    EXPECT_EQ(sway.type, 0u) << "RUN_COMMAND";
    EXPECT_EQ(sway.request, command);
    EXPECT_EQ(result, c.carriedOut) << c.answer;
  }
}

TEST(SwayCommandTest, NoSocketOrASilentSwayIsNoSuccess) {
  ::unsetenv("SWAYSOCK");
  EXPECT_FALSE(platform::SwayCommand("nop"));
  ::setenv("SWAYSOCK", "/nonexistent/sway-ipc.sock", 1);
  EXPECT_FALSE(platform::SwayCommand("nop"));
  ::unsetenv("SWAYSOCK");
  TFakeSway silent("", true);
  const auto before = std::chrono::steady_clock::now();
  EXPECT_FALSE(platform::SwayCommand("nop"));
  // Given up after about a second, not hanging the windows with sway.
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(3));
}

}  // namespace
