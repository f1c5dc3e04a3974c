/*
 * Finds the mount points a user would call drives and tests whether one still answers, without
 * letting a dead medium hang the caller. The mount table is filtered by type and place into a
 * sorted list headed by "/", and the home directory's own mount is added. A probe forks a child
 * that lists the root, then waits a bounded time for a one-byte answer through a pipe. Children
 * that outlast their kill go into a list shared by the whole process, which the next probe clears
 * first. The rest are small path, home and directory listing helpers.
 */
#include "platform/Drives.h"

#include <dirent.h>
#include <fcntl.h>
#include <mntent.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <set>

#include "platform/DrivesSystem.h"

namespace platform {

namespace {

// Matches whole path components: "/mnt/usb" holds "/mnt/usb/a" but not "/mnt/usb2", because a
// slash must follow the prefix. "/" needs its own case, as its slash is already the last character
// of the prefix.
bool StartsWithDir(const std::string& path, const std::string& dir) {
  if (dir == "/") return !path.empty() && path[0] == '/';
  return path.size() >= dir.size() && path.compare(0, dir.size(), dir) == 0 &&
         (path.size() == dir.size() || path[dir.size()] == '/');
}

bool StrictlyBelow(const std::string& path, const std::string& dir) {
  return path.size() > dir.size() && StartsWithDir(path, dir);
}

// File systems that hold no user's directories, even when mounted where
// drives usually are.
bool PseudoType(const std::string& type) {
  static const std::set<std::string> kPseudo = {
      "proc",   "sysfs",     "cgroup",   "cgroup2",    "devpts",   "devtmpfs", "securityfs",
      "debugfs", "tracefs",  "pstore",   "bpf",        "mqueue",   "hugetlbfs", "fusectl",
      "configfs", "binfmt_misc", "autofs", "nsfs",     "efivarfs", "rpc_pipefs", "overlay",
      "squashfs", "ramfs"};
  return kPseudo.count(type) != 0;
}

// Children that a probe gave up on; reaped once they have ended.
std::vector<pid_t>& Abandoned() {
  static std::vector<pid_t> pids;
  return pids;
}

void ReapAbandoned() {
  auto& pids = Abandoned();
  // A result of 0 means the child still runs, so it stays. Its pid (now reaped) or -1 (no such
  // child) both drop it from the list.
  pids.erase(std::remove_if(pids.begin(), pids.end(),
                            [](pid_t p) { return ::waitpid(p, nullptr, WNOHANG) != 0; }),
             pids.end());
}

class TSystemDrives : public TDrives {
 public:
  std::vector<std::string> List() override {
    return WorkingDrives(ReadMountTable(), HomeDirectory());
  }
  bool Probe(const std::string& drive) override {
    return ProbeDrive(List(), drive, ProbeBoundMs);
  }
};

}  // namespace

TDrives& SystemDrives() {
  static TSystemDrives system;
  return system;
}

std::vector<TMountEntry> ReadMountTable(const std::string& file) {
  std::vector<TMountEntry> table;
  FILE* f = ::setmntent(file.c_str(), "r");
  // An unreadable table counts as an empty one, from which WorkingDrives still gives "/".
  if (!f) return table;
  struct mntent entry {};
  char buf[4096];
  // The entry's strings point into buf, which the next call overwrites, so they are copied into
  // the table on each turn.
  while (::getmntent_r(f, &entry, buf, sizeof buf))
    table.push_back({entry.mnt_dir, entry.mnt_type});
  ::endmntent(f);
  return table;
}

std::vector<std::string> WorkingDrives(const std::vector<TMountEntry>& table,
                                       const std::string& home) {
  std::set<std::string> drives = {"/"};
  std::vector<std::string> mounted;
  for (const auto& e : table) {
    // With mounts "/", "/boot", "/home" and "/mnt/usb" and the home "/home/u", the result is "/",
    // "/home" and "/mnt/usb". "/boot" is only a candidate for the home's drive. The set drops a
    // point that is mounted twice.
    if (e.MountPoint.empty() || e.MountPoint[0] != '/' || PseudoType(e.Type)) continue;
    mounted.push_back(e.MountPoint);
    if (StrictlyBelow(e.MountPoint, "/media") || StrictlyBelow(e.MountPoint, "/mnt") ||
        StrictlyBelow(e.MountPoint, "/run/media"))
      drives.insert(e.MountPoint);
  }
  if (!home.empty()) drives.insert(DriveOf(home, mounted));
  return {drives.begin(), drives.end()};
}

// The longest drive that contains the path wins, so "/mnt/usb" beats "/mnt" for "/mnt/usb/a". A
// path below none of them belongs to "/".
std::string DriveOf(const std::string& path, const std::vector<std::string>& drives) {
  std::string best = "/";
  for (const auto& d : drives)
    if (d.size() > best.size() && StartsWithDir(path, d)) best = d;
  return best;
}

bool ListRoot(const std::string& root) {
  // Plain system calls only: this runs in a child of a process with threads.
  int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  // The kernel fills the buffer with records that hold 64-bit fields, hence the alignment. One
  // batch is enough, as the names themselves are not used.
  alignas(8) char buf[4096];
  long n = ::syscall(SYS_getdents64, fd, buf, sizeof buf);
  ::close(fd);
  // An empty, readable root is a usable medium as well.
  return n >= 0;
}

// True only if the child wrote 'y' in time; a failed pipe or fork, a crash and a timeout all give
// false. The blocking calls happen in the child, because a process stuck in one on a dead medium
// can't be relied on to return.
bool ProbeWithin(const std::string& root, int boundMs, const TRootLister& lister) {
  ReapAbandoned();
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return false;
  const pid_t pid = ::fork();
  if (pid < 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    return false;
  }
  // With fds[1] at 7, the child closes 3 to 6 and everything from 8 up. With fds[1] at 3 the first
  // range would be empty, and close_range refuses a last number below the first, so it is skipped.
  if (pid == 0) {
    // A child stuck on a dead medium may outlive its kill; it must not keep
    // a database open, and with it that file's share lock.
    if (fds[1] > 3) ::close_range(3, static_cast<unsigned>(fds[1]) - 1, 0);
    ::close_range(static_cast<unsigned>(fds[1]) + 1, ~0U, 0);
    const char answer = lister(root) ? 'y' : 'n';
    (void)!::write(fds[1], &answer, 1);
    ::_exit(0);
  }
  ::close(fds[1]);
  // The parent's copy of the write end must be closed by now: a child that dies silently then
  // shows as end of file and wakes the poll at once.
  char answer = 0;
  // A fixed deadline keeps interrupted polls from stretching the wait: with a bound of 1000, a
  // signal after 400 ms leaves 600.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          deadline - std::chrono::steady_clock::now())
                          .count();
    if (left <= 0) break;
    pollfd p{fds[0], POLLIN, 0};
    const int r = ::poll(&p, 1, static_cast<int>(std::min<long long>(left, INT_MAX)));
    if (r < 0 && errno == EINTR) continue;
    if (r > 0) {
      if (::read(fds[0], &answer, 1) != 1) answer = 0;  // ended without an answer
    }
    break;
  }
  ::close(fds[0]);
  // Zero means no byte came. An 'n' goes the other way, since that child has finished its listing
  // and is about to exit, so waiting for it is short.
  if (answer == 0) {
    // A child stuck on a dead medium may not even die at once; it is
    // reaped by a later probe.
    ::kill(pid, SIGKILL);
    if (::waitpid(pid, nullptr, WNOHANG) == 0) Abandoned().push_back(pid);
  } else {
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  return answer == 'y';
}

std::string PathRoot(const std::string& path) {
  return !path.empty() && path[0] == '/' ? "/" : "";
}

// Avoids a doubled slash when dir is "/" or ends in one. An empty dir gives "/name".
std::string JoinPath(const std::string& dir, const std::string& name) {
  return !dir.empty() && dir.back() == '/' ? dir + name : dir + "/" + name;
}

std::string CurrentDirectory() {
  std::vector<char> buf(PATH_MAX);
  if (!::getcwd(buf.data(), buf.size())) return "/";
  return buf.data();
}

std::string HomeDirectory() {
  struct passwd pw {};
  struct passwd* found = nullptr;
  std::vector<char> buf(16384);
  // A user without an entry gives 0 with found left null, so both are checked. pw_dir points into
  // buf and is copied into the returned string before buf goes.
  if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &found) != 0 || !found ||
      !pw.pw_dir)
    return "";
  return pw.pw_dir;
}

