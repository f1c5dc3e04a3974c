#include "store/Store.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <limits>
#include <set>
#include <vector>

#include "platform/InOut.h"

namespace store {

using platform::CheckIO;
using platform::IOResult;
using platform::TByteFile;

namespace {

// The last code an unguarded step left must not surface in another handler.
void Consume() { IOResult(); }

// An empty name would reach the system as "" and fail in odd ways; it names
// no file, so it fails the way a missing file does.
[[noreturn]] void FailMissingFile() {
  IOResult();
  throw platform::EInOutError(platform::ioFileNotFound);
}

std::array<std::uint8_t, RecordSize> Bytes(const TTimeRecord& r) {
  return {r.User, r.BeginHour, r.BeginMinute, r.EndHour,
          r.EndMinute, r.Day, r.Month, r.Year};
}

// Cuts a failed append back to the size the file had, so that a partial
// record cannot shift every record written later.
void CutBack(TByteFile& f, std::int64_t oldSize) {
  if (!f.IsOpen()) {
    // The close itself failed and took the handle with it.
    f.Reset();
    if (IOResult() != 0) return;
  }
  f.Seek(oldSize);
  f.Truncate();
  f.Close();
  Consume();
}

// Strict block steps. A block read that finds no byte at all fails as a
// byte read there would.
void ReadBlock(TByteFile& f, std::uint8_t* buf, std::size_t count, std::size_t& done) {
  f.BlockRead(buf, count, done);
  CheckIO();
  if (done == 0 && count > 0) {
    platform::SetIOError(platform::ioReadBeyondEof);
    CheckIO();
  }
}

void WriteBlock(TByteFile& f, const std::uint8_t* buf, std::size_t count) {
  std::size_t done = 0;
  f.BlockWrite(buf, count, done);
  CheckIO();
}

// Moves the tail behind a deleted record down by one record through the
// fixed buffer, piece by piece. Should a step fail, the moved bytes are put
// back, so the file is either as before or without the record.
class TailMove {
 public:
  TailMove(TByteFile& f, std::int64_t at) : f_(f), at_(at), buf_(DeleteBufferSize) {}

  void Run() {
    try {
      Move();
    } catch (const platform::EInOutError&) {
      Restore();
      Consume();
      throw;
    }
  }

 private:
  void Move() {
    f_.Seek(at_);
    CheckIO();
    std::size_t got = 0;
    ReadBlock(f_, deleted_.data(), deleted_.size(), got);
    if (got < deleted_.size()) {
      // The record the caller counted is not all there.
      platform::SetIOError(platform::ioReadBeyondEof);
      CheckIO();
    }
    before_ = deleted_;
    std::int64_t src = at_ + RecordSize;
    for (;;) {
      f_.Seek(src);
      CheckIO();
      // The seek pushed the previous piece's writes out: they are on disk.
      if (pending_) {
        moved_ += static_cast<std::int64_t>(len_);
        // The original bytes just below the new source, taken from the old
        // ones followed by the piece (a piece may be shorter than a record).
        std::array<std::uint8_t, RecordSize> below{};
        for (std::size_t j = 0; j < RecordSize; ++j) {
          const std::size_t k = len_ + j;
          below[j] = k < RecordSize ? before_[k] : buf_[k - RecordSize];
        }
        before_ = below;
        pending_ = false;
      }
      src_ = src;
      ReadBlock(f_, buf_.data(), buf_.size(), len_);
      const bool end = f_.Eof();
      CheckIO();
      f_.Seek(src - RecordSize);
      CheckIO();
      pending_ = true;
      WriteBlock(f_, buf_.data(), len_);
      if (end) break;
      src += static_cast<std::int64_t>(len_);
    }
    f_.Truncate();
    CheckIO();
  }

