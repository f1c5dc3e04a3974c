// Read-only access to a database file for the report: a plain open without
// any lock, so that it neither waits for nor disturbs the window program's
// hold on the file, and block reads of whole records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "store/Store.h"

namespace report {

class TRecordReader {
 public:
  TRecordReader() = default;
  ~TRecordReader();
  TRecordReader(const TRecordReader&) = delete;
  TRecordReader& operator=(const TRecordReader&) = delete;

  // Opens the file and reads its first bytes. False with a German message
  // (without the file name) when the file cannot be read at all.
  bool Open(const std::string& path, std::string& error);
  void Close();

  std::int64_t Size() const { return size_; }
  // The first up to six bytes of the file.
  const std::uint8_t* Head() const { return head_; }
  std::size_t HeadLength() const { return headLength_; }
  bool HasSignature() const;
  // Whole records as the size at the open counts them.
  std::int64_t RecordCount() const;

  // Calls each(const std::uint8_t* bytes, std::int64_t index) for every whole
  // record, in file order. Bytes that make no whole record at the end are
  // counted in TailBytes. False with a message when a read fails.
  template <class Each>
  bool ForEachRecord(Each&& each, std::string& error);
  // The same in runs: each(const std::uint8_t* bytes, std::size_t count,
  // std::int64_t firstIndex) with count whole records back to back.
  template <class Each>
  bool ForEachRun(Each&& each, std::string& error);
  // Bytes behind the last whole record, known after ForEachRecord.
  std::size_t TailBytes() const { return tail_; }
  // The same by the size at the open.
  std::size_t TailBytesBySize() const;

  // Up to count whole records from record first on, read at their place
  // without moving the file's position, so several threads may read at
  // once. The number of whole records read (fewer at the end), or -1 with a
  // message.
  long ReadRecordsAt(std::int64_t first, std::size_t count, std::uint8_t* buf,
                     std::string& error) const;

 private:
  // Refills the buffer; 0 at the end, -1 on failure (message in error).
  long ReadBlock(std::string& error);

  static constexpr std::size_t kBlockRecords = 16384;  // 128 KiB per read
  int fd_ = -1;
  std::int64_t size_ = 0;
  std::uint8_t head_[store::SignatureSize] = {};
  std::size_t headLength_ = 0;
  std::vector<std::uint8_t> buf_;
  std::size_t carry_ = 0;  // bytes of a record begun in the last block
  std::size_t tail_ = 0;
};

// The German text of a failed system call on a file.
std::string FileErrorText(int err);

template <class Each>
bool TRecordReader::ForEachRun(Each&& each, std::string& error) {
  constexpr std::size_t R = store::RecordSize;
  std::int64_t index = 0;
  carry_ = 0;
  tail_ = 0;
  // Short reads can split a record; its bytes wait at the front of the buffer.
  for (;;) {
    long got = ReadBlock(error);
    if (got < 0) return false;
    if (got == 0) break;
    const std::size_t have = carry_ + static_cast<std::size_t>(got);
    const std::size_t whole = have / R;
    if (whole != 0) each(static_cast<const std::uint8_t*>(buf_.data()), whole, index);
    index += static_cast<std::int64_t>(whole);
    const std::uint8_t* p = buf_.data() + whole * R;
    carry_ = have - whole * R;
    for (std::size_t k = 0; k < carry_; ++k) buf_[k] = p[k];
  }
  tail_ = carry_;
  return true;
}

template <class Each>
bool TRecordReader::ForEachRecord(Each&& each, std::string& error) {
  return ForEachRun(
      [&each](const std::uint8_t* p, std::size_t count, std::int64_t first) {
        for (std::size_t k = 0; k < count; ++k) each(p + k * store::RecordSize, first + static_cast<std::int64_t>(k));
      },
      error);
}

}  // namespace report
