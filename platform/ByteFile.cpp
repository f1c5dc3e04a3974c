// What the byte file does the same on every system: the buffer, the block
// steps and the position. The system's own reads and writes are in posix/
// and win32/ (ByteFileSteps.h).
#include "platform/ByteFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include "platform/ByteFileSteps.h"
#include "platform/Durable.h"
#include "platform/InOut.h"

namespace platform {

namespace {

// Neither system reads or writes more than this in one call.
constexpr std::size_t kMostAtOnce = std::numeric_limits<std::int64_t>::max();

}  // namespace

TByteFile::TByteFile() = default;

TByteFile::~TByteFile() {
  if (fd_ >= 0) {
    Flush();
    ReleaseHandle();
  }
}

void TByteFile::Assign(const std::string& path) { path_ = path; }

// The descriptor just opened (and cut, when created), at position 0.
void TByteFile::TakeOpened(int fd, std::int64_t size) {
  if (buf_.size() < kBufferSize) buf_.resize(kBufferSize);
  fd_ = fd;
  pos_ = 0;
  size_ = size;
  DropBuffer();
}

void TByteFile::Truncate() {
  if (!Begin() || !RequireOpen(false)) return;
  // Buffered bytes at or beyond the cut need not reach the disk at all.
  std::int64_t keep = std::clamp<std::int64_t>(pos_ - bufStart_, 0, static_cast<std::int64_t>(bufLen_));
  bufLen_ = static_cast<std::size_t>(keep);
  dirtyTo_ = std::min(dirtyTo_, bufLen_);
  if (dirtyFrom_ >= dirtyTo_) dirtyFrom_ = dirtyTo_ = 0;
  if (int code = Flush()) {
    SetIOError(code);
    return;
  }
  faults::BeforeChange();
  if (const int code = bytefile::CutAt(fd_, pos_)) {
    SetIOError(code);
    std::int64_t size = 0;
    if (bytefile::FreshSize(fd_, size) == ioOK) size_ = size;
    return;
  }
  size_ = pos_;
}

// Opening an open handle closes it first, as Close would.
void TByteFile::CloseBeforeOpen() {
  if (fd_ >= 0) {
    int code = Flush();
    ReleaseHandle();
    SetIOError(code);
  }
  unguarded_ = false;
  madeBeside_ = false;
}

std::string TByteFile::RealName() {
  if (!realName_.empty()) return realName_;
  std::string real = fd_ >= 0 ? bytefile::HeldPath(fd_) : std::string();
  if (real.empty()) real = RealPathOf(path_);
  if (real.empty()) real = path_;
  // Kept only while a file is held.
  if (fd_ >= 0) realName_ = real;
  return real;
}

bool TByteFile::RequireOpen(bool forWrite) {
  if (fd_ >= 0) return true;
  SetIOError(forWrite ? ioAccessDenied : ioFileNotOpen);
  return false;
}

int TByteFile::Flush() {
  if (dirtyFrom_ == dirtyTo_) return ioOK;
  std::size_t written = 0;
  const int code = bytefile::WriteAt(fd_, buf_.data() + dirtyFrom_, dirtyTo_ - dirtyFrom_,
                           bufStart_ + static_cast<std::int64_t>(dirtyFrom_), written);
  if (code == ioOK) {
    dirtyFrom_ = dirtyTo_ = 0;
    return ioOK;
  }
  // The unwritten bytes are lost; the size is what reached the disk.
  DropBuffer();
  std::int64_t size = 0;
  if (bytefile::FreshSize(fd_, size) == ioOK) size_ = size;
  return code;
}

void TByteFile::DropBuffer() {
  bufStart_ = pos_;
  bufLen_ = 0;
  dirtyFrom_ = dirtyTo_ = 0;
}

int TByteFile::Fill() {
  if (int code = Flush()) return code;
  DropBuffer();
  std::size_t want = static_cast<std::size_t>(
      std::min<std::int64_t>(static_cast<std::int64_t>(kBufferSize), size_ - pos_));
  std::size_t got = 0;
  const int code = bytefile::ReadAt(fd_, buf_.data(), want, pos_, got);
  bufLen_ = got;
  if (code != ioOK) return code;
  return got == 0 ? ioReadBeyondEof : ioOK;
}

void TByteFile::Reset() {
  if (Begin()) OpenLocked(false);
}

void TByteFile::Rewrite() {
  if (Begin()) OpenLocked(true);
}

void TByteFile::CreateNew() {
  if (Begin()) OpenLocked(true, true);
}

void TByteFile::ReadOutsideBuffer(std::uint8_t& b) {
  if (!RequireOpen(false)) return;
  if (pos_ >= size_) {
    SetIOError(ioReadBeyondEof);
    return;
  }
  if (int code = Fill()) {
    SetIOError(code);
    return;
  }
  b = buf_[0];
  ++pos_;
}

// A write that does not continue the buffer starts a new one at the position.
void TByteFile::WriteOutsideBuffer(std::uint8_t b) {
  if (!RequireOpen(true)) return;
  if (int code = Flush()) {
    SetIOError(code);
    return;
  }
  DropBuffer();
  buf_[0] = b;
  bufLen_ = 1;
  dirtyFrom_ = 0;
  dirtyTo_ = 1;
  if (++pos_ > size_) size_ = pos_;
}

void TByteFile::BlockRead(std::uint8_t* buf, std::size_t count, std::size_t& done) {
  done = 0;
  if (!Begin() || !RequireOpen(false)) return;
  if (count == 0 || pos_ >= size_) return;
  const auto want = static_cast<std::size_t>(
      std::min<std::int64_t>(static_cast<std::int64_t>(std::min<std::size_t>(count, kMostAtOnce)),
                             size_ - pos_));
  while (done < want) {
    const std::size_t left = want - done;
    const auto off = static_cast<std::uint64_t>(pos_ - bufStart_);
    // A large block skips the buffer: after the flush the disk holds the
    // same bytes, and one read beats a copy and a read.
    if (off < bufLen_ && left < kBufferSize) {
      const std::size_t n = std::min<std::size_t>(left, bufLen_ - static_cast<std::size_t>(off));
      std::memcpy(buf + done, buf_.data() + off, n);
      done += n;
      pos_ += static_cast<std::int64_t>(n);
      continue;
    }
    int code;
    if (left >= kBufferSize) {
      // Past the buffer the disk is exact once the dirty bytes are out.
      code = Flush();
      if (code == ioOK) {
        std::size_t got = 0;
        code = bytefile::ReadAt(fd_, buf + done, left, pos_, got);
        done += got;
        pos_ += static_cast<std::int64_t>(got);
        if (code == ioOK) return;  // all of it, or the disk ended sooner
      }
    } else {
      code = Fill();
      if (code == ioOK) continue;
      if (code == ioReadBeyondEof) return;  // the disk ended sooner
    }
    SetIOError(code);
    return;
  }
}

// A block that does not fit the buffer's window writes the dirty bytes out
// first, so that nothing of it is lost by a failure it did not cause; a
// block of a buffer's size or more then goes to the disk at once.
void TByteFile::BlockWrite(const std::uint8_t* buf, std::size_t count, std::size_t& done) {
  done = 0;
  if (!Begin() || !RequireOpen(true)) return;
  if (count == 0) return;
  auto off = static_cast<std::uint64_t>(pos_ - bufStart_);
  if (off > bufLen_ || count > kBufferSize - off) {
    if (int code = Flush()) {
      SetIOError(code);
      return;
    }
    DropBuffer();
    if (count >= kBufferSize) {
      const int code = bytefile::WriteAt(fd_, buf, count, pos_, done);
      pos_ += static_cast<std::int64_t>(done);
      if (pos_ > size_) size_ = pos_;
      DropBuffer();
      SetIOError(code);
      return;
    }
    off = 0;
  }
  const auto at = static_cast<std::size_t>(off);
  std::memcpy(buf_.data() + at, buf, count);
  if (at + count > bufLen_) bufLen_ = at + count;
  if (dirtyFrom_ == dirtyTo_) {
    dirtyFrom_ = at;
    dirtyTo_ = at + count;
  } else {
    dirtyFrom_ = std::min(dirtyFrom_, at);
    dirtyTo_ = std::max(dirtyTo_, at + count);
  }
  pos_ += static_cast<std::int64_t>(count);
  if (pos_ > size_) size_ = pos_;
  done = count;
}

void TByteFile::Seek(std::int64_t pos) {
  if (!Begin() || !RequireOpen(false)) return;
  if (pos < 0) {
    SetIOError(ioNegativeSeek);
    return;
  }
  // The position moves even when the flush fails, so that a caller can
  // still seek back and cut off what it wrote.
  int code = Flush();
  pos_ = pos;
  SetIOError(code);
}

std::int64_t TByteFile::FileSize() {
  if (!Begin() || !RequireOpen(false)) return -1;
  return size_;
}

std::int64_t TByteFile::FilePos() {
  if (!Begin() || !RequireOpen(false)) return -1;
  return pos_;
}

void TByteFile::ReleaseHandle() {
  if (fd_ >= 0) bytefile::CloseFd(fd_);
  // Only where the system keeps a handle of a folder (OpenFolder).
  if (folderFd_ >= 0) bytefile::CloseFd(folderFd_);
  fd_ = folderFd_ = -1;
  realName_.clear();
  pos_ = size_ = 0;
  needsSettling_ = false;
  DropBuffer();
}

bool TByteFile::OpenLocked(bool create, bool exclusive) {
  CloseBeforeOpen();
  if (path_.empty()) {
    SetIOError(ioFileNotFound);
    return false;
  }
  int fd = -1;
  bool regular = false, unguarded = false;
  std::int64_t size = 0;
  int code = bytefile::OpenHeld(path_, create, exclusive, noFollow_, regularOnly_, fd, regular,
                                size, unguarded);
  if (fd < 0) {
    SetIOError(code);
    return false;
  }
  // Truncated only under the hold, so that a file held elsewhere keeps its bytes.
  if (code == ioOK && create && regular && size != 0) {
    faults::BeforeChange();
    code = bytefile::CutAt(fd, 0);
    size = 0;
  }
  if (code != ioOK) {
    bytefile::CloseFd(fd);
    SetIOError(code);
    return false;
  }
  TakeOpened(fd, create ? 0 : size);
  unguarded_ = unguarded;
  return true;
}

void TByteFile::Sync() {
  if (!Begin() || !RequireOpen(false)) return;
  if (int code = Flush()) {
    SetIOError(code);
    return;
  }
  faults::BeforeChange();
  if (const int code = bytefile::SyncData(fd_)) SetIOError(code);
}

void TByteFile::Close() {
  if (!Begin()) {
    ReleaseHandle();  // buffered bytes are discarded
    return;
  }
  if (!RequireOpen(false)) return;
  int code = Flush();
  int fd = fd_;
  fd_ = -1;
  const int closed = bytefile::CloseFd(fd);
  if (code == ioOK) code = closed;
  ReleaseHandle();
  SetIOError(code);
}

int CodeFromErrno(int err) {
  switch (err) {
    case 0: return ioOK;
    case ENOENT: return ioFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG: return ioInvalidFilename;
    case EMFILE:
    case ENFILE: return ioTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR: return ioAccessDenied;
    case ENOSPC:
    case EFBIG:
#ifndef _WIN32
    // The Windows run-time has no errno for a full quota.
    case EDQUOT:
#endif
      return ioDiskFull;
    default: return 1000 + err;  // clear of every code the program names
  }
}

}  // namespace platform
