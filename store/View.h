// A read-only view of a database file, for programs that only look at it.
//
// The file is opened read-only and without any lock, so the view neither
// waits for the record browser's hold nor keeps the browser out. The records
// end where the file ended when the reading began; whether another program
// changed the file meanwhile is told afterwards by Unchanged, and Restart
// reads it again from its first record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/ReadOnly.h"
#include "store/Footer.h"
#include "store/Journal.h"
#include "store/Record.h"

namespace store {

// What is compared before and after a reading.
struct TFileStamp {
  std::int64_t Size = -1;
  std::int64_t ModifiedNs = 0;
  std::int64_t ChangedNs = 0;
  TBrokenOffDeletion DeletionMarker = TBrokenOffDeletion::None;
  bool operator==(const TFileStamp&) const = default;
};

class TView {
 public:
  TView() = default;
  ~TView();
  TView(const TView&) = delete;
  TView& operator=(const TView&) = delete;

  // 0, or the errno value of the failure; EISDIR for a directory, ENODEV
  // for anything else that is no regular file.
  int Open(const std::string& path);
  // Reads a descriptor that is already open (standard input) from where it
  // stands; it is not closed. A pipe is read as a stream: its size, its torn
  // tail and a deletion's marker are known only at its end.
  int Adopt(int fd);
  void Close();

  bool IsStream() const { return stream_; }
  // The name it was opened by; empty for an adopted descriptor or none.
  const std::string& Path() const { return path_; }
  // Bytes from the start of the file; for a stream what has been read so far.
  std::int64_t Size() const { return stream_ ? streamed_ : start_.Size; }
  // The first up to six bytes.
  const std::uint8_t* Head() const { return head_; }
  std::size_t HeadLength() const { return headLength_; }
  bool HasSignature() const;
  // Whole records by the size at the start; 0 for a stream until its end.
  std::int64_t RecordCount() const;
  // A deletion is running or was broken off: its journal lies beside the
  // file, or (from an earlier version) its footer ends the file. What the
  // file holds is not its records until the window program settles it.
  bool BrokenOffDeletion() const { return marker_ != TBrokenOffDeletion::None; }
  TBrokenOffDeletion BrokenOffDeletionKind() const { return marker_; }

  // The next run of whole records, count of them back to back; count 0 at
  // the end. 0 or the errno value of a failed read.
  int Next(const std::uint8_t*& records, std::size_t& count);
  // Bytes behind the last whole record; known at the end.
  std::size_t TailBytes() const { return ended_ ? carry_ : 0; }
  // After the end: the file is as it was when the reading began.
  bool Unchanged();
  // Back to the first record with a fresh stamp; 0 or the errno value.
  // Not for a stream.
  int Restart();

 private:
  int Begin();
  int Stamp(TFileStamp& s) const;

  platform::TReadOnlyFile file_;
  bool stream_ = false;
  std::int64_t base_ = 0;  // where the file starts in the descriptor
  TFileStamp start_;
  std::uint8_t head_[SignatureSize] = {};
  std::size_t headLength_ = 0;
  TBrokenOffDeletion marker_ = TBrokenOffDeletion::None;
  std::string path_;  // empty for an adopted descriptor
  std::unique_ptr<std::uint8_t[]> buf_;  // not cleared: filled by reads only
  std::int64_t pos_ = 0;        // next byte to read, from the file's start
  std::size_t carry_ = 0;       // bytes of a record begun in the last run
  std::size_t given_ = 0;       // bytes handed out by the last run
  bool ended_ = false;
  bool shrunk_ = false;         // the file ended before its size at the start
  std::int64_t streamed_ = 0;
  std::uint8_t last_[DeletionFooterSize] = {};  // a stream's last bytes
};

}  // namespace store
