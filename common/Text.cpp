#include "common/Text.h"

#include <limits>

namespace common {

std::string TwoDigits(std::uint8_t v) {
  std::string s = std::to_string(v);
  return s.size() == 1 ? "0" + s : s;
}

std::string ThreeDigits(std::uint8_t v) {
  std::string s = std::to_string(v);
  return std::string(3 - s.size(), '0') + s;
}

namespace {

struct TScan {
  std::int32_t value = 0;  // sign applied only when the whole text was read
  bool complete = false;   // every character belonged
  bool overflow = false;
  bool any = false;        // at least one digit
};

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Digits accumulate in 64 bits and stop growing past the 32-bit range, so no
// input can overflow.
TScan Scan(const std::string& text) {
  constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
  TScan r;
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  std::int64_t acc = 0;
  if (i < text.size() && text[i] == '$') {
    ++i;
    for (; i < text.size() && HexDigit(text[i]) >= 0; ++i) {
      r.any = true;
      acc = acc * 16 + HexDigit(text[i]);
      if (acc > kMax) { acc = kMax; r.overflow = true; }
    }
  } else {
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
      negative = text[i] == '-';
      ++i;
    }
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
      r.any = true;
      acc = acc * 10 + (text[i] - '0');
      // One more than the maximum, so that the negative limit is reachable.
      if (acc > kMax + 1) { acc = kMax + 1; r.overflow = true; }
    }
  }
  r.complete = i == text.size() && r.any;
  if (r.complete && negative) {
    r.value = static_cast<std::int32_t>(-acc);
  } else {
    if (acc > kMax) { acc = kMax; r.overflow = true; }
    r.value = static_cast<std::int32_t>(acc);
  }
  return r;
}

}  // namespace

std::int32_t PlainNumber(const std::string& text) { return Scan(text).value; }

std::optional<std::int32_t> WholeNumber(const std::string& text) {
  TScan r = Scan(text);
  if (!r.complete || r.overflow) return std::nullopt;
  return r.value;
}

}  // namespace common
