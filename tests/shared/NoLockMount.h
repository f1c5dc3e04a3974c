// A mount of the test file system nolockfs: a directory passed through FUSE,
// with every lock refused (ENOLCK). Mounted by the constructor, unmounted by
// the destructor; a mount that cannot be made fails the test loudly.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>

#include "support/Files.h"

namespace sharedtest {

class NoLockMount {
 public:
  // subtype, when given, is the name the mount table shows after "fuse.":
  // "sshfs" makes it look like an sshfs mount to whoever reads the table.
  explicit NoLockMount(const std::string& subtype = {}) {
    std::filesystem::create_directory(Source());
    std::filesystem::create_directory(Point());
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork");
    if (pid_ == 0) {
      const std::string options =
          "default_permissions" + (subtype.empty() ? std::string() : ",subtype=" + subtype);
      ::execl(NOLOCKFS, "nolockfs", Source().c_str(), Point().c_str(), "-o", options.c_str(),
              static_cast<char*>(nullptr));
      ::_exit(127);
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    constexpr long kFuseMagic = 0x65735546;
    for (;;) {
      struct statfs fs {};
      if (::statfs(Point().c_str(), &fs) == 0 && fs.f_type == kFuseMagic) break;
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        throw std::runtime_error("nolockfs ended before it mounted " + Point() +
                                 " (is /dev/fuse there, and fuse3 installed?)");
      }
      if (std::chrono::steady_clock::now() > until)
        throw std::runtime_error("nolockfs did not mount " + Point() + " within 10 s");
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  ~NoLockMount() {
    if (pid_ > 0) {
      // A lazy unmount cannot hang on a file a failed test left open.
      ::umount2(Point().c_str(), MNT_DETACH);
      ::kill(pid_, SIGTERM);
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
  }
  NoLockMount(const NoLockMount&) = delete;
  NoLockMount& operator=(const NoLockMount&) = delete;

  // A path on the mount, and the same file seen in the directory beneath it.
  std::string File(const std::string& name) const { return Point() + "/" + name; }
  std::string Beneath(const std::string& name) const { return Source() + "/" + name; }

  // The lock call itself, as the file system answers it: the errno of a
  // refused open-file-description lock, 0 when it was granted.
  static int LockErrno(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDWR);
    if (fd < 0) return -1;
    struct flock lk {};
    lk.l_type = F_WRLCK;
    const int err = ::fcntl(fd, F_OFD_SETLK, &lk) == 0 ? 0 : errno;
    ::close(fd);
    return err;
  }

 private:
  std::string Source() const { return dir_.File("source"); }
  std::string Point() const { return dir_.File("mount"); }

  testsupport::TempDir dir_;
  pid_t pid_ = -1;
};

}  // namespace sharedtest
