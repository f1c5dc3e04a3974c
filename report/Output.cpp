/*
 * Buffers the report's output and formats the numbers, times and names in it. The Put functions
 * write at a pointer into space the caller has provided, without checking its size, and return the
 * position after the last byte, so that calls can be chained. Text from outside goes through
 * ValidUtf8 first, because CodePoint relies on well-formed input.
 */
#include "report/Output.h"

#include <cerrno>
#include <charconv>
#include <cstring>

#include "platform/ReadOnly.h"
#include "report/Dates.h"

namespace report {

// A re-read is possible as long as a file's output stays within it.
constexpr std::size_t kOutputBuffer = 256 * 1024;

TOutput::TOutput(int fd) : fd_(fd), buf_(new char[kOutputBuffer]), cap_(kOutputBuffer) {}

void TOutput::Put(std::string_view s) {
  char* p = Reserve(s.size());
  std::memcpy(p, s.data(), s.size());
  len_ += s.size();
}

bool TOutput::Rewind(const TMark& m) {
  // A flush since the mark has already sent bytes out that cannot be taken back; the caller then
  // has to do without the rewind.
  if (m.flushed != flushed_) return false;
  len_ = m.len;
  return true;
}

void TOutput::Drain(std::size_t need) {
  Flush();
  // The buffer is empty after Flush, so it can be replaced without copying. It only grows, and
  // pointers into the old one become invalid.
  if (need > cap_) {
    buf_.reset(new char[need]);
    cap_ = need;
  }
}

bool TOutput::Flush() {
  if (len_ != 0 && err_ == 0) err_ = platform::WriteAll(fd_, buf_.get(), len_);
  // Counted even when the write failed, since the bytes are gone either way and Rewind must
  // refuse. An empty flush leaves marks valid.
  if (len_ != 0) ++flushed_;
  // After a failure the rest is dropped; the caller reports it once.
  len_ = 0;
  return err_ == 0;
}

char* PutUnsigned(char* p, std::uint64_t v) {
  // Callers leave room for the widest value.
  return std::to_chars(p, p + kMaxUnsignedDigits, v).ptr;
}

char* PutTwoDigits(char* p, unsigned v) {
  // Pads only; a value over 99 is written in full, so a byte of 255 takes three characters.
  if (v < 10) *p++ = '0';
  return PutUnsigned(p, v);
}

char* PutDuration(char* p, std::int64_t minutes) {
  if (minutes < 0) {
    *p++ = '-';
    minutes = -minutes;
  }
  const auto hours = static_cast<std::uint64_t>(minutes / 60);
  if (hours < 10) *p++ = '0';
  p = PutUnsigned(p, hours);
  *p++ = ':';
  return PutTwoDigits(p, static_cast<unsigned>(minutes % 60));
}

char* PutHours(char* p, std::int64_t minutes, char mark) {
  if (minutes < 0) {
    *p++ = '-';
    minutes = -minutes;
  }
  // Adding 30, half the divisor, rounds to the nearest hundredth: 100 minutes give 10030 / 60 =
  // 167, written as 1.67 with a point as mark.
  const std::uint64_t hundredths = (static_cast<std::uint64_t>(minutes) * 100 + 30) / 60;
  p = PutUnsigned(p, hundredths / 100);
  *p++ = mark;
  return PutTwoDigits(p, static_cast<unsigned>(hundredths % 100));
}

char* PutClock(char* p, std::uint8_t hour, std::uint8_t minute) {
  p = PutTwoDigits(p, hour);
  *p++ = ':';
  return PutTwoDigits(p, minute);
}

char* PutDate(char* p, const store::TTimeRecord& r, int pivot) {
  const auto y = FullYear(r.Year, pivot);
  // Nothing has been written yet, so the caller can go on at its old p. Day and month are not
  // checked: 31.02. is printed as stored.
  if (!y) return nullptr;
  p = PutTwoDigits(p, r.Day);
  *p++ = '.';
  p = PutTwoDigits(p, r.Month);
  *p++ = '.';
  return PutUnsigned(p, static_cast<unsigned>(*y));
}

std::string DurationText(std::int64_t minutes) {
  char buf[32];
  return std::string(buf, PutDuration(buf, minutes));
}

std::string ValidUtf8(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  const auto* b = reinterpret_cast<const unsigned char*>(s.data());
  const std::size_t n = s.size();
  std::size_t i = 0;
  while (i < n) {
    const unsigned char c = b[i];
    std::size_t len = 0;
    unsigned cp = 0;
    if (c < 0x80) len = 1, cp = c;
    else if (c >= 0xC2 && c <= 0xDF) len = 2, cp = c & 0x1F;
    else if (c >= 0xE0 && c <= 0xEF) len = 3, cp = c & 0x0F;
    else if (c >= 0xF0 && c <= 0xF4) len = 4, cp = c & 0x07;
    // Length 0 marks a byte that cannot start a character. A sequence cut off by the end of the
    // text fails here, before its missing bytes are read.
    bool ok = len != 0 && i + len <= n;
    for (std::size_t k = 1; ok && k < len; ++k) {
      if ((b[i + k] & 0xC0) != 0x80) ok = false;
      else cp = (cp << 6) | (b[i + k] & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF do not belong.
    if (ok && ((len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
               (len == 4 && (cp < 0x10000 || cp > 0x10FFFF))))
      ok = false;
    if (ok) {
      out.append(s, i, len);
      i += len;
    } else {
      out += "\xEF\xBF\xBD";
      ++i;
    }
  }
  return out;
}

bool Unprintable(unsigned cp) {
  return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || cp == 0x061C || cp == 0x200E || cp == 0x200F ||
         (cp >= 0x2028 && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069);
}

namespace {
constexpr char kHex[] = "0123456789ABCDEF";
}  // namespace

// Takes the length from the first byte alone and reads that many bytes unchecked, so p must stand
// at the start of a character in valid UTF-8. Callers step on by len.
unsigned CodePoint(const unsigned char* p, std::size_t& len) {
  if (p[0] < 0x80) return len = 1, p[0];
  if (p[0] < 0xE0) return len = 2, (p[0] & 0x1Fu) << 6 | (p[1] & 0x3Fu);
  if (p[0] < 0xF0) return len = 3, (p[0] & 0x0Fu) << 12 | (p[1] & 0x3Fu) << 6 | (p[2] & 0x3Fu);
  return len = 4, (p[0] & 0x07u) << 18 | (p[1] & 0x3Fu) << 12 | (p[2] & 0x3Fu) << 6 | (p[3] & 0x3Fu);
}

std::string ShownName(const std::string& s) {
  const std::string valid = ValidUtf8(s);
  std::string out;
  const auto* b = reinterpret_cast<const unsigned char*>(valid.data());
  for (std::size_t i = 0, len = 0; i < valid.size(); i += len) {
    const unsigned cp = CodePoint(b + i, len);
    if (!Unprintable(cp)) {
      out.append(valid, i, len);
    } else if (cp == '\n') {
      out += "\\n";
    } else if (cp == '\t') {
      out += "\\t";
    } else if (cp < 0x80) {
      out += "\\x";
      out += kHex[cp >> 4];
      out += kHex[cp & 15];
    } else {
      out += "\\u";
      // Four digits are enough, as Unprintable accepts nothing above U+2069.
      for (int shift = 12; shift >= 0; shift -= 4) out += kHex[cp >> shift & 15];
    }
  }
  return out;
}

std::size_t DisplayWidth(std::string_view s) {
  std::size_t w = 0;
  // Skips continuation bytes and so counts code points, each taken as one column.
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) ++w;
  return w;
}

}  // namespace report
