// Files on disk for tests: a fresh directory, whole files read and written
// at once, and steps run without root's privileges. Plain C++ and POSIX.
#pragma once

#ifndef _WIN32
#include <grp.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace testsupport {

using Bytes = std::vector<std::uint8_t>;

// A fresh directory, removed with everything in it afterwards.
class TempDir {
 public:
  TempDir() {
#ifdef _WIN32
    // No mkdtemp: a random name that create_directory makes only when new.
    std::random_device seed;
    for (int attempt = 0;; ++attempt) {
      path_ = std::filesystem::temp_directory_path() / ("horalind-" + std::to_string(seed()));
      if (std::filesystem::create_directory(path_)) break;
      if (attempt == 100) throw std::runtime_error("cannot make a directory in the temp folder");
    }
#else
    std::string tmpl = (std::filesystem::temp_directory_path() / "horalind-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed for " + tmpl);
    path_ = tmpl;
#endif
  }
  ~TempDir() {
    std::error_code ec;
    // A test may have closed the directory; its owner opens it again.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  std::string File(const std::string& name) const { return (path_ / name).string(); }
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

inline Bytes ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

inline void WriteBytes(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

// What a step run without root's privileges gave.
struct TUnprivilegedRun {
  int code = -1;        // the step's result; -1 when the child did not end normally
  std::string skipped;  // why the step was not run; empty when it ran
};

// Runs step without the privileges that let root ignore permission bits: in
// this process for an ordinary user, for root in a child that has become
// user and group 65534. The step runs only when path can be reached, so that
// a refusal comes from the file itself and not from a closed directory on
// the way to it. The step's result must lie in 0..250.
inline TUnprivilegedRun RunWithoutPrivileges(const std::string& path,
                                             const std::function<int()>& step) {
#ifdef _WIN32
  // Windows lets no user write to a read-only file; wine run by root maps the
  // attribute to permission bits, which root passes over.
  if (!std::filesystem::exists(path)) return {-1, "cannot reach " + path};
  if (std::ofstream(path, std::ios::binary | std::ios::app))
    return {-1, "the read-only attribute does not hold here (wine run by root)"};
  return {step(), ""};
#else
  constexpr int kCannotDrop = 251;
  constexpr int kCannotReach = 252;
  const std::string dir = std::filesystem::path(path).parent_path().string();
  auto reachable = [&] {
    return access(path.c_str(), F_OK) == 0 && access(dir.empty() ? "." : dir.c_str(), X_OK) == 0;
  };
  const std::string unreachable = "cannot reach " + path + " without root's privileges";

  if (geteuid() != 0) {
    if (!reachable()) return {-1, unreachable};
    return {step(), ""};
  }
  const pid_t pid = fork();
  if (pid < 0) return {-1, "cannot start a child process"};
  if (pid == 0) {
    if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) _exit(kCannotDrop);
    if (!reachable()) _exit(kCannotReach);
    _exit(step() & 0xff);
  }
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return {-1, ""};
  switch (WEXITSTATUS(status)) {
    case kCannotDrop: return {-1, "cannot become user and group 65534"};
    case kCannotReach: return {-1, unreachable};
    default: return {WEXITSTATUS(status), ""};
  }
#endif
}

}  // namespace testsupport
