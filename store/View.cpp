/*
 * Reads a record file front to back in runs of whole records, from a path or an adopted descriptor
 * that may be a stream. Open and Adopt both end in Begin, which stamps a seekable file and reads
 * its head; Next then hands out runs up to the stamped size, or to a stream's end. Unchanged
 * compares a fresh stamp with the first, so it belongs after the reading. A stream's marker_ is
 * known only once Next has reached the end.
 */
#include "store/View.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace store {

namespace {

constexpr std::size_t kBlock = 128 * 1024;

// A stream has no name to look beside; only a footer can show there.
TBrokenOffDeletion FooterMarker(const std::uint8_t* last, std::int64_t size) {
  return EndsInDeletionFooter(last, size) ? TBrokenOffDeletion::Footer : TBrokenOffDeletion::None;
}

}  // namespace

TView::~TView() { Close(); }

void TView::Close() {
  file_.Close();
  path_.clear();
  buf_.reset();
}

int TView::Open(const std::string& path) {
  Close();
  if (const int err = file_.Open(path)) return err;
  stream_ = false;
  base_ = 0;
  path_ = path;
  return Begin();
}

int TView::Adopt(int fd) {
  Close();
  if (const int err = file_.Adopt(fd, stream_, base_)) return err;
  return Begin();
}

int TView::Stamp(TFileStamp& s) const {
  platform::TFileFacts facts;
  if (const int err = file_.Facts(facts)) return err;
  // Sizes count from base_, where the data begins; a file now shorter than that gives 0, not a
  // negative size.
  s.Size = std::max<std::int64_t>(0, facts.Size - base_);
  s.ModifiedNs = facts.ModifiedNs;
  s.ChangedNs = facts.ChangedNs;
  s.DeletionMarker = TBrokenOffDeletion::None;
  if (!path_.empty()) {
    // Through the descriptor the view holds: the file is not opened again.
    s.DeletionMarker = FindBrokenOffDeletion(path_, file_.Descriptor());
    return 0;
  }
  // Without a path only the footer can be looked for; a failed or short read leaves the marker at
  // None and is not an error.
  std::uint8_t last[DeletionFooterSize];
  std::size_t got = 0;
  if (s.Size >= static_cast<std::int64_t>(sizeof last) &&
      file_.Read(last, sizeof last, base_ + s.Size - static_cast<std::int64_t>(sizeof last),
                 got) == 0 &&
      got == sizeof last)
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
  std::size_t got = 0;
  if (const int err = file_.Read(head_, sizeof head_, base_, got)) return err;
  headLength_ = got;
  // The file may have grown since the stamp: stamped at 4 bytes and read at 6, the head stays 4
  // long and HasSignature says no.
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

// The run lies in buf_ and is overwritten by the next call. A return of 0 with count 0 means the
// end.
int TView::Next(const std::uint8_t*& records, std::size_t& count) {
  count = 0;
  records = buf_.get();
  if (ended_ || !file_.IsOpen()) return 0;
  // The bytes of a record begun in the last run move to the front.
  std::memmove(buf_.get(), buf_.get() + given_, carry_);
  given_ = 0;
  for (;;) {
    std::size_t want = kBlock - carry_;
    if (!stream_) want = static_cast<std::size_t>(std::min<std::int64_t>(
                      static_cast<std::int64_t>(want), start_.Size - pos_));
    std::size_t got = 0;
    if (want != 0) {
      if (const int err = file_.Read(buf_.get() + carry_, want, base_ + pos_, got)) return err;
    }
    if (got == 0) {
      // Bytes the stamp promised are gone; Unchanged reports this through shrunk_.
      if (!stream_ && pos_ < start_.Size) shrunk_ = true;
      ended_ = true;
      if (stream_) marker_ = FooterMarker(last_, streamed_);
      return 0;
    }
    pos_ += static_cast<std::int64_t>(got);
    if (stream_) {
      // Keep the last bytes seen for the marker test at the end.
      const std::size_t n = got;
      const std::uint8_t* end = buf_.get() + carry_ + n;
      const std::size_t keep = std::min(n, sizeof last_);
      // Shifts the window left by keep and fills its end: 3 new bytes push out the 3 oldest.
      std::memmove(last_, last_ + keep, sizeof last_ - keep);
      std::memcpy(last_ + sizeof last_ - keep, end - keep, keep);
      streamed_ = pos_;
    }
    // With 5 bytes carried and 14 read, 19 make 2 records: 16 bytes are given and 3 carried over.
    const std::size_t have = carry_ + got;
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
