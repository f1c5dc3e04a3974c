// Buffered output to a descriptor, and the text forms of the report's fields.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "store/Record.h"

namespace report {

class TOutput {
 public:
  explicit TOutput(int fd);
  TOutput(const TOutput&) = delete;
  TOutput& operator=(const TOutput&) = delete;

  // Room for at least n more bytes; returns where to write them.
  char* Reserve(std::size_t n) {
    if (cap_ - len_ < n) Drain(n);
    return buf_.get() + len_;
  }
  void Commit(char* end) { len_ = static_cast<std::size_t>(end - buf_.get()); }
  void Put(std::string_view s);
  void Put(char c) { *Reserve(1) = c; ++len_; }

  // A point the output can go back to as long as nothing after it has left
  // the buffer.
  struct TMark {
    std::uint64_t flushed;
    std::size_t len;
  };
  TMark Mark() const { return {flushed_, len_}; }
  bool Rewind(const TMark& m);

  // False when any write failed; Error tells the errno value.
  bool Flush();
  bool Failed() const { return err_ != 0; }
  int Error() const { return err_; }

 private:
  void Drain(std::size_t need);
  int fd_;
  // Not cleared beforehand: a page is touched only once output reaches it.
  std::unique_ptr<char[]> buf_;
  std::size_t cap_;
  std::size_t len_ = 0;
  std::uint64_t flushed_ = 0;  // flushes so far
  int err_ = 0;
};

// Each writes at p and returns the end.
inline constexpr std::size_t kMaxUnsignedDigits = 20;  // of 2^64 - 1
char* PutUnsigned(char* p, std::uint64_t v);
// One-digit values get a leading zero, wider ones stay whole (7 -> 07, 216 -> 216).
char* PutTwoDigits(char* p, unsigned v);
// "hh:mm" of a minute count, at least two digits of hours.
char* PutDuration(char* p, std::int64_t minutes);
// Hours with two decimals, rounded half up, and the given decimal mark.
char* PutHours(char* p, std::int64_t minutes, char mark);
// "hh:mm" of two clock bytes as they stand.
char* PutClock(char* p, std::uint8_t hour, std::uint8_t minute);
// TT.MM.JJJJ of the bytes as they stand (31.02. too); nothing is written and
// the result is null when the year byte is over 99 and names no year.
char* PutDate(char* p, const store::TTimeRecord& r, int pivot);

std::string DurationText(std::int64_t minutes);

// The text as valid UTF-8: a byte that does not belong is replaced.
std::string ValidUtf8(const std::string& s);
// C0 and C1 controls, DEL, the line and paragraph separators and the marks
// and overrides that turn the direction of text.
bool Unprintable(unsigned codePoint);
// The code point of the valid UTF-8 sequence at p, and its length in bytes.
unsigned CodePoint(const unsigned char* p, std::size_t& len);
// A file name as a table or a message shows it: valid UTF-8 (a byte that
// does not belong is U+FFFD), unprintable characters written as \n, \t,
// \xHH or \uHHHH, so that a line stays one line and reads left to right.
std::string ShownName(const std::string& s);
// Characters on screen of a UTF-8 text.
std::size_t DisplayWidth(std::string_view s);

}  // namespace report
