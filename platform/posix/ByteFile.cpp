#include "platform/ByteFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/ByteFileSteps.h"
#include "platform/InOut.h"

namespace platform {

namespace {

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// The last part of path when it lies right in folder; empty otherwise.
std::string NameIn(const std::string& path, const std::string& folder) {
  if (FolderOf(path) != folder) return {};
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file mode creation mask, read once: the program never changes it, and
// setting it to read it would race with files made by other threads.
mode_t ProcessMask() {
  static const mode_t mask = [] {
    mode_t m = 0777;  // unknown: every bit counts as narrowed
    if (FILE* f = std::fopen("/proc/self/status", "re")) {
      char line[128];
      unsigned v = 0;
      while (std::fgets(line, sizeof line, f))
        if (std::sscanf(line, "Umask: %o", &v) == 1) {
          m = static_cast<mode_t>(v) & 0777;
          break;
        }
      std::fclose(f);
    }
    return m;
  }();
  return mask;
}

// EINVAL from open means the name itself is unusable. EBUSY is what the
// CIFS client makes of the server's sharing violation (a Windows program
// holds the file without sharing writes): held, as a lock would say.
int OpenCode(int err) {
  if (err == EBUSY) return ioSharingViolation;
  return err == EINVAL ? ioInvalidFilename : CodeFromErrno(err);
}

// Opened without waiting: an open of a FIFO or a serial line can otherwise
// block until the other end turns up. Steps on the handle then wait as usual.
// A regular file is opened only when regularOnly says so; refused is set
// when the name holds something else.
int OpenFile(const std::string& path, int flags, bool regularOnly, bool& refused) {
  refused = false;
  int fd;
  do {
    fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return fd;
  struct stat st {};
  if (regularOnly && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
    ::close(fd);
    refused = true;
    return -1;
  }
  const int fl = ::fcntl(fd, F_GETFL);
  if (fl != -1) ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
  return fd;
}

// A write lock over the whole file stands for "share for reading only". An
// open-file-description lock conflicts with every other open of the file,
// in this process as well as in others, and goes away with the descriptor.
// refused tells that the file system takes no locks at all (NFS without a
// lock daemon, some FUSE mounts): the file is served all the same, without
// the sharing guard, and the caller must say so.
int LockWhole(int fd, bool& refused) {
  refused = false;
  struct flock lk {};
  lk.l_type = F_WRLCK;
  lk.l_whence = SEEK_SET;
  lk.l_start = 0;
  lk.l_len = 0;
  while (::fcntl(fd, F_OFD_SETLK, &lk) != 0) {
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EACCES) return ioSharingViolation;
    if (errno == ENOLCK || errno == ENOTSUP || errno == ENOSYS || errno == EINVAL) {
      refused = true;
      return ioOK;
    }
    return CodeFromErrno(errno);
  }
  return ioOK;
}

}  // namespace

namespace bytefile {

// Where the system tells it (Linux), the file's own path, not the name's:
// a link changed after the open leads elsewhere, the file held does not move.
std::string HeldPath(int fd) {
  char link[32], buf[PATH_MAX];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t n = ::readlink(link, buf, sizeof buf);
  if (n <= 0 || n >= static_cast<ssize_t>(sizeof buf) || buf[0] != '/') return {};
  std::string path(buf, static_cast<std::size_t>(n));
  // A file without a name any more has no folder to write beside it.
  constexpr std::string_view kGone = " (deleted)";
  if (path.size() > kGone.size() && path.compare(path.size() - kGone.size(), kGone.size(), kGone) == 0)
    return {};
  return path;
}

// The file's size as the file system has it now. Taken after the lock: a
// size read before it may be older than the last writer's record. On a
// network file system fstat may answer from the client's attribute cache;
// AT_STATX_FORCE_SYNC asks the server.
int FreshSize(int fd, std::int64_t& size) {
#ifdef AT_STATX_FORCE_SYNC
  struct statx sx {};
  int rc;
  do {
    rc = ::statx(fd, "", AT_EMPTY_PATH | AT_STATX_FORCE_SYNC, STATX_SIZE, &sx);
  } while (rc != 0 && errno == EINTR);
  if (rc == 0 && (sx.stx_mask & STATX_SIZE)) {
    size = static_cast<std::int64_t>(sx.stx_size);
    return ioOK;
  }
  // Older kernels and some sandboxes know no statx; fstat is all there is.
  if (rc != 0 && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP && errno != EPERM)
    return CodeFromErrno(errno);
#endif
  struct stat st {};
  if (::fstat(fd, &st) != 0) return CodeFromErrno(errno);
  size = st.st_size;
  return ioOK;
}

// Reads up to count bytes at offset; done tells how many (fewer at the end).
int ReadAt(int fd, std::uint8_t* buf, std::size_t count, std::int64_t offset, std::size_t& done) {
  done = 0;
  while (done < count) {
    ssize_t n = ::pread(fd, buf + done, count - done, static_cast<off_t>(offset) + done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return CodeFromErrno(errno);
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return ioOK;
}

// Writes count bytes at offset; done tells how many reached the disk.
int WriteAt(int fd, const std::uint8_t* buf, std::size_t count, std::int64_t offset,
            std::size_t& done) {
  done = 0;
  while (done < count) {
    faults::BeforeChange();
    ssize_t n = ::pwrite(fd, buf + done, count - done, static_cast<off_t>(offset) + done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return CodeFromErrno(errno);
    }
    if (n == 0) return ioDiskFull;
    done += static_cast<std::size_t>(n);
  }
  return ioOK;
}

int CutAt(int fd, std::int64_t at) {
  while (::ftruncate(fd, static_cast<off_t>(at)) != 0)
    if (errno != EINTR) return CodeFromErrno(errno);
  return ioOK;
}

int SyncData(int fd) {
  while (::fdatasync(fd) != 0) {
    if (errno == EINTR) continue;
    // Nothing to wait for where the file has no disk behind it.
    if (errno == EINVAL || errno == EROFS) return ioOK;
    return CodeFromErrno(errno);
  }
  return ioOK;
}

int CloseFd(int fd) {
  // Linux releases the descriptor even when close reports an error.
  if (::close(fd) != 0 && errno != EINTR) return CodeFromErrno(errno);
  return ioOK;
}

int OpenHeld(const std::string& path, bool create, bool exclusive, bool noFollow,
             bool regularOnly, int& fd, bool& regular, std::int64_t& size, bool& unguarded) {
  regular = unguarded = false;
  size = 0;
  bool notRegular = false;
  const int flags = O_RDWR | (create ? O_CREAT : 0) | (exclusive ? O_EXCL : 0) |
                    (noFollow || exclusive ? O_NOFOLLOW : 0);
  fd = OpenFile(path, flags, regularOnly, notRegular);
  if (fd < 0) {
    // A symbolic link under a name that must not be followed.
    const bool link = !exclusive && (flags & O_NOFOLLOW) && errno == ELOOP;
    return notRegular || link ? ioAccessDenied : OpenCode(errno);
  }
  // A type check needs no lock; the size is read only once the lock is held.
  struct stat st {};
  int code = ::fstat(fd, &st) == 0 ? ioOK : CodeFromErrno(errno);
  // Devices such as /dev/full are no database anyone shares.
  regular = code == ioOK && S_ISREG(st.st_mode);
  if (regular) code = LockWhole(fd, unguarded);
  if (code == ioOK) code = FreshSize(fd, size);
  return code;
}

}  // namespace bytefile

const int ioFileExists = 1000 + EEXIST;

int IdentityOf(const TByteFile& f, TFileIdentity& id) {
  struct stat st {};
  if (!f.IsOpen()) return ioFileNotOpen;
  if (::fstat(f.Descriptor(), &st) != 0) return CodeFromErrno(errno);
  id.Device = st.st_dev;
  id.Inode = st.st_ino;
  id.Links = st.st_nlink;
  return ioOK;
}

void TByteFile::Erase() {
  if (!Begin()) return;
  unguarded_ = false;
  madeBeside_ = false;
  if (path_.empty()) {
    SetIOError(ioFileNotFound);
    return;
  }
  // Opening for writing refuses read-only files; the lock refuses held ones.
  bool notRegular = false;
  int fd = OpenFile(path_, O_RDWR | (noFollow_ ? O_NOFOLLOW : 0), regularOnly_, notRegular);
  if (fd < 0) {
    SetIOError(notRegular || (noFollow_ && errno == ELOOP) ? ioAccessDenied : OpenCode(errno));
    return;
  }
  bool refused = false;
  int code = LockWhole(fd, refused);
  unguarded_ = code == ioOK && refused;
  if (code == ioOK) faults::BeforeChange();
  if (code == ioOK && ::unlink(path_.c_str()) != 0) code = CodeFromErrno(errno);
  ::close(fd);
  SetIOError(code);
}

bool TByteFile::OpenFolder() {
  if (folderFd_ >= 0) return true;
  const std::string dir = FolderOf(RealName());
  int fd;
  do {
    fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    SetIOError(OpenCode(errno));
    return false;
  }
  folderFd_ = fd;
  return true;
}

void TByteFile::SyncFolder() {
  if (!Begin() || !RequireOpen(false) || !OpenFolder()) return;
  faults::BeforeChange();
  while (::fsync(folderFd_) != 0) {
    if (errno == EINTR) continue;
    // Some file systems take no sync of a directory; they have nothing to wait for.
    if (errno != EINVAL && errno != EROFS) SetIOError(CodeFromErrno(errno));
    return;
  }
}

// The file is new, so it is a regular file of size 0 that nobody has open:
// no type check, no lock, no size to read.
void TByteFile::CreateNewBeside(TByteFile& holder) {
  if (!Begin()) return;
  CloseBeforeOpen();
  if (!holder.RequireOpen(false) || !holder.OpenFolder()) return;
  const std::string name = NameIn(path_, FolderOf(holder.RealName()));
  if (name.empty()) {
    SetIOError(ioInvalidFilename);
    return;
  }
  struct stat model {};
  if (::fstat(holder.fd_, &model) != 0) {
    SetIOError(CodeFromErrno(errno));
    return;
  }
  // Never wider than the holder's bits; the mask may narrow them, and the
  // bits are then set in full.
  const mode_t bits = model.st_mode & 07777;
  int fd;
  do {
    fd = ::openat(holder.folderFd_, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                  bits & 0777);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    SetIOError(OpenCode(errno));
    return;
  }
  if ((bits & (ProcessMask() | 07000)) != 0) ::fchmod(fd, bits);
  TakeOpened(fd, 0);
  madeBeside_ = true;
}

void TByteFile::EraseBeside(TByteFile& holder) {
  if (!madeBeside_ || fd_ >= 0 || holder.folderFd_ < 0) {
    Erase();
    return;
  }
  if (!Begin()) return;
  madeBeside_ = false;
  const std::string name = NameIn(path_, FolderOf(holder.RealName()));
  if (name.empty()) {
    SetIOError(ioInvalidFilename);
    return;
  }
  faults::BeforeChange();
  if (::unlinkat(holder.folderFd_, name.c_str(), 0) != 0) SetIOError(CodeFromErrno(errno));
}

}  // namespace platform