  // Every write below lands inside the file's present size, so it needs no
  // free space. Failures here are not looked at: the first one is reported.
  void Restore() {
    if (!pending_ && moved_ == 0) return;  // nothing written yet
    std::size_t done = 0;
    if (pending_) {
      // What the unconfirmed piece's destination held: the bytes just below
      // its source, then the start of the source itself.
      f_.Seek(src_ - RecordSize);
      const std::size_t low = std::min<std::size_t>(len_, RecordSize);
      f_.BlockWrite(before_.data(), low, done);
      if (len_ > low) f_.BlockWrite(buf_.data(), len_ - low, done);
    }
    // Move the confirmed bytes back up, highest piece first, so no byte is
    // overwritten before it has been read.
    for (std::int64_t top = moved_; top > 0;) {
      const auto len = static_cast<std::size_t>(
          std::min<std::int64_t>(top, static_cast<std::int64_t>(buf_.size())));
      top -= static_cast<std::int64_t>(len);
      f_.Seek(at_ + top);
      f_.BlockRead(buf_.data(), len, done);
      f_.Seek(at_ + top + RecordSize);
      f_.BlockWrite(buf_.data(), len, done);
    }
    f_.Seek(at_);
    f_.BlockWrite(deleted_.data(), deleted_.size(), done);
    f_.Seek(at_);  // pushes the restored bytes out now
  }

  TByteFile& f_;
  const std::int64_t at_;  // position of the deleted record
  std::array<std::uint8_t, RecordSize> deleted_{};
  std::vector<std::uint8_t> buf_;
  // The original bytes just below the current piece's source.
  std::array<std::uint8_t, RecordSize> before_{};
  std::int64_t src_ = 0;   // source position of the current piece
  std::size_t len_ = 0;    // bytes of the current piece in buf_
  bool pending_ = false;   // the current piece was written, not yet confirmed
  std::int64_t moved_ = 0;  // bytes behind at_ + 8 confirmed moved down
};

// A deletion that moves records first writes, past the file's end, a copy of
// everything behind the deleted record and then a footer that says where the
// copy belongs. Only once both are on the disk are records moved down; the
// final cut removes the copy with the last, now doubled, record. A crash at
// any point therefore leaves either the old file, or the old file with a
// footer by which the next open finishes the deletion or undoes it. The copy
// lives in the file itself, so it needs no writable directory, goes wherever
// the file goes and is guarded by the file's own lock.
//
// Footer, 40 bytes at the next multiple of 64 behind the copy, numbers
// little-endian: magic (8), position of the deleted record (8), the file's
// size before the deletion (8), a hash of the copy (8, 0 while the copy is
// being written) and a hash of the first 32 bytes.
constexpr std::size_t kFooterSize = DeletionFooterSize;
constexpr std::uint8_t kFooterMagic[8] = {0xA7, 'H', 'o', 'r', 'D', 'e', 'l', 0x1A};

// A fast 64-bit hash of a byte sequence fed in pieces whose lengths are
// multiples of 8, the last one excepted (xxHash64's round and final mix).
class Hash64 {
 public:
  void Add(const std::uint8_t* p, std::size_t n) {
    length_ += n;
    // Locals, since the bytes could alias the members as far as the
    // compiler knows.
    std::uint64_t a0 = acc_[0], a1 = acc_[1], a2 = acc_[2], a3 = acc_[3];
    std::size_t k = 0;
    for (; k + 32 <= n; k += 32) {
      a0 = Round(a0, Word(p + k));
      a1 = Round(a1, Word(p + k + 8));
      a2 = Round(a2, Word(p + k + 16));
      a3 = Round(a3, Word(p + k + 24));
    }
    for (; k + 8 <= n; k += 8) a0 = Round(a0, Word(p + k));
    for (; k < n; ++k) a1 = Round(a1, p[k]);
    acc_[0] = a0;
    acc_[1] = a1;
    acc_[2] = a2;
    acc_[3] = a3;
  }
  std::uint64_t Value() const {
    std::uint64_t h = length_;
    for (auto a : acc_) h = Round(h, a);
    h ^= h >> 33;
    h *= kP2;
    h ^= h >> 29;
    h *= kP3;
    h ^= h >> 32;
    return h | 1;  // never 0, which marks a copy still being written
  }

