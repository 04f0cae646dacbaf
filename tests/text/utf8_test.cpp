/*
 * Checks the UTF-8 decoder from both ends of a string, the conversion to and from code points, and
 * the ASCII test. The shared rule is that malformed input never stops a walk: each bad byte yields
 * kRuneError with width 1, and width 0 is kept for the empty string. A caller that advances by the
 * width therefore gets to the end of any input.
 */
#include "text/utf8.hpp"

#include <gtest/gtest.h>

#include <string>

namespace halvex::text {
namespace {

// The width tells a bad byte from a properly encoded U+FFFD, which takes 3 bytes. A rejected
// sequence costs only its first byte, so in the last row the bracket after C3 is still there for
// the next call.
TEST(Utf8, DecodeRuneValidAndInvalid) {
  struct {
    std::string in;
    char32_t rune;
    std::size_t width;
  } cases[] = {
      {"", kRuneError, 0},
      {"a", U'a', 1},
      {"\xC3\xA9", 0xE9, 2},
      {"\xE2\x80\x8C", 0x200C, 3},
      {"\xF0\x9F\x98\x80", 0x1F600, 4},
      {"\xF4\x8F\xBF\xBF", 0x10FFFF, 4},
      {"\xEF\xBF\xBD", 0xFFFD, 3},
      {"\x80", kRuneError, 1},              // lone continuation byte
      {"\xC0\xAF", kRuneError, 1},          // overlong two-byte
      {"\xC1\xBF", kRuneError, 1},
      {"\xE0\x80\xAF", kRuneError, 1},      // overlong three-byte
      {"\xF0\x80\x80\xAF", kRuneError, 1},  // overlong four-byte
      {"\xED\xA0\x80", kRuneError, 1},      // surrogate
      {"\xF4\x90\x80\x80", kRuneError, 1},  // past U+10FFFF
      {"\xF5\x80\x80\x80", kRuneError, 1},
      {"\xFF", kRuneError, 1},
      {"\xC3", kRuneError, 1},              // truncated
      {"\xE2\x80", kRuneError, 1},
      {"\xF0\x9F\x98", kRuneError, 1},
      {"\xC3(", kRuneError, 1},             // bad continuation
  };
  for (const auto& c : cases) {
    const Decoded d = DecodeRune(c.in);
    EXPECT_EQ(d.rune, c.rune) << testing::PrintToString(c.in);
    EXPECT_EQ(d.width, c.width) << testing::PrintToString(c.in);
  }
}

// Going backwards, the final bytes count as one rune only if they form exactly one whole sequence.
// In C3 A9 A9 the last A9 is left over, so it is an error of width 1.
TEST(Utf8, DecodeLastRune) {
  struct {
    std::string in;
    char32_t rune;
    std::size_t width;
  } cases[] = {
      {"", kRuneError, 0},
      {"ab", U'b', 1},
      {"a\xC3\xA9", 0xE9, 2},
      {"\xF0\x9F\x98\x80", 0x1F600, 4},
      {"a\x80", kRuneError, 1},
      {"\xC3\xA9\xA9", kRuneError, 1},        // continuation too many
      {"\x80\x80\x80\x80\x80", kRuneError, 1},
      {"\xF0\x9F\x98", kRuneError, 1},        // truncated at the end
  };
  for (const auto& c : cases) {
    const Decoded d = DecodeLastRune(c.in);
    EXPECT_EQ(d.rune, c.rune) << testing::PrintToString(c.in);
    EXPECT_EQ(d.width, c.width) << testing::PrintToString(c.in);
  }
}

TEST(Utf8, RoundTripAndWalk) {
  const std::u32string runes = {U'a', 0xE9, 0x200C, 0x1F600, 0x10FFFF};
  EXPECT_EQ(ToRunes(FromRunes(runes)), runes);
  // Surrogates and values past U+10FFFF have no UTF-8 form, so the bytes of U+FFFD are written in
  // their place.
  EXPECT_EQ(EncodeRune(0xD800), "\xEF\xBF\xBD");
  EXPECT_EQ(EncodeRune(0x110000), "\xEF\xBF\xBD");
  // The literal is split because b is a hex digit and would otherwise be read as part of the
  // escape.
  EXPECT_EQ(ToRunes("a\xFF" "b"), (std::u32string{U'a', kRuneError, U'b'}));

  std::u32string walked;
  for (char32_t r : Runes("x\xE2\x80\x8C\xC3")) walked.push_back(r);
  EXPECT_EQ(walked, (std::u32string{U'x', 0x200C, kRuneError}));
}

// Eight bytes are read at a time, the rest one by one: a byte above U+007F
// is found in any place, in the first lanes, the last and the tail.
TEST(Utf8, IsAsciiFindsAWideByteAnywhere) {
  // The static_assert also requires IsAscii to work in constant expressions.
  static_assert(IsAscii("plain ascii text") && !IsAscii("caf\xC3\xA9"));
  // Length 20 makes two blocks of eight and a tail of four; lengths below 8 have a tail only, and
  // 0 counts as ASCII.
  for (std::size_t n = 0; n <= 20; ++n) {
    std::string s(n, 'a');
    EXPECT_TRUE(IsAscii(s)) << n;
    for (std::size_t i = 0; i < n; ++i) {
      for (const char wide : {'\x80', '\xFF', '\xD8'}) {
        std::string t = s;
        t[i] = wide;
        EXPECT_FALSE(IsAscii(t)) << n << " at " << i;
      }
    }
  }
}

}  // namespace
}  // namespace halvex::text
