/*
 * Wraps the system calls that record handling is built from, so that each can be made to fail or
 * be stopped at a chosen point. Most steps first ask Injected, and if it says so they return its
 * error without touching the disk. faults::BeforeChange comes right before calls that may change
 * or sync something. Steps that return an int give 0 or an errno value, and interrupted opens,
 * reads, writes, syncs and locks are repeated. Making a change last takes a sync of the file and
 * then, after a rename, of its directory.
 */
#include "platform/RecordSteps.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/Faults.h"
#include "platform/RecordStepsSystem.h"

namespace platform::steps {

// An absolute XDG_STATE_HOME comes first, then HOME. With neither the result is empty, which
// callers must not take for a directory.
std::string StateDirectory() {
  const char* state = std::getenv("XDG_STATE_HOME");
  // The base directory rules: a relative path is to be ignored.
  if (state && state[0] == '/') return std::string(state) + "/horalind";
  const char* home = std::getenv("HOME");
  if (!home || home[0] == '\0') return {};
  return std::string(home) + "/.local/state/horalind";
}

int OpenFile(const std::string& path, int flags, int mode, int& fd) {
  fd = -1;
  if (int err = 0; Injected(err)) return err;
  // Only an open that may create a file counts as a change.
  if (flags & O_CREAT) faults::BeforeChange();
  do {
    fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return fd < 0 ? errno : 0;
}

// Repeating the close could hit another file, if a different thread has been given the same number
// meanwhile.
int CloseFile(int fd) {
  if (fd < 0) return EBADF;
  // A close is never repeated: the descriptor is gone whatever it says.
  if (::close(fd) != 0 && errno != EINTR) return errno;
  return 0;
}

// Writes at the descriptor's current position. A short write continues at the first byte not
// taken, and each attempt is announced as a change of its own.
int WriteAll(int fd, const void* data, std::size_t size) {
  if (int err = 0; Injected(err)) return err;
  const auto* p = static_cast<const char*>(data);
  std::size_t done = 0;
  while (done < size) {
    faults::BeforeChange();
    const ssize_t n = ::write(fd, p + done, size - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    // A file system that takes no byte and reports no error would have the
    // loop ask again for ever.
    if (n == 0) return EIO;
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

// Writes from the start of the file whatever the descriptor's position, which pwrite leaves alone.
int OverwriteAll(int fd, const void* data, std::size_t size) {
  if (int err = 0; Injected(err)) return err;
  const auto* p = static_cast<const char*>(data);
  std::size_t done = 0;
  while (done < size) {
    faults::BeforeChange();
    const ssize_t n = ::pwrite(fd, p + done, size - done, static_cast<off_t>(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return EIO;
    done += static_cast<std::size_t>(n);
  }
  // Cut only after the new bytes are in: 6 bytes over an old 10 leave 4 stale ones at the end
  // until this call.
  faults::BeforeChange();
  while (::ftruncate(fd, static_cast<off_t>(size)) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

int SyncFile(int fd) {
  if (int err = 0; Injected(err)) return err;
  faults::BeforeChange();
  while (::fsync(fd) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

// An existing target is replaced in one step, so its name shows the old file or the new one, never
// a mixture. Both names must be on the same file system.
int RenameFile(const std::string& from, const std::string& to) {
  if (int err = 0; Injected(err)) return err;
  faults::BeforeChange();
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

int RemoveFile(const std::string& path) {
  if (int err = 0; Injected(err)) return err;
  faults::BeforeChange();
  // A file already gone counts as removed, so the step can be repeated.
  if (::unlink(path.c_str()) == 0 || errno == ENOENT) return 0;
  return errno;
}

int MakeDirectory(const std::string& path) {
  if (int err = 0; Injected(err)) return err;
  faults::BeforeChange();
  // Makes one level only; the parent has to exist. A name that is already there counts as success.
  if (::mkdir(path.c_str(), 0700) == 0 || errno == EEXIST) return 0;
  return errno;
}

int SyncDirectoryUncounted(const std::string& dir) {
  int fd;
  do {
    fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return errno;
  faults::BeforeChange();
  int err = 0;
  while (::fsync(fd) != 0) {
    if (errno == EINTR) continue;
    // Some file systems take no sync of a directory; they have nothing to wait for.
    if (errno != EINVAL && errno != EROFS) err = errno;
    break;
  }
  ::close(fd);
  return err;
}

// Never waits: a lock held elsewhere comes back as EWOULDBLOCK. The lock lives as long as the open
// descriptor, so the caller keeps fd open while it needs the claim. On failure fd is -1.
int LockFile(const std::string& path, bool create, int& fd) {
  // Only the maker needs to write: a record on a read-only disk can still be claimed.
  if (const int err = OpenFile(path, (create ? O_RDWR | O_CREAT : O_RDONLY) | O_NOFOLLOW, 0600, fd))
    return err;
  // A second injection point after the one in OpenFile, so the open can succeed and the locking
  // still fail.
  if (int err = 0; Injected(err)) {
    ::close(fd);
    fd = -1;
    return err;
  }
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    const int err = errno;
    ::close(fd);
    fd = -1;
    return err;
  }
  return 0;
}

// The lock belongs to the inode, not the name. If the file was removed or replaced between open
// and lock, the holder has locked something nobody else will find under that path. A link put in
// its place differs too, since lstat does not follow it.
bool StillNames(int fd, const std::string& path) {
  struct stat held {}, named {};
  if (::fstat(fd, &held) != 0 || ::lstat(path.c_str(), &named) != 0) return false;
  return held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

// Reads once, so n may be less than size; n of 0 with result 0 is the end of the file.
int ReadSome(int fd, char* buffer, std::size_t size, std::size_t& n) {
  n = 0;
  for (;;) {
    const ssize_t got = ::read(fd, buffer, size);
    if (got >= 0) {
      n = static_cast<std::size_t>(got);
      return 0;
    }
    if (errno != EINTR) return errno;
  }
}

int ListDirectory(const std::string& dir, std::vector<std::string>& names) {
  names.clear();
  if (int err = 0; Injected(err)) return err;
  DIR* d = ::opendir(dir.c_str());
  if (!d) return errno;
  // readdir reports an error only through errno, so it must be 0 beforehand. After an error, names
  // holds what was read until then.
  errno = 0;
  while (const dirent* entry = ::readdir(d)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  const int err = errno;
  ::closedir(d);
  return err;
}

int LookAt(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? 0 : errno;
}

bool ProcessAlive(long pid) {
  // kill gives 0 and negative numbers another meaning, such as a whole process group.
  if (pid <= 0) return false;
  // Signal 0 only checks and sends nothing. EPERM means that the process exists but belongs to
  // someone else.
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

long ProcessId() { return static_cast<long>(::getpid()); }

}  // namespace platform::steps