 private:
  static constexpr std::uint64_t kP1 = 0x9E3779B185EBCA87ULL, kP2 = 0xC2B2AE3D27D4EB4FULL,
                                 kP3 = 0x165667B19E3779F9ULL;
  // Little-endian, so that a file settles the same on any machine.
  static std::uint64_t Word(const std::uint8_t* p) {
    std::uint64_t w;
    std::memcpy(&w, p, sizeof w);
    if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
    return w;
  }
  static std::uint64_t Round(std::uint64_t acc, std::uint64_t w) {
    acc += w * kP2;
    acc = (acc << 31) | (acc >> 33);
    return acc * kP1;
  }
  std::uint64_t acc_[4] = {kP1, kP2, kP3, kP1 ^ kP2};
  std::uint64_t length_ = 0;
};

struct Footer {
  std::int64_t at = 0;       // position of the deleted record
  std::int64_t oldSize = 0;  // the file's size before the deletion
  std::uint64_t copyHash = 0;

  std::int64_t TailLength() const { return oldSize - at - RecordSize; }
  std::int64_t CopyAt() const { return oldSize; }
  // On a boundary of 64 bytes, so that the footer never straddles a page
  // (or a disk sector) and a kill cannot leave half of it written.
  std::int64_t FooterAt() const { return (oldSize + TailLength() + 63) / 64 * 64; }

  std::array<std::uint8_t, kFooterSize> Bytes() const {
    std::array<std::uint8_t, kFooterSize> b{};
    std::copy(std::begin(kFooterMagic), std::end(kFooterMagic), b.begin());
    Put(b.data() + 8, static_cast<std::uint64_t>(at));
    Put(b.data() + 16, static_cast<std::uint64_t>(oldSize));
    Put(b.data() + 24, copyHash);
    Hash64 h;
    h.Add(b.data(), 32);
    Put(b.data() + 32, h.Value());
    return b;
  }

  // The footer that ends a file of this size, if these bytes are one.
  static bool Parse(const std::uint8_t* b, std::int64_t fileSize, Footer& out) {
    if (!std::equal(std::begin(kFooterMagic), std::end(kFooterMagic), b)) return false;
    Hash64 h;
    h.Add(b, 32);
    if (Get(b + 32) != h.Value()) return false;
    Footer f;
    const std::uint64_t at = Get(b + 8), oldSize = Get(b + 16);
    if (at > static_cast<std::uint64_t>(fileSize) || oldSize > static_cast<std::uint64_t>(fileSize))
      return false;
    f.at = static_cast<std::int64_t>(at);
    f.oldSize = static_cast<std::int64_t>(oldSize);
    f.copyHash = Get(b + 24);
    if (f.TailLength() <= 0 || f.FooterAt() + static_cast<std::int64_t>(kFooterSize) != fileSize)
      return false;
    out = f;
    return true;
  }

