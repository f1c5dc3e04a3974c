// A file system that takes no byte of a write and reports no error, played
// by write and pwrite answering 0 for one descriptor of the test's: the
// running session's record steps must give up with an error, not ask again
// for ever.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <string>

#include "platform/RecordSteps.h"

namespace {
std::atomic<int> takesNothing{-1};
}

// Found before the C library's, for every call of this program.
extern "C" ssize_t write(int fd, const void* buf, size_t count) {
  if (fd == takesNothing) return 0;
  return ::syscall(SYS_write, fd, buf, count);
}
extern "C" ssize_t pwrite(int fd, const void* buf, size_t count, off_t offset) {
  if (fd == takesNothing) return 0;
  return ::syscall(SYS_pwrite64, fd, buf, count, offset);
}
extern "C" ssize_t pwrite64(int fd, const void* buf, size_t count, off_t offset) {
  return pwrite(fd, buf, count, offset);
}

namespace {

TEST(ZeroWriteTest, TheRecordStepsGiveUpWithAnError) {
  const std::string path = (std::filesystem::temp_directory_path() /
                            ("horalind-zero-" + std::to_string(::getpid()))).string();
  const struct {
    const char* step;
    std::function<int(int, const void*, std::size_t)> write;
  } cases[] = {
      {"WriteAll", platform::steps::WriteAll},
      {"OverwriteAll", platform::steps::OverwriteAll},
  };
  for (const auto& c : cases) {
    int fd = -1;
    ASSERT_EQ(platform::steps::OpenFile(path, O_RDWR | O_CREAT | O_TRUNC, 0600, fd), 0);
    takesNothing = fd;
    auto result = std::async(std::launch::async, [&] { return c.write(fd, "record", 6); });
    if (result.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
      // The step spins on; nothing can stop its thread.
      std::fprintf(stderr, "%s still writing after 10 s\n", c.step);
      std::_Exit(1);
    }
    EXPECT_EQ(result.get(), EIO) << c.step;
    takesNothing = -1;
    platform::steps::CloseFile(fd);
  }
  std::filesystem::remove(path);
}

}  // namespace
