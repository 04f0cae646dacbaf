/*
 * Pins the exact text produced for quoted strings, quoted characters and durations, since messages
 * are compared byte for byte. The first three tests call the plain functions on tables of inputs.
 * The last one reaches the same notations through fmt::format and small wrapper types, which adds
 * width and alignment to what is checked. Both routes are held to the same escapes and units, so a
 * change of notation has to be made in both sets of tables.
 */
#include "text/fmt.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>

namespace halvex::text {
namespace {

using namespace std::chrono_literals;

TEST(Quote, EscapesOnlyWhatIsNotPrintable) {
  // The input is a std::string because one case holds a NUL, which needs an explicit length. The
  // literal after \xFF is split because the following "a" would otherwise be read as another hex
  // digit.
  struct {
    std::string in;
    const char* want;
  } cases[] = {
      {"", R"("")"},
      {"abc", R"("abc")"},
      {"say \"hi\"", R"("say \"hi\"")"},
      {"a\\b", R"("a\\b")"},
      {"it's", R"("it's")"},
      {"\a\b\f\n\r\t\v", R"("\a\b\f\n\r\t\v")"},
      {std::string("\x00\x01\x1f\x7f", 4), R"("\x00\x01\x1f\x7f")"},
      {"\u0645\u06CC\u200C\u0631\u0648\u0645", "\"\u0645\u06CC\\u200c\u0631\u0648\u0645\""},
      {"\u200D\u200E\uFEFF", R"("\u200d\u200e\ufeff")"},
      {"\u0085\u00A0", R"("\u0085\u00a0")"},  // C1 control, no-break space (Zs)
      {"\u2028", R"("\u2028")"},
      {"\U000E0001", R"("\U000e0001")"},                           // a format character past the BMP
      {"\U0001F600 \u00E9\u0301", "\"\U0001F600 \u00E9\u0301\""},  // symbols, marks
      {"\xFF"
       "a\xC3",
       R"("\xffa\xc3")"},                     // invalid bytes
      {"\xED\xA0\x80", R"("\xed\xa0\x80")"},  // encoded surrogate
      {"\uFFFD", "\"\uFFFD\""},               // a real U+FFFD is printable
      {"\U0010FFFF", R"("\U0010ffff")"},      // unassigned
  };
  for (const auto& c : cases) EXPECT_EQ(Quote(c.in), c.want) << c.in;
}

// The quote marks swap roles compared with Quote: here the single quote is escaped and the double
// quote is left alone.
TEST(QuoteRune, SingleQuotes) {
  EXPECT_EQ(QuoteRune(U'a'), "'a'");
  EXPECT_EQ(QuoteRune(U'\''), R"('\'')");
  EXPECT_EQ(QuoteRune(U'"'), R"('"')");
  EXPECT_EQ(QuoteRune(U'\n'), R"('\n')");
  EXPECT_EQ(QuoteRune(U'\u200C'), R"('\u200c')");
  EXPECT_EQ(QuoteRune(U'\u0633'), "'\u0633'");
  // A lone surrogate has no valid UTF-8 form, so U+FFFD is shown in its place.
  EXPECT_EQ(QuoteRune(0xD800), "'\uFFFD'");
}

// Below one second a single unit is used, with trailing zeros of the fraction dropped. From one
// second on, the value splits into hours, minutes and seconds, and the smaller units stay even
// when zero. For example 62500ms is 60s plus 2.5s, giving "1m2.5s", and one hour gives "1h0m0s".
// INT64_MIN is included because its magnitude does not fit in a signed 64-bit count, so plain
// negation would overflow.
TEST(Duration, CompactNotation) {
  struct {
    std::chrono::nanoseconds d;
    const char* want;
  } cases[] = {
      {0ns, "0s"},
      {1ns, "1ns"},
      {999ns, "999ns"},
      {1us, "1\u00B5s"},
      {12us, "12\u00B5s"},
      {1500ns, "1.5\u00B5s"},
      {12345ns, "12.345\u00B5s"},
      {1500us, "1.5ms"},
      {850ms, "850ms"},
      {1000001ns, "1.000001ms"},
      {1s, "1s"},
      {1234ms, "1.234s"},
      {62500ms, "1m2.5s"},
      {60s, "1m0s"},
      {1h, "1h0m0s"},
      {90min + 1ns, "1h30m0.000000001s"},
      {-1500us, "-1.5ms"},
      {-2h, "-2h0m0s"},
      {std::chrono::nanoseconds(INT64_MIN), "-2562047h47m16.854775808s"},
  };
  for (const auto& c : cases) EXPECT_EQ(Duration(c.d), c.want) << c.d.count();
}

// The forms the messages use: quotes, code-point widths, durations.
TEST(Fmt, PrintsTheMessagesForms) {
  const Error err("dict: broken list");
  struct {
    std::string got;  // fmt
    const char* want;
  } cases[] = {
      // Quoting: controls, quotes, backslashes, invisible and non-ASCII characters, bad bytes.
      {fmt::format("{}", Quoted("\a\b\x01\x1f\x7f")), R"("\a\b\x01\x1f\x7f")"},
      {fmt::format("{}", Quoted("say \"hi\" a\\b")), R"("say \"hi\" a\\b")"},
      {fmt::format("{}", Quoted("\u0645\u06CC\u200C\u0631\u0648\u0645")), "\"\u0645\u06CC\\u200c\u0631\u0648\u0645\""},
      {fmt::format("{}", Quoted("\u00E9\u0301 \U0001F600\u2028")), "\"\u00E9\u0301 \U0001F600\\u2028\""},
      {fmt::format("{}", Quoted("\xFF\x61\xC3")), R"("\xffa\xc3")"},
      {fmt::format("{}", Quoted("")), R"("")"},
      {fmt::format("{} {}", QuotedRune(U'\''), QuotedRune(U'\u200C')), R"('\'' '\u200c')"},
      {fmt::format("{}", QuotedRune(0xD800)), "'\uFFFD'"},
      // Widths count code points: Persian, a half-space, combining marks, a wide character.
      {fmt::format("[{:<8}]", Padded("\u0633\u0644\u0627\u0645")), "[\u0633\u0644\u0627\u0645    ]"},
      {fmt::format("[{:<8}]", Padded("\u0645\u06CC\u200C\u0631\u0648\u0645")),
       "[\u0645\u06CC\u200C\u0631\u0648\u0645  ]"},
      {fmt::format("[{:<4}]", Padded("e\u0301")), "[e\u0301  ]"},
      {fmt::format("[{:<4}]", Padded("\u6F22")), "[\u6F22   ]"},
      {fmt::format("[{:<3}]", Padded("\u0645\u06CC\u200C\u0631")), "[\u0645\u06CC\u200C\u0631]"},  // never cut
      {fmt::format("[{:>8}]", Padded("abc")), "[     abc]"},
      {fmt::format("[{:8}]", Padded("abc")), "[abc     ]"},  // left unless '>'
      {fmt::format("[{:<4}]", Padded("")), "[    ]"},
      {fmt::format("[{:<6}]", Quoted("\u00E9")), "[\"\u00E9\"   ]"},
      {fmt::format("[{:<10}]", Quoted("\u0633\u200C")), "[\"\u0633\\u200c\" ]"},
      // Durations across units, of any representation.
      {fmt::format("{} {} {}", Elapsed(0ns), Elapsed(999ns), Elapsed(12us)), "0s 999ns 12\u00B5s"},
      {fmt::format("{} {} {}", Elapsed(1500ns), Elapsed(1500us), Elapsed(850ms)), "1.5\u00B5s 1.5ms 850ms"},
      {fmt::format("{} {} {}", Elapsed(1234ms), Elapsed(62500ms), Elapsed(1h)), "1.234s 1m2.5s 1h0m0s"},
      {fmt::format("{} {}", Elapsed(-1500us), Elapsed(std::chrono::duration<double>(0.25))), "-1.5ms 250ms"},
      {fmt::format("[{:>8}]", Elapsed(12us)), "[    12\u00B5s]"},
      // Errors, numbers.
      {fmt::format("load: {}", err), "load: dict: broken list"},
      {fmt::format("{:.3f}ms {:.0f} {:.0f}", 1.23456, 2.5, 3.5), "1.235ms 2 4"},
      {fmt::format("{} cases, {} failures", 155, 0), "155 cases, 0 failures"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.got, c.want);
  }
}

}  // namespace
}  // namespace halvex::text