 private:
  static void Put(std::uint8_t* p, std::uint64_t v) {
    for (int j = 0; j < 8; ++j) p[j] = static_cast<std::uint8_t>(v >> (8 * j));
  }
  static std::uint64_t Get(const std::uint8_t* p) {
    std::uint64_t v = 0;
    for (int j = 7; j >= 0; --j) v = (v << 8) | p[j];
    return v;
  }
};

void SeekTo(TByteFile& f, std::int64_t pos) {
  f.Seek(pos);
  CheckIO();
}

void SyncFile(TByteFile& f) {
  f.Sync();
  CheckIO();
}

void CutAt(TByteFile& f, std::int64_t pos) {
  SeekTo(f, pos);
  f.Truncate();
  CheckIO();
}

// Reads len bytes from `from` on in pieces of the buffer and hands each
// piece, with its offset from `from`, to `piece`. Strict.
template <class Piece>
void ForEachPiece(TByteFile& f, std::vector<std::uint8_t>& buf, std::int64_t from,
                  std::int64_t len, Piece piece) {
  for (std::int64_t done = 0; done < len;) {
    const auto want = static_cast<std::size_t>(
        std::min<std::int64_t>(len - done, static_cast<std::int64_t>(buf.size())));
    SeekTo(f, from + done);
    std::size_t got = 0;
    ReadBlock(f, buf.data(), want, got);
    if (got < want) {
      platform::SetIOError(platform::ioReadBeyondEof);
      CheckIO();
    }
    piece(done, got);
    done += static_cast<std::int64_t>(got);
  }
}

// Copies len bytes from `from` to `to` in pieces of the buffer; the ranges
// must not overlap. Strict.
void CopyRange(TByteFile& f, std::vector<std::uint8_t>& buf, std::int64_t from, std::int64_t to,
               std::int64_t len, Hash64* hash = nullptr) {
  ForEachPiece(f, buf, from, len, [&](std::int64_t done, std::size_t got) {
    if (hash) hash->Add(buf.data(), got);
    SeekTo(f, to + done);
    WriteBlock(f, buf.data(), got);
  });
}

std::uint64_t HashRange(TByteFile& f, std::vector<std::uint8_t>& buf, std::int64_t from,
                        std::int64_t len) {
  Hash64 hash;
  ForEachPiece(f, buf, from, len,
               [&](std::int64_t, std::size_t got) { hash.Add(buf.data(), got); });
  return hash.Value();
}

// Brings a file that a crash left in the middle of a deletion back to the
// old contents or the new ones, and puts the position back at 0. A file
// without a footer is left alone. Strict; a failure leaves the footer, and
// with it the next attempt.
void Recover(TByteFile& f) {
  const std::int64_t size = f.FileSize();
  CheckIO();
  if (size < static_cast<std::int64_t>(kFooterSize)) return;
  std::array<std::uint8_t, kFooterSize> tail{};
  SeekTo(f, size - static_cast<std::int64_t>(kFooterSize));
  std::size_t got = 0;
  ReadBlock(f, tail.data(), tail.size(), got);
  Footer footer;
  if (got != tail.size() || !Footer::Parse(tail.data(), size, footer)) {
    SeekTo(f, 0);
    return;
  }
  std::vector<std::uint8_t> buf(DeleteBufferSize);
  const std::int64_t len = footer.TailLength();
  if (footer.copyHash != 0 && HashRange(f, buf, footer.CopyAt(), len) == footer.copyHash) {
    // The copy is whole, so records may have moved: finish the deletion.
    CopyRange(f, buf, footer.CopyAt(), footer.at, len);
    SyncFile(f);
    CutAt(f, footer.at + len);
  } else {
    // The copy was still being written; the records are where they were.
    CutAt(f, footer.oldSize);
  }
  SeekTo(f, 0);
}

// Removes the record at `at` from a file of oldSize bytes, behind which at
// least one byte follows. Should a step fail, the file is put back as it was
// (or, when even that fails, left with its footer for the next open).
class SafeDelete {
 public:
  SafeDelete(TByteFile& f, std::int64_t at, std::int64_t oldSize)
      : f_(f), buf_(DeleteBufferSize) {
    footer_.at = at;
    footer_.oldSize = oldSize;
  }

  // False when the disk has no room for the copy; nothing has changed then.
  bool Run() {
    try {
      WriteCopy();
    } catch (const platform::EInOutError& e) {
      // Moving in place is only safe on the file as it was; with the copy
      // still behind it the next open settles the file instead.
      if (CutBack() && e.ErrorCode == platform::ioDiskFull) return false;
      throw;
    }
    try {
      MoveDown();
    } catch (const platform::EInOutError&) {
      PutBack();
      throw;
    }
    return true;
  }

 private:
  void WriteCopy() {
    SeekTo(f_, footer_.at);
    std::size_t got = 0;
    ReadBlock(f_, deleted_.data(), deleted_.size(), got);
    if (got < deleted_.size()) {
      // The record the caller counted is not all there.
      platform::SetIOError(platform::ioReadBeyondEof);
      CheckIO();
    }
    const std::int64_t len = footer_.TailLength();
    // The footer goes first and makes the file as long as it will be, so
    // that a crash while the copy is written leaves bytes the next open
    // recognises and cuts off.
    WriteFooter();
    written_ = true;
    Hash64 hash;
    CopyRange(f_, buf_, footer_.at + RecordSize, footer_.CopyAt(), len, &hash);
    footer_.copyHash = hash.Value();
    WriteFooter();
    SyncFile(f_);
  }

