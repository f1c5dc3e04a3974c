#include "store/Store.h"

#include <algorithm>
#include <array>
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

}  // namespace

int CreateDatabaseFile(const std::string& path) {
  IOResult();
  if (path.empty()) return 2;
  TByteFile f;
  f.Assign(path);
  f.Reset();
  if (IOResult() == 0) {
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
  f.Erase();
  return IOResult();
}

void AppendRecord(const std::string& path, const TTimeRecord& record) {
  if (path.empty()) FailMissingFile();
  TByteFile f;
  f.Assign(path);
  f.Reset();
  CheckIO();
  std::int64_t oldSize = -1;
  try {
    const std::int64_t size = f.FileSize();
    CheckIO();
    oldSize = size;
    f.Seek(size);
    CheckIO();
    for (auto b : Bytes(record)) {
      f.WriteByte(b);
      CheckIO();
    }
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
  f.Reset();
  CheckIO();
}

std::int32_t CountRecords(TDatabaseHandle& f) {
  const std::int64_t size = f.FileSize();
  CheckIO();
  return static_cast<std::int32_t>((size - SignatureSize) / RecordSize);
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
  TailMove(f, at).Run();
}

void CloseDatabaseFile(TDatabaseHandle& f) {
  f.Close();
  CheckIO();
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
