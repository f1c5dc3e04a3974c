/*
 * Checks how bytes become padded digits and how text becomes numbers. The two readers differ in
 * strictness: one makes a number of whatever it is given, the other returns nothing unless the
 * text is a complete number in range. Both skip leading blanks and read "$" as hex.
 */
#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <string>

#include "common/Text.h"

using common::PlainNumber;
using common::ThreeDigits;
using common::TwoDigits;
using common::WholeNumber;

TEST(Digits, PadsToTheirWidthAndNoFurther) {
  struct Case { int v; const char* two; const char* three; };
  const Case cases[] = {
      {0, "00", "000"}, {7, "07", "007"}, {12, "12", "012"},
      {99, "99", "099"}, {100, "100", "100"}, {216, "216", "216"}, {255, "255", "255"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TwoDigits(static_cast<std::uint8_t>(c.v)), c.two) << c.v;
    EXPECT_EQ(ThreeDigits(static_cast<std::uint8_t>(c.v)), c.three) << c.v;
  }
}

// Has no way to report an error: text without a number gives 0, and a value out of range is held
// at the nearest limit, so 2147483648 becomes 2147483647.
TEST(PlainNumber, ReadsWhatBelongsAndStops) {
  struct Case { const char* text; std::int32_t value; };
  const Case cases[] = {
      {"", 0},
      {"0", 0},
      {"7", 7},
      {"   42", 42},        // leading blanks skipped
      {"42   ", 42},        // stops at the blank
      {"+5", 5},
      {"-1", -1},
      {"-2", -2},
      {"12abc", 12},        // stops at the first letter
      {"-12x", 12},         // an incomplete number loses its sign
      {"abc", 0},
      {"-", 0},
      {"$1F", 31},
      {"$ff", 255},
      {"$", 0},
      {"$1G", 1},
      {"-$1F", 0},          // hex takes no sign
      {"\t5", 0},           // only blanks are skipped
      {"2147483647", INT_MAX},
      {"-2147483648", INT_MIN},
      {"2147483648", INT_MAX},
      {"99999999999999999999999", INT_MAX},
      {"-99999999999999999999999", INT_MIN},
      {"$FFFFFFFFFFFF", INT_MAX},
      {"99999999999x", INT_MAX},
  };
  for (const auto& c : cases) EXPECT_EQ(PlainNumber(c.text), c.value) << '"' << c.text << '"';
}

// An empty result keeps "abc" apart from a real "0". Blanks are allowed before the number but not
// after it, and 2147483648 is refused instead of being held at the limit.
TEST(WholeNumber, AcceptsOnlyACompleteNumberThatFits) {
  struct Case { const char* text; std::optional<std::int32_t> value; };
  const Case cases[] = {
      {"300", 300}, {"-1", -1}, {"  8", 8}, {"$10", 16}, {"0", 0},
      {"", std::nullopt}, {"abc", std::nullopt}, {"12a", std::nullopt},
      {"8 ", std::nullopt}, {"-", std::nullopt}, {"$", std::nullopt},
      {"2147483648", std::nullopt}, {"-2147483648", INT_MIN},
  };
  for (const auto& c : cases) EXPECT_EQ(WholeNumber(c.text), c.value) << '"' << c.text << '"';
}