  void MoveDown() {
    const std::int64_t len = footer_.TailLength();
    CopyRange(f_, buf_, footer_.CopyAt(), footer_.at, len);
    // The moved records must be on the disk before the cut takes the copy.
    SyncFile(f_);
    CutAt(f_, footer_.at + len);
  }

  void WriteFooter() {
    const auto bytes = footer_.Bytes();
    SeekTo(f_, footer_.FooterAt());
    WriteBlock(f_, bytes.data(), bytes.size());
  }

  // Failures from here on are not reported: the first one is. True when
  // the file is back at its old size.
  bool CutBack() {
    bool back = true;
    if (written_) {
      f_.Seek(footer_.oldSize);
      f_.Truncate();
      back = platform::PendingIOResult() == 0;
    }
    Consume();
    return back;
  }

  // Writes the deleted record and the copy back where they were; the copy
  // and its footer stay until that is on the disk.
  void PutBack() {
    Consume();
    f_.Seek(footer_.at);
    std::size_t done = 0;
    f_.BlockWrite(deleted_.data(), deleted_.size(), done);
    const std::int64_t len = footer_.TailLength();
    for (std::int64_t k = 0; k < len && platform::PendingIOResult() == 0;) {
      const auto want = static_cast<std::size_t>(
          std::min<std::int64_t>(len - k, static_cast<std::int64_t>(buf_.size())));
      f_.Seek(footer_.CopyAt() + k);
      f_.BlockRead(buf_.data(), want, done);
      if (done != want) break;
      f_.Seek(footer_.at + RecordSize + k);
      f_.BlockWrite(buf_.data(), want, done);
      k += static_cast<std::int64_t>(want);
    }
    f_.Sync();
    if (platform::PendingIOResult() == 0) {
      f_.Seek(footer_.oldSize);
      f_.Truncate();
    }
    Consume();
  }

