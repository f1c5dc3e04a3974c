#include "report/Output.h"

#include <cstring>

#include "platform/ReadOnly.h"
#include "report/Dates.h"

namespace report {

TOutput::TOutput(int fd) : fd_(fd), buf_(new char[256 * 1024]), cap_(256 * 1024) {}

void TOutput::Put(std::string_view s) {
  char* p = Reserve(s.size());
  std::memcpy(p, s.data(), s.size());
  len_ += s.size();
}

bool TOutput::Rewind(const TMark& m) {
  if (m.flushed != flushed_) return false;
  len_ = m.len;
  return true;
}

void TOutput::Drain(std::size_t need) {
  Flush();
  if (need > cap_) {
    buf_.reset(new char[need]);
    cap_ = need;
  }
}

bool TOutput::Flush() {
  if (len_ != 0 && err_ == 0) err_ = platform::WriteAll(fd_, buf_.get(), len_);
  if (len_ != 0) ++flushed_;
  // After a failure the rest is dropped; the caller reports it once.
  len_ = 0;
  return err_ == 0;
}

char* PutUnsigned(char* p, std::uint64_t v) {
  char tmp[20];
  int n = 0;
  do {
    tmp[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  while (n > 0) *p++ = tmp[--n];
  return p;
}

char* PutTwoDigits(char* p, unsigned v) {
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
  p = PutTwoDigits(p, r.Day);
  *p++ = '.';
  p = PutTwoDigits(p, r.Month);
  *p++ = '.';
  if (auto y = FullYear(r.Year, pivot)) return PutUnsigned(p, static_cast<unsigned>(*y));
  return PutTwoDigits(p, r.Year);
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

std::string ShownName(const std::string& s) {
  std::string out;
  for (char ch : ValidUtf8(s)) {
    const auto c = static_cast<unsigned char>(ch);
    if (c >= 0x20 && c != 0x7F) {
      out += ch;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else {
      static constexpr char kHex[] = "0123456789ABCDEF";
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::size_t DisplayWidth(std::string_view s) {
  std::size_t w = 0;
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) ++w;
  return w;
}

}  // namespace report
