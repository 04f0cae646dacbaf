/*
 * Checks a printf-style formatter whose verbs also accept strings, errors, characters, booleans
 * and durations. Results are built while each table is set up and then compared as whole strings.
 * Separate tests cover what each verb prints, how widths pad, and what appears when the format and
 * its arguments do not match.
 */
#include "text/format.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace halvex::text {
namespace {

using namespace std::chrono_literals;

// A negative number in %x is a sign and a magnitude, so -255 gives "-ff". A duration prints in
// compact notation for %v and %s, but as a count of nanoseconds for %d: 12us gives 12000.
TEST(Format, Verbs) {
  const Error err("dict: broken list");
  struct {
    std::string got;
    const char* want;
  } cases[] = {
      {Format("%d cases, %d failures", 155, 0), "155 cases, 0 failures"},
      {Format("%d", -42LL), "-42"},
      {Format("%d", 18446744073709551615ULL), "18446744073709551615"},
      {Format("%s|%s", "abc", std::string("def")), "abc|def"},
      {Format("%q", "a\u200Cb"), R"("a\u200cb")"},
      {Format("%q", U'\''), R"('\'')"},
      {Format("%v %v", true, false), "true false"},
      {Format("%v", err), "dict: broken list"},
      {Format("load: %w", err), "load: dict: broken list"},
      {Format("%s", err), "dict: broken list"},
      {Format("%v", 7), "7"},
      {Format("%v", 1.5), "1.5"},
      {Format("%x %x", 255, 0x200CU), "ff 200c"},
      {Format("%x", -255), "-ff"},
      {Format("%f %.0f %.3f", 1.5, 2.5, 1.23456), "1.500000 2 1.235"},
      {Format("100%%"), "100%"},
      {Format("%02d:%02d:%02d.%06d", 9, 5, 0, 1234), "09:05:00.001234"},
      {Format("%c", U'\u0633'), "\u0633"},
      {Format("no args"), "no args"},
      {Format("engine ready in %v", 1500us), "engine ready in 1.5ms"},
      {Format("%s / %d", 2s, 12us), "2s / 12000"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

// Width is a minimum, so longer text is never cut. Zero padding goes between the sign and the
// digits: -42 in %05d gives "-0042".
TEST(Format, WidthsCountCodePoints) {
  struct {
    std::string got;
    const char* want;
  } cases[] = {
      {Format("[%-8s]", "abc"), "[abc     ]"},
      {Format("[%8s]", "abc"), "[     abc]"},
      {Format("[%-8s]", "\u0633\u0644\u0627\u0645"), "[\u0633\u0644\u0627\u0645    ]"},
      {Format("[%-3s]", "\u0645\u06CC\u200C\u0631\u0648\u0645"), "[\u0645\u06CC\u200C\u0631\u0648\u0645]"},  // never cut
      {Format("[%-6q]", "\u00E9"), "[\"\u00E9\"   ]"},  // width applies to the quoted text
      {Format("[%5d]", 42), "[   42]"},
      {Format("[%-5d]", 42), "[42   ]"},
      {Format("[%05d]", -42), "[-0042]"},
      {Format("[%-05d]", 42), "[42   ]"},  // minus wins over zero
      {Format("[%6v]", true), "[  true]"},
      {Format("[%8.2f]", 3.14159), "[    3.14]"},
      {Format("[%-4s]", ""), "[    ]"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
  // The last argument picks the side: true puts the spaces after the text, false before it.
  EXPECT_EQ(Pad("\u0633", 3, true), "\u0633  ");
  EXPECT_EQ(Pad("\u0633", 3, false), "  \u0633");
  EXPECT_EQ(Pad("abcd", 3, true), "abcd");
}

// A mismatch does not throw or stop the formatting; a marker in the result shows the verb or the
// value concerned.
TEST(Format, MismatchedArgumentsAreVisible) {
  EXPECT_EQ(Format("%d and %s", 1), "1 and %!s(MISSING)");
  EXPECT_EQ(Format("%d", "abc"), "%!d(abc)");
  EXPECT_EQ(Format("x", 5), "x%!(EXTRA 5)");
  EXPECT_EQ(Format("trailing %"), "trailing %!(NOVERB)");
}

}  // namespace
}  // namespace halvex::text
