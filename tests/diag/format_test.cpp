/*
 * Pins the exact text of the decision lines and candidate entries, so a change of spacing or field
 * order in either shows up as a failed comparison.
 */
#include <gtest/gtest.h>

#include "diag/diag.hpp"

namespace halvex::diag {
namespace {

using correct::Action;
using correct::Candidate;

// The numbers are score, distance and rank in that order, while the printed form puts distance
// first: 1112, 1, 2373 becomes "d=1 s=1112 r=2373".
const std::vector<Candidate> kCands = {{"hello", 1112, 1, 2373}, {"yellow", 846, 1, 953}};

// The typed word is padded to 22 characters and one space follows, so a word of 26 letters just
// pushes the rest to the right. Candidates come after the reason for Auto, before it for Suggest,
// and are left out for None even when the decision has some. An Auto whose fix equals the word
// prints "unchanged" in place of the arrow, the fix and the span.
TEST(Format, FixedWidthLines) {
  struct Case {
    correct::Decision d;
    std::string want;
  } cases[] = {
      {{Action::None, "hello", "", 0, {}, "known"}, "hello                  none      [known]"},
      {{Action::None, "zapxq", "", 0, kCands, "unknown-word"}, "zapxq                  none      [unknown-word]"},
      {{Action::Auto, "hellow", "hello", 6, kCands, "distance-1"},
       "hellow                 auto     -> hello                span=6  [distance-1]  "
       "hello(d=1 s=1112 r=2373)  yellow(d=1 s=846 r=953)"},
      {{Action::Auto, "teh", "the", 3, {}, "typo-map"}, "teh                    auto     -> the                  span=3  [typo-map]"},
      {{Action::Auto, "hello ", "hello ", 6, {}, "normalize"}, "hello                  auto     unchanged  [normalize]"},
      {{Action::Suggest, "helo", "", 0, kCands, "ambiguous"},
       "helo                   suggest  -> hello(d=1 s=1112 r=2373)  yellow(d=1 s=846 r=953)  [ambiguous]"},
      // Widths count characters: five Persian letters get 17 spaces, like five Latin ones.
      {{Action::None, "کیفیت", "", 0, {}, "known"}, "کیفیت                  none      [known]"},
      // Longer values are never cut.
      {{Action::Auto, "abcdefghijklmnopqrstuvwxyz", "abcdefghijklmnopqrstuvwxy", 26, {}, "x"},
       "abcdefghijklmnopqrstuvwxyz auto     -> abcdefghijklmnopqrstuvwxy span=26  [x]"},
  };
  for (const Case& c : cases) EXPECT_EQ(Format(c.d), c.want);
}

// These are the same strings that Format puts on its lines, there separated by two spaces.
TEST(Describe, OneEntryPerCandidate) {
  EXPECT_EQ(Describe(kCands), (std::vector<std::string>{"hello(d=1 s=1112 r=2373)", "yellow(d=1 s=846 r=953)"}));
  EXPECT_TRUE(Describe({}).empty());
}

}  // namespace
}  // namespace halvex::diag
