// Buffered output to a descriptor, with small formatting steps for the
// report's lines.
#pragma once

#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace report {

class TOutput {
 public:
  explicit TOutput(int fd);
  ~TOutput();  // flushes; a failure then is lost, so callers Flush first
  TOutput(const TOutput&) = delete;
  TOutput& operator=(const TOutput&) = delete;

  // Room for at least n more bytes; returns where to write them.
  char* Reserve(std::size_t n) {
    if (cap_ - len_ < n) Drain(n);
    return buf_.data() + len_;
  }
  void Commit(char* end) { len_ = static_cast<std::size_t>(end - buf_.data()); }

  void Put(std::string_view s);
  void Put(char c) { *Reserve(1) = c; ++len_; }
  // Large pieces go to the descriptor without a copy.
  void PutLarge(std::string_view s);
  // False when any write failed; err tells the errno value.
  bool Flush();
  int Error() const { return err_; }

 private:
  void Drain(std::size_t need);
  int fd_;
  std::vector<char> buf_;
  std::size_t len_ = 0;
  std::size_t cap_;
  int err_ = 0;
};

// Output gathered in memory, in the same steps as TOutput.
// Aligned to a cache line: buffers of different threads lie side by side.
class alignas(64) TBuffer {
 public:
  char* Reserve(std::size_t n) {
    if (buf_.size() - len_ < n) buf_.resize(std::max(buf_.size() * 2, len_ + n));
    return buf_.data() + len_;
  }
  void Commit(char* end) { len_ = static_cast<std::size_t>(end - buf_.data()); }
  std::string_view View() const { return {buf_.data(), len_}; }
  void Clear() { len_ = 0; }

 private:
  std::vector<char> buf_;
  std::size_t len_ = 0;
};

// Text forms with a fixed width, written at p; each returns the end.
// TwoDigits: one-digit values get a leading zero, wider ones stay whole.
char* PutTwoDigits(char* p, unsigned v);
// Decimal digits; may write up to 3 bytes past the end it returns.
inline char* PutUnsigned(char* p, std::uint64_t v);
// "hh:mm" of a minute count, at least two digits of hours.
char* PutDuration(char* p, std::int64_t minutes);
// Hours with two decimals and the given decimal mark: 90 minutes -> 1,50.
char* PutHours(char* p, std::int64_t minutes, char mark);

std::string DurationText(std::int64_t minutes);
std::string HoursText(std::int64_t minutes, char mark);

// The text as valid UTF-8: a byte that does not belong is replaced.
std::string ValidUtf8(const std::string& s);
// Characters on screen of a UTF-8 text.
std::size_t DisplayWidth(const std::string& s);

struct TDigitQuads {
  char d[10000][4];
  constexpr TDigitQuads() : d() {
    for (int i = 0; i < 10000; ++i) {
      d[i][0] = static_cast<char>('0' + i / 1000);
      d[i][1] = static_cast<char>('0' + i / 100 % 10);
      d[i][2] = static_cast<char>('0' + i / 10 % 10);
      d[i][3] = static_cast<char>('0' + i % 10);
    }
  }
};
inline constexpr TDigitQuads kQuads;

// Four digits per step, without leading zeros.
inline char* PutUnsigned(char* p, std::uint64_t v) {
  auto small = [](char* q, unsigned x) {
    const int skip = x >= 1000 ? 0 : x >= 100 ? 1 : x >= 10 ? 2 : 3;
    std::memcpy(q, kQuads.d[x] + skip, 4);
    return q + 4 - skip;
  };
  if (v < 10000) return small(p, static_cast<unsigned>(v));
  if (v < 100000000) {
    p = small(p, static_cast<unsigned>(v / 10000));
    std::memcpy(p, kQuads.d[v % 10000], 4);
    return p + 4;
  }
  p = PutUnsigned(p, v / 100000000);
  const auto low = static_cast<unsigned>(v % 100000000);
  std::memcpy(p, kQuads.d[low / 10000], 4);
  std::memcpy(p + 4, kQuads.d[low % 10000], 4);
  return p + 8;
}

}  // namespace report