  TByteFile& f_;
  Footer footer_;
  std::array<std::uint8_t, RecordSize> deleted_{};
  std::vector<std::uint8_t> buf_;
  bool written_ = false;  // the footer may have reached the file
};

// Paths whose last open found a file system that refuses locks.
std::set<std::string>& UnguardedPaths() {
  static std::set<std::string> paths;
  return paths;
}

void NoteGuard(const TByteFile& f) {
  if (f.Unguarded()) UnguardedPaths().insert(f.Name());
  else UnguardedPaths().erase(f.Name());
}

}  // namespace

bool Unguarded(const std::string& path) { return UnguardedPaths().count(path) != 0; }

int CreateDatabaseFile(const std::string& path) {
  IOResult();
  if (path.empty()) return 2;
  TByteFile f;
  f.Assign(path);
  f.RegularFilesOnly();
  f.Reset();
  if (IOResult() == 0) {
    // The file exists; a deletion a crash broke off is settled all the same.
    try {
      Recover(f);
    } catch (const platform::EInOutError&) {
    }
    f.Close();
    Consume();
    return 1;
  }
  f.Rewrite();
  if (IOResult() != 0) return 2;
  for (auto b : Signature) f.WriteByte(b);
  f.Close();
  if (IOResult() == 0) return 0;
  // A file without its whole signature (a full disk) goes again.
  if (f.IsOpen()) f.Close();
  f.Erase();
  IOResult();
  return 2;
}

bool HasRecords(const std::string& path) {
  std::int64_t size = -1;
  if (!path.empty()) {
    TByteFile f;
    f.Assign(path);
    f.RegularFilesOnly();
    f.Reset();
    size = f.FileSize();
    f.Close();
  }
  Consume();
  return size >= 7;
}

int EraseDatabase(const std::string& path) {
  // The result is the erase's own code, not one some earlier step left.
  IOResult();
  if (path.empty()) return platform::ioFileNotFound;
  TByteFile f;
  f.Assign(path);
  f.RegularFilesOnly();
  f.Erase();
  return IOResult();
}

void AppendRecord(const std::string& path, const TTimeRecord& record) {
  if (path.empty()) FailMissingFile();
  TByteFile f;
  f.Assign(path);
  f.RegularFilesOnly();
  f.Reset();
  CheckIO();
  NoteGuard(f);
  std::int64_t oldSize = -1;
  try {
    Recover(f);
    const std::int64_t size = f.FileSize();
    CheckIO();
    oldSize = size;
    f.Seek(size);
    CheckIO();
    for (auto b : Bytes(record)) {
      f.WriteByte(b);
      CheckIO();
    }
    // Saved means on the disk: a crash after the stop must not take it.
    f.Sync();
    CheckIO();
    f.Close();
    CheckIO();
  } catch (const platform::EInOutError&) {
    if (oldSize >= 0) {
      CutBack(f, oldSize);
    } else {
      f.Close();
      Consume();
    }
    throw;
  }
}

void OpenDatabaseFile(TDatabaseHandle& f, const std::string& path) {
  if (path.empty()) FailMissingFile();
  f.Assign(path);
  f.RegularFilesOnly();
  f.Reset();
  CheckIO();
  NoteGuard(f);
  try {
    Recover(f);
  } catch (const platform::EInOutError&) {
    // Nothing is shown of a file that could not be settled.
    f.Close();
    Consume();
    throw;
  }
}

std::int32_t CountRecords(TDatabaseHandle& f) {
  const std::int64_t size = f.FileSize();
  CheckIO();
  // Files beyond 16 GiB would wrap; the browser counts no further anyway.
  return static_cast<std::int32_t>(std::min<std::int64_t>(
      (size - SignatureSize) / RecordSize, std::numeric_limits<std::int32_t>::max()));
}

void SeekRecord(TDatabaseHandle& f, std::int64_t i) {
  const std::int64_t target = SignatureSize + RecordSize * i;
  const std::int64_t pos = f.FilePos();
  CheckIO();
  if (pos != target) {
    f.Seek(target);
    CheckIO();
  }
}

bool AtEndOfFile(TDatabaseHandle& f) {
  const bool end = f.Eof();
  CheckIO();
  return end;
}

void ReadRecord(TDatabaseHandle& f, TTimeRecord& r,
                const std::function<void(const TTimeRecord&)>& afterUser) {
  f.ReadByte(r.User);
  CheckIO();
  if (afterUser) afterUser(r);
  for (std::uint8_t* field : {&r.BeginHour, &r.BeginMinute, &r.EndHour, &r.EndMinute, &r.Day,
                              &r.Month, &r.Year}) {
    f.ReadByte(*field);
    CheckIO();
  }
}

void DeleteRecord(TDatabaseHandle& f, std::int64_t i, std::int64_t n) {
  if (i + 1 > n) return;
  const std::int64_t at = SignatureSize + RecordSize * i;
  if (i + 1 == n) {
    f.Seek(at);
    CheckIO();
    f.Truncate();
    CheckIO();
    return;
  }
  const std::int64_t size = f.FileSize();
  CheckIO();
  if (size <= at + RecordSize) {
    // No byte behind the record: the tail read finds none.
    SeekTo(f, at + RecordSize);
    platform::SetIOError(platform::ioReadBeyondEof);
    CheckIO();
  }
  // Without room for the copy the records move in place, safe against a
  // failing step but not against a crash.
  if (!SafeDelete(f, at, size).Run()) TailMove(f, at).Run();
}

void CloseDatabaseFile(TDatabaseHandle& f) {
  f.Close();
  CheckIO();
}

bool EndsInDeletionFooter(const std::uint8_t* last, std::int64_t fileSize) {
  Footer footer;
  return fileSize >= static_cast<std::int64_t>(kFooterSize) &&
         Footer::Parse(last, fileSize, footer);
}

std::string CutPath(const std::string& path) {
  // Paths of this system use "/"; the backslash rule wins whenever one is there.
  const char sep = path.find('\\') != std::string::npos ? '\\' : '/';
  const std::size_t first = path.find(sep);
  if (first == std::string::npos) return path;  // a bare name shows itself
  const std::string head = path.substr(0, first + 1);
  // The last character is never looked at, so a trailing separator stays.
  if (path.size() < 2) return head;
  const std::size_t last = path.find_last_of(sep, path.size() - 2);
  if (last == std::string::npos) return head;
  return head + ".." + path.substr(last);
}

}  // namespace store
