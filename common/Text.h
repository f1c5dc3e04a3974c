// Number texts: the padded decimal forms and the conversion of numbers
// held as text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace common {

// 7 -> "07", 12 -> "12", 216 -> "216".
std::string TwoDigits(std::uint8_t v);
// 7 -> "007", 42 -> "042", 255 -> "255".
std::string ThreeDigits(std::uint8_t v);

// Leading blanks skipped; "$" and hex digits, or an optional sign and
// decimal digits; stops at the first character that does not belong and
// yields the digits read so far without their sign; empty gives 0. Values
// beyond 32 bits saturate.
std::int32_t PlainNumber(const std::string& text);

// The whole text as a number (leading blanks allowed), or nothing when any
// character does not belong or the value does not fit in 32 bits.
std::optional<std::int32_t> WholeNumber(const std::string& text);

}  // namespace common
