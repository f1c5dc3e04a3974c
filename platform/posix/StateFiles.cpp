/*
 * Keeps small state files in directories private to the user and makes changes to them last
 * through a crash. A file can be replaced whole by writing the new text with WriteFileSynced under
 * another name and then calling RenameReplacing, which also syncs the directory. Failures are
 * mostly told through errno, which is why it is carried past closing calls until SystemErrorText
 * turns it into words. A lock file keeps a second holder out while the descriptor from
 * TakeFileLock is open.
 */
#include "platform/StateFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace platform {

namespace {

// "/" is its own parent, and the recursion in MakePrivateDirectories stops on that.
std::string Parent(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// A rename or an unlink is durable once the directory has reached the disk.
bool SyncDirectory(const std::string& dir) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0;
  const int err = errno;
  ::close(fd);
  errno = err;
  return ok;
}

bool WriteAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

// Empty when neither variable gives a usable place.
std::string StateDirectory() {
  const char* state = std::getenv("XDG_STATE_HOME");
  // The base directory rules: a relative path is to be ignored.
  if (state && state[0] == '/') return std::string(state) + "/horalind";
  const char* home = std::getenv("HOME");
  if (!home || home[0] == '\0') return {};
  return std::string(home) + "/.local/state/horalind";
}

char StateSeparator() { return '/'; }

// Works upwards first: for "/a/b/c" with only "/a" present, "/a/b" is made before "c". Directories
// already there keep their permissions.
bool MakePrivateDirectories(const std::string& dir) {
  struct stat st {};
  if (::stat(dir.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return true;
    errno = ENOTDIR;
    return false;
  }
  if (errno != ENOENT) return false;
  const std::string parent = Parent(dir);
  if (parent != dir && !MakePrivateDirectories(parent)) return false;
  // EEXIST is accepted because another process may have made the directory since the stat above.
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return false;
  SyncDirectory(parent);
  return true;
}

// The old content is gone as soon as the open truncates it, so a file that must survive a crash is
// not written in place. The mode 0600 applies only to a file made here.
bool WriteFileSynced(const std::string& path, const std::string& text) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  const bool written = WriteAll(fd, text) && ::fsync(fd) == 0;
  const int err = errno;
  // A close error counts only if all went well before; otherwise the earlier error is put back,
  // being the one that explains the failure.
  if (::close(fd) != 0 && written) return false;
  errno = err;
  return written;
}

// False with renamed true means that the new file is in place, but its directory entry may not
// have reached the disk.
bool RenameReplacing(const std::string& from, const std::string& to, bool& renamed) {
  renamed = ::rename(from.c_str(), to.c_str()) == 0;
  return renamed && SyncDirectory(Parent(to));
}

bool RemoveFile(const std::string& path) {
  if (::unlink(path.c_str()) != 0) return errno == ENOENT;
  SyncDirectory(Parent(path));
  return true;
}

TReadResult ReadSmallFile(const std::string& path, std::string& text, std::size_t max) {
  // A link as the last name is refused and reported as Failed, not Missing.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return errno == ENOENT ? TReadResult::Missing : TReadResult::Failed;
  text.clear();
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      return TReadResult::Failed;
    }
    if (n == 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
    // Stops once past max but keeps the excess, so the caller can see that the file is too long:
    // with max 100, a 5000-byte file gives Ok and 4096 bytes.
    if (text.size() > max) break;
  }
  ::close(fd);
  return TReadResult::Ok;
}

// "." and ".." are included. A directory that can't be opened gives an empty list.
std::vector<std::string> DirectoryNames(const std::string& dir) {
  std::vector<std::string> names;
  DIR* d = ::opendir(dir.c_str());
  if (!d) return names;
  while (const dirent* entry = ::readdir(d)) names.emplace_back(entry->d_name);
  ::closedir(d);
  return names;
}

// Returns the descriptor that holds the lock, or -1 with errno set, at once if another holds it.
// The kernel drops the lock when the holder ends, so a leftover file blocks nobody.
int TakeFileLock(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return -1;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int err = errno;
    ::close(fd);
    errno = err;
    return -1;
  }
  return fd;
}

// Closing the descriptor gives up the lock; the file itself stays.
void ReleaseFileLock(int lock) {
  if (lock >= 0) ::close(lock);
}

unsigned long ProcessId() { return static_cast<unsigned long>(::getpid()); }

// Must be called before anything else can change errno.
std::string SystemErrorText() { return std::strerror(errno); }

}  // namespace platform
