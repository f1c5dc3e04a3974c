/*
 * Looks up facts about files (kind, size, time, identity, real path) and flushes a file's folder
 * to disk. Most lookups by name use lstat, so a symbolic link is judged as itself and not as its
 * target. Device and inode together identify a file, which lets a name be compared with an open
 * descriptor. The durable functions and TLookFile report io codes, while the others use a plain
 * value such as -1, false or an empty string for failure.
 */
#include "platform/Durable.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "platform/ByteFile.h"
#include "platform/DurableSteps.h"
#include "platform/Faults.h"
#include "platform/InOut.h"
#include "platform/RecordSteps.h"

namespace platform {

namespace {

// "a" gives ".", "/a" gives "/" and "/x/a" gives "/x".
std::string DirectoryOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace

void CopyPermissions(const std::string& model, const std::string& path) {
  struct stat st {};
  // The mask drops the file type bits and keeps the set-id and sticky bits. Failure is not
  // reported.
  if (::stat(model.c_str(), &st) == 0) ::chmod(path.c_str(), st.st_mode & 07777);
}

// Missing is said only for ENOENT; a name that can't be examined for another reason is Other, so
// it is not taken for a free one.
TEntry EntryAt(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT ? TEntry::Missing : TEntry::Other;
  return S_ISREG(st.st_mode) ? TEntry::RegularFile : TEntry::Other;
}

std::string RealPathOf(const std::string& path) {
  if (path.empty()) return {};
  char buf[PATH_MAX];
  if (::realpath(path.c_str(), buf)) return buf;
  // A name not made yet: its folder, resolved, and the name as it is.
  const std::size_t slash = path.find_last_of('/');
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  // These have no last name that could be put behind the resolved folder. Otherwise, with "/l"
  // linking to "/d", a new "/l/n" becomes "/d/n".
  if (base.empty() || base == "." || base == "..") return {};
  if (!::realpath(DirectoryOf(path).c_str(), buf)) return {};
  const std::string dir = buf;
  return dir == "/" ? "/" + base : dir + "/" + base;
}

std::vector<std::string> NamesIn(const std::string& dir) {
  std::vector<std::string> names;
  DIR* d = ::opendir(dir.c_str());
  if (!d) return names;
  while (const dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(d);
  return names;
}

std::int64_t ModifiedNsOf(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return -1;
  return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

bool IdentityAt(const std::string& path, std::uint64_t& device, std::uint64_t& inode) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return false;
  device = st.st_dev;
  inode = st.st_ino;
  return true;
}

namespace durable {

int SyncFolderOf(const std::string& path) {
  const int err = steps::SyncDirectoryUncounted(DirectoryOf(path));
  return err == 0 ? ioOK : CodeFromErrno(err);
}

// Asks the descriptor, so the facts stay those of the open file even if its name now leads
// elsewhere.
int LookAtOpen(int fd, std::int64_t& size, std::uint64_t& device, std::uint64_t& inode) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return CodeFromErrno(errno);
  if (!S_ISREG(st.st_mode)) return ioAccessDenied;
  size = st.st_size;
  device = st.st_dev;
  inode = st.st_ino;
  return ioOK;
}

}  // namespace durable

int TLookFile::Open(const std::string& path) {
  if (fd_ >= 0 && owned_) ::close(fd_);
  owned_ = true;
  // O_NONBLOCK keeps the open of a FIFO from waiting for a writer, and O_NOFOLLOW refuses a link
  // as the last name. The kind is then checked on the descriptor itself, leaving no gap between
  // check and use.
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
  if (fd_ < 0) return CodeFromErrno(errno);
  struct stat st {};
  if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd_);
    fd_ = -1;
    return ioAccessDenied;
  }
  size_ = st.st_size;
  device_ = st.st_dev;
  inode_ = st.st_ino;
  return ioOK;
}

}  // namespace platform
