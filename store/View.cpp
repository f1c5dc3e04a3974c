#include "store/View.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace store {

namespace {

constexpr std::size_t kBlock = 128 * 1024;

std::int64_t Ns(const timespec& t) {
  return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// A stream has no name to look beside; only a footer can show there.
TBrokenOffDeletion FooterMarker(const std::uint8_t* last, std::int64_t size) {
  return EndsInDeletionFooter(last, size) ? TBrokenOffDeletion::Footer : TBrokenOffDeletion::None;
}

// Reads up to n bytes; a short count only at the end.
ssize_t ReadFull(int fd, std::uint8_t* p, std::size_t n, std::int64_t at, bool stream) {
  std::size_t done = 0;
  while (done < n) {
    const ssize_t got = stream ? ::read(fd, p + done, n - done)
                               : ::pread(fd, p + done, n - done, static_cast<off_t>(at) +
                                                                     static_cast<off_t>(done));
    if (got < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return static_cast<ssize_t>(done);
}

}  // namespace

TView::~TView() { Close(); }

void TView::Close() {
  if (fd_ >= 0 && owned_) ::close(fd_);
  fd_ = -1;
  owned_ = false;
  path_.clear();
  buf_.reset();
}

int TView::Open(const std::string& path) {
  Close();
  if (path.empty()) return ENOENT;
  // Non-blocking, so that a named pipe given by mistake cannot hang the open.
  int fd;
  do {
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
  fd_ = fd;
  owned_ = true;
  stream_ = false;
  base_ = 0;
  path_ = path;
  return Begin();
}

int TView::Adopt(int fd) {
  Close();
  struct stat st {};
  if (::fstat(fd, &st) != 0) return errno;
  if (S_ISDIR(st.st_mode)) return EISDIR;
  fd_ = fd;
  owned_ = false;
  stream_ = !S_ISREG(st.st_mode);
  base_ = 0;
  if (!stream_) {
    const off_t at = ::lseek(fd, 0, SEEK_CUR);
    base_ = at > 0 ? at : 0;
  }
  return Begin();
}

int TView::Stamp(TFileStamp& s) const {
  struct stat st {};
  if (::fstat(fd_, &st) != 0) return errno;
  s.Size = std::max<std::int64_t>(0, st.st_size - base_);
  s.ModifiedNs = Ns(st.st_mtim);
  s.ChangedNs = Ns(st.st_ctim);
  s.DeletionMarker = TBrokenOffDeletion::None;
  if (!path_.empty()) {
    // Through the descriptor the view holds: the file is not opened again.
    s.DeletionMarker = FindBrokenOffDeletion(path_, fd_);
    return 0;
  }
  std::uint8_t last[DeletionFooterSize];
  if (s.Size >= static_cast<std::int64_t>(sizeof last) &&
      ReadFull(fd_, last, sizeof last, base_ + s.Size - static_cast<std::int64_t>(sizeof last),
               false) == static_cast<ssize_t>(sizeof last))
    s.DeletionMarker = FooterMarker(last, s.Size);
  return 0;
}

int TView::Begin() {
  if (!buf_) buf_.reset(new std::uint8_t[kBlock]);
  pos_ = 0;
  carry_ = given_ = 0;
  ended_ = shrunk_ = false;
  streamed_ = 0;
  start_ = {};
  if (!stream_) {
    if (const int err = Stamp(start_)) return err;
    marker_ = start_.DeletionMarker;
  } else {
    marker_ = TBrokenOffDeletion::None;
  }
  const ssize_t got = ReadFull(fd_, head_, sizeof head_, base_, stream_);
  if (got < 0) return errno;
  headLength_ = static_cast<std::size_t>(got);
  if (!stream_) headLength_ = std::min<std::size_t>(headLength_, static_cast<std::size_t>(start_.Size));
  pos_ = static_cast<std::int64_t>(headLength_);
  if (stream_) {
    streamed_ = pos_;
    std::memcpy(last_ + sizeof last_ - headLength_, head_, headLength_);
  }
  return 0;
}

int TView::Restart() { return stream_ ? ESPIPE : Begin(); }

bool TView::HasSignature() const {
  return headLength_ == sizeof head_ && std::equal(head_, head_ + sizeof head_, std::begin(Signature));
}

std::int64_t TView::RecordCount() const {
  return RecordCountOfSize(Size());
}

int TView::Next(const std::uint8_t*& records, std::size_t& count) {
  count = 0;
  records = buf_.get();
  if (ended_ || fd_ < 0) return 0;
  // The bytes of a record begun in the last run move to the front.
  std::memmove(buf_.get(), buf_.get() + given_, carry_);
  given_ = 0;
  for (;;) {
    std::size_t want = kBlock - carry_;
    if (!stream_) want = static_cast<std::size_t>(std::min<std::int64_t>(
                      static_cast<std::int64_t>(want), start_.Size - pos_));
    ssize_t got = 0;
    if (want != 0) {
      got = ReadFull(fd_, buf_.get() + carry_, want, base_ + pos_, stream_);
      if (got < 0) return errno;
    }
    if (got == 0) {
      if (!stream_ && pos_ < start_.Size) shrunk_ = true;
      ended_ = true;
      if (stream_) marker_ = FooterMarker(last_, streamed_);
      return 0;
    }
    pos_ += got;
    if (stream_) {
      // Keep the last bytes seen for the marker test at the end.
      const auto n = static_cast<std::size_t>(got);
      const std::uint8_t* end = buf_.get() + carry_ + n;
      const std::size_t keep = std::min(n, sizeof last_);
      std::memmove(last_, last_ + keep, sizeof last_ - keep);
      std::memcpy(last_ + sizeof last_ - keep, end - keep, keep);
      streamed_ = pos_;
    }
    const std::size_t have = carry_ + static_cast<std::size_t>(got);
    count = have / RecordSize;
    given_ = count * RecordSize;
    carry_ = have - given_;
    if (count != 0) return 0;
    // Less than a record so far: read on.
    std::memmove(buf_.get(), buf_.get() + given_, carry_);
    given_ = 0;
  }
}

bool TView::Unchanged() {
  if (stream_) return true;
  if (shrunk_) return false;
  TFileStamp now;
  if (Stamp(now) != 0) return false;
  return now == start_;
}

}  // namespace store
