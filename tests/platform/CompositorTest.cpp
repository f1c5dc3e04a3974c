// sway's command socket, played by a Unix socket server of the test's own:
// what goes over the wire, and which answers count as carried out. The
// script files for KWin: where they may be written and what a planted name
// does.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "platform/Compositor.h"

namespace {

// Checks the compositor calls from outside, with real sockets and real files in place of mocks.
// The fake server listens on a socket named in SWAYSOCK, takes one connection on its own thread,
// records the request and sends back a canned answer. A test makes its call, then Finish() joins
// the thread, and only then are the recorded fields read. The script tests point XDG_RUNTIME_DIR
// at a temporary folder and look at what is written there. Both change the process environment, so
// these tests must not run side by side in one process.
class TFakeSway {
 public:
  // answer: the payload sent back; nothing at all when silent.
  explicit TFakeSway(std::string answer, bool silent = false)
      : path_(std::filesystem::temp_directory_path() /
              ("horalind-sway-" + std::to_string(::getpid()) + ".sock")) {
    // bind() fails on a path that already exists, and the cases of one process reuse the same
    // path.
    std::filesystem::remove(path_);
    listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strcpy(addr.sun_path, path_.c_str());
    EXPECT_EQ(::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    // Listening starts before the thread does, so a client can connect even if accept() has not
    // been reached yet.
    EXPECT_EQ(::listen(listener_, 1), 0);
    ::setenv("SWAYSOCK", path_.c_str(), 1);
    // The answer is captured by copy because the parameter is gone once the constructor returns,
    // while the thread may still be waiting.
    server_ = std::thread([this, answer, silent] {
      const int fd = ::accept(listener_, nullptr, nullptr);
      if (fd < 0) return;
      char header[14];
      if (Read(fd, header, sizeof header)) {
        // The header is 14 bytes: 6 of magic, then length and type with 4 each in the machine's
        // byte order. memcpy avoids reading them through a misaligned pointer.
        std::uint32_t length, type;
        std::memcpy(&length, header + 6, 4);
        std::memcpy(&type, header + 10, 4);
        magic = std::string(header, 6);
        this->type = type;
        request.resize(length);
        Read(fd, request.data(), length);
        if (!silent) {
          const auto size = static_cast<std::uint32_t>(answer.size());
          // Only the length is replaced, so magic and type go back as they came. For
          // [{"success":true}] the length is 18.
          std::memcpy(header + 6, &size, 4);
          ::send(fd, header, sizeof header, MSG_NOSIGNAL);
          ::send(fd, answer.data(), answer.size(), MSG_NOSIGNAL);
        } else {
          // No answer, until the client gives up and hangs up.
          char byte;
          // recv() returns 0 once the client closes its end, which ends the thread and lets
          // Finish() return.
          while (::recv(fd, &byte, 1, 0) > 0) {
          }
        }
      }
      ::close(fd);
    });
  }
  // Waits for the server to have answered; its fields are read after this.
  void Finish() {
    // Blocks until a client has connected and been served, so each server needs one call made to
    // it. The join also makes the thread's writes visible to the test.
    if (server_.joinable()) server_.join();
  }
  ~TFakeSway() {
    // The thread uses the listener and this object's fields, so it has to end before either goes
    // away. After an earlier Finish() this does nothing.
    Finish();
    ::close(listener_);
    std::filesystem::remove(path_);
    ::unsetenv("SWAYSOCK");
  }

  std::string magic, request;
  // Starts at a value other than the expected 0, so a request that never arrived cannot pass for a
  // RUN_COMMAND.
  std::uint32_t type = 99;

 private:
  // A stream socket may deliver fewer bytes than asked for, hence the loop. False means the peer
  // closed or an error came before size bytes were in; a size of 0 succeeds at once.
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

// One failed entry makes the whole answer a failure, even after a successful one. The empty answer
// is a header with length 0 and no payload.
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

// Covers three stages of failure: no variable, a path nobody listens on, and a connection that is
// accepted but never answered.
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

// A runtime folder of the test's own, 0700 as the session makes it.
class ScriptFileTest : public ::testing::Test {
 protected:
  // The old value is copied into a string, since setenv() may invalidate the pointer from
  // getenv(). hadOne_ keeps an unset variable apart from an empty one, so TearDown() can restore
  // either.
  void SetUp() override {
    char name[] = "/tmp/horalind-run-XXXXXX";
    ASSERT_NE(::mkdtemp(name), nullptr);
    folder_ = name;
    const char* old = std::getenv("XDG_RUNTIME_DIR");
    if (old) saved_ = old;
    hadOne_ = old != nullptr;
    ::setenv("XDG_RUNTIME_DIR", folder_.c_str(), 1);
  }
  void TearDown() override {
    std::filesystem::permissions(folder_, std::filesystem::perms::owner_all);
    std::filesystem::remove_all(folder_);
    if (hadOne_)
      ::setenv("XDG_RUNTIME_DIR", saved_.c_str(), 1);
    else
      ::unsetenv("XDG_RUNTIME_DIR");
  }
  // A file that cannot be opened also reads as empty.
  static std::string Read(const std::string& path) {
    std::ifstream in(path);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
  }
  std::string folder_;

 private:
  std::string saved_;
  bool hadOne_ = false;
};

TEST_F(ScriptFileTest, EachScriptANewFileOnlyTheUserCanRead) {
  const std::string text = platform::KWinPlacementScript(4242, 189, 354, 8, 12);
  const std::string first = platform::WriteScriptFile(text);
  const std::string second = platform::WriteScriptFile("x");
  ASSERT_FALSE(first.empty());
  ASSERT_FALSE(second.empty());
  EXPECT_NE(first, second);
  EXPECT_EQ(std::filesystem::path(first).parent_path(), folder_);
  EXPECT_EQ(Read(first), text);
  EXPECT_EQ(Read(second), "x");
  struct stat st;
  // lstat() does not follow links, so a symlink in the script's place would fail the regular-file
  // check. The mask 07777 also covers the setuid, setgid and sticky bits.
  ASSERT_EQ(::lstat(first.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  platform::RemoveScriptFile(first);
  EXPECT_FALSE(std::filesystem::exists(first));
  EXPECT_TRUE(std::filesystem::exists(second));
}

TEST_F(ScriptFileTest, NoFileWhereOthersCouldChangeIt) {
  const std::string plain = folder_ + "/plain";
  std::ofstream(plain) << "a file";
  const std::string shared = folder_ + "/shared";
  std::filesystem::create_directory(shared);
  const std::string open = folder_ + "/open";
  std::filesystem::create_directory(open);
  const struct {
    const char* folder;  // nullptr: no runtime folder at all
    mode_t mode;         // given to the folder first, when not 0
  } cases[] = {
      {nullptr, 0},
      {"relative/run", 0},
      {"/nonexistent/run", 0},
      {plain.c_str(), 0},
      {shared.c_str(), 0770},
      {open.c_str(), 0777},
  };
  for (const auto& c : cases) {
    if (c.folder) {
      // chmod() sets the mode exactly, while the mode given at creation is narrowed by the umask.
      if (c.mode) ::chmod(c.folder, c.mode);
      ::setenv("XDG_RUNTIME_DIR", c.folder, 1);
    } else {
      ::unsetenv("XDG_RUNTIME_DIR");
    }
    const std::string made = platform::WriteScriptFile("x");
    EXPECT_EQ(made, "") << (c.folder ? c.folder : "no XDG_RUNTIME_DIR");
  }
  // An empty result alone would not show that no file was created and left behind.
  EXPECT_TRUE(std::filesystem::is_empty(shared));
  EXPECT_TRUE(std::filesystem::is_empty(open));
}

TEST_F(ScriptFileTest, AFolderOfAnotherUserIsRefused) {
  if (::getuid() != 0) GTEST_SKIP() << "only root can give the folder away";
  // The mode stays 0700 and root could still write here, so the owner is the one reason left to
  // refuse.
  ASSERT_EQ(::chown(folder_.c_str(), 65534, 65534), 0);
  EXPECT_EQ(platform::WriteScriptFile("x"), "");
}

TEST_F(ScriptFileTest, APlantedNameIsPassedByAndLeftAlone) {
  // The names count up; the next two are planted, one as a link to a file
  // of the user's, one as a file of its own.
  const std::string probe = platform::WriteScriptFile("x");
  ASSERT_FALSE(probe.empty());
  platform::RemoveScriptFile(probe);
  // The last hyphen counts, because the folder's own name contains hyphens as well. With a probe
  // ending in -5.js, stoi() stops at the dot and gives 5; 6 and 7 are planted and 8 is expected.
  const std::string stem = probe.substr(0, probe.rfind('-') + 1);
  const int last = std::stoi(probe.substr(stem.size()));
  const std::string target = folder_ + "/target";
  std::ofstream(target) << "the user's";
  const std::string link = stem + std::to_string(last + 1) + ".js";
  const std::string planted = stem + std::to_string(last + 2) + ".js";
  ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
  std::ofstream(planted) << "planted";

  const std::string made = platform::WriteScriptFile("script");
  EXPECT_EQ(made, stem + std::to_string(last + 3) + ".js");
  EXPECT_EQ(Read(made), "script");
  // Unchanged text shows that the link was not followed when the script was written.
  EXPECT_EQ(Read(target), "the user's");
  EXPECT_EQ(Read(planted), "planted");
  EXPECT_TRUE(std::filesystem::is_symlink(link));
}

}  // namespace