// Names starting with a dot are left out. On false, names may hold the part read before the error.
bool ListSubdirectories(const std::string& dir, std::vector<std::string>& names) {
  names.clear();
  DIR* d = ::opendir(dir.c_str());
  if (!d) return false;
  const int dfd = ::dirfd(d);
  // Most file systems count a directory's subdirectories in its links.
  struct stat self {};
  // Two links are the directory's own name and its ".", so 5 links reserve room for 3 names. This
  // is only a hint; the upper bound keeps an odd count from reserving a huge block.
  if (::fstat(dfd, &self) == 0 && self.st_nlink > 2 && self.st_nlink < (1u << 20))
    names.reserve(self.st_nlink - 2);
  errno = 0;
  while (const dirent* e = ::readdir(d)) {
    if (e->d_name[0] == '.') continue;
    bool isDir = e->d_type == DT_DIR;
    // Without a type, or for a link, the target decides: a link to a directory counts, a dangling
    // one does not.
    if (e->d_type == DT_UNKNOWN || e->d_type == DT_LNK) {
      struct stat st {};
      isDir = ::fstatat(dfd, e->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
    }
    if (isDir) names.emplace_back(e->d_name);
    // readdir returns null both at the end and on error, and only errno tells them apart. A failed
    // fstatat above may have set it.
    errno = 0;
  }
  const bool ok = errno == 0;
  ::closedir(d);
  return ok;
}

}  // namespace platform
