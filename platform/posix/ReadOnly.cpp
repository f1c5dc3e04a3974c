/*
 * Reads regular files and streams through one object, and offers helpers for writing, for file
 * identity and for opening streams. A TReadOnlyFile either opens its own descriptor, which Close
 * closes, or adopts one that stays the giver's to close. Regular files are read by offset, streams
 * in the order the bytes come. The int results are 0 or an errno value, Descriptor aside.
 */
#include "platform/ReadOnly.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

namespace {

std::int64_t Ns(const timespec& t) {
  return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

}  // namespace

int TReadOnlyFile::Descriptor() const { return open_ ? static_cast<int>(handle_) : -1; }

// Resets all state, so a second call does nothing. Open and Adopt start with it to let go of the
// former file.
void TReadOnlyFile::Close() {
  if (open_ && owned_) ::close(static_cast<int>(handle_));
  open_ = owned_ = stream_ = false;
  handle_ = -1;
}

int TReadOnlyFile::Open(const std::string& path) {
  Close();
  if (path.empty()) return ENOENT;
  int fd;
  do {
    // O_NONBLOCK keeps a FIFO from blocking the open before its kind is known. The flag is cleared
    // again once the file has proved to be regular.
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return errno;
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    const int err = errno;
    ::close(fd);
    return err;
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return S_ISDIR(st.st_mode) ? EISDIR : ENODEV;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  handle_ = fd;
  open_ = owned_ = true;
  return 0;
}

int TReadOnlyFile::Adopt(int fd, bool& stream, std::int64_t& base) {
  Close();
  struct stat st {};
  if (::fstat(fd, &st) != 0) return errno;
  if (S_ISDIR(st.st_mode)) return EISDIR;
  stream = stream_ = !S_ISREG(st.st_mode);
  base = 0;
  if (!stream) {
    // A regular file may be handed over partly read; its current position becomes the base. If the
    // position can't be told, the base is 0.
    const off_t at = ::lseek(fd, 0, SEEK_CUR);
    base = at > 0 ? at : 0;
  }
  handle_ = fd;
  // owned_ remains false from Close, which is what leaves the descriptor open later.
  open_ = true;
  return 0;
}

int TReadOnlyFile::Facts(TFileFacts& facts) const {
  struct stat st {};
  if (::fstat(static_cast<int>(handle_), &st) != 0) return errno;
  facts.Size = st.st_size;
  facts.ModifiedNs = Ns(st.st_mtim);
  facts.ChangedNs = Ns(st.st_ctim);
  return 0;
}

// A result of 0 with done below count means the end was reached. After an error, done still counts
// the bytes already in buf. For a stream the offset is ignored.
int TReadOnlyFile::Read(std::uint8_t* buf, std::size_t count, std::int64_t offset,
                        std::size_t& done) const {
  done = 0;
  const int fd = static_cast<int>(handle_);
  while (done < count) {
    const ssize_t got = stream_ ? ::read(fd, buf + done, count - done)
                                : ::pread(fd, buf + done, count - done,
                                          static_cast<off_t>(offset + static_cast<std::int64_t>(done)));
    if (got < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return 0;
}

int WriteAll(int fd, const void* buf, std::size_t count) {
  const auto* p = static_cast<const char*>(buf);
  std::size_t done = 0;
  while (done < count) {
    const ssize_t n = ::write(fd, p + done, count - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    // Without this, a write that takes nothing and reports no error would loop for ever.
    if (n == 0) return EIO;
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

// stat follows links, so a link and its target get the same key.
int FileKeyOfPath(const std::string& path, TFileKey& key) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return errno;
  key = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
  return 0;
}

int FileKeyOfDescriptor(int fd, TFileKey& key) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return errno;
  key = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
  return 0;
}

bool IsStreamPath(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode));
}

// Opened without O_NONBLOCK, so a FIFO waits here for its writer. On failure fd is -1.
int OpenStream(const std::string& path, int& fd) {
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return errno == ENXIO ? ENODEV : errno;
  return 0;
}

void CloseDescriptor(int fd) { ::close(fd); }

}  // namespace platform
