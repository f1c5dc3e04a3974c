#include "report/Output.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace report {

namespace {
constexpr std::size_t kOutputBuffer = 256 * 1024;
}

TOutput::TOutput(int fd) : fd_(fd), buf_(kOutputBuffer), cap_(kOutputBuffer) {}

TOutput::~TOutput() { Flush(); }

void TOutput::Put(std::string_view s) {
  char* p = Reserve(s.size());
  std::memcpy(p, s.data(), s.size());
  len_ += s.size();
}

void TOutput::PutLarge(std::string_view s) {
  if (s.size() < cap_ / 4) {
    Put(s);
    return;
  }
  Flush();
  std::size_t done = 0;
  while (done < s.size() && err_ == 0) {
    ssize_t n = ::write(fd_, s.data() + done, s.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      err_ = errno;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
}

void TOutput::Drain(std::size_t need) {
  Flush();
  if (need > cap_) {
    buf_.resize(need);
    cap_ = need;
  }
}

bool TOutput::Flush() {
  std::size_t done = 0;
  while (done < len_ && err_ == 0) {
    ssize_t n = ::write(fd_, buf_.data() + done, len_ - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      err_ = errno;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  // After a failure the rest is dropped; the caller reports it once.
  len_ = 0;
  return err_ == 0;
}


namespace {
struct TDigitPairs {
  char d[100][2];
  constexpr TDigitPairs() : d() {
    for (int i = 0; i < 100; ++i) {
      d[i][0] = static_cast<char>('0' + i / 10);
      d[i][1] = static_cast<char>('0' + i % 10);
    }
  }
};
constexpr TDigitPairs kPairs;
}  // namespace

char* PutTwoDigits(char* p, unsigned v) {
  if (v < 100) {
    p[0] = kPairs.d[v][0];
    p[1] = kPairs.d[v][1];
    return p + 2;
  }
  return PutUnsigned(p, v);
}

char* PutDuration(char* p, std::int64_t minutes) {
  if (minutes < 0) {
    *p++ = '-';
    minutes = -minutes;
  }
  const std::int64_t hours = minutes / 60;
  if (hours < 10) *p++ = '0';
  p = PutUnsigned(p, static_cast<std::uint64_t>(hours));
  *p++ = ':';
  const unsigned m = static_cast<unsigned>(minutes % 60);
  p[0] = kPairs.d[m][0];
  p[1] = kPairs.d[m][1];
  return p + 2;
}

char* PutHours(char* p, std::int64_t minutes, char mark) {
  if (minutes < 0) {
    *p++ = '-';
    minutes = -minutes;
  }
  // Rounded to the nearest hundredth, halves up.
  const std::uint64_t hundredths = (static_cast<std::uint64_t>(minutes) * 100 + 30) / 60;
  p = PutUnsigned(p, hundredths / 100);
  *p++ = mark;
  const unsigned c = static_cast<unsigned>(hundredths % 100);
  p[0] = kPairs.d[c][0];
  p[1] = kPairs.d[c][1];
  return p + 2;
}

std::string DurationText(std::int64_t minutes) {
  char buf[32];
  return std::string(buf, PutDuration(buf, minutes));
}

std::string HoursText(std::int64_t minutes, char mark) {
  char buf[32];
  return std::string(buf, PutHours(buf, minutes, mark));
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
    if (c < 0x80) { len = 1; cp = c; }
    else if (c >= 0xC2 && c <= 0xDF) { len = 2; cp = c & 0x1F; }
    else if (c >= 0xE0 && c <= 0xEF) { len = 3; cp = c & 0x0F; }
    else if (c >= 0xF0 && c <= 0xF4) { len = 4; cp = c & 0x07; }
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

std::size_t DisplayWidth(const std::string& s) {
  std::size_t w = 0;
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) ++w;
  return w;
}

}  // namespace report
