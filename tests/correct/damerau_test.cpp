#include <gtest/gtest.h>

#include "correct/internal.hpp"

namespace halvex::correct {
namespace {

TEST(Dist, ExactWithinTheLimitAndAboveItOtherwise) {
  struct Case {
    std::u32string_view a, b;
    std::int64_t limit, want;
  } cases[] = {
      {U"teh", U"the", 2, 1},
      {U"hellow", U"hello", 2, 1},
      {U"hello", U"hello", 2, 0},
      {U"", U"hello", 2, 3},  // length gap beyond the limit
      {U"", U"he", 2, 2},
      {U"ab", U"", 2, 2},
      {U"kitten", U"sitting", 3, 3},
      {U"ca", U"abc", 3, 3},  // no substring is edited twice
      {U"abcdefgh", U"badcfehg", 4, 4},
      {U"wrod", U"word", 1, 1},
      {U"\u06A9\u062A\u0627\u0628", U"\u06A9\u062A\u0628", 2, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Dist(c.a, c.b, c.limit), c.want) << c.limit;
  }
  // Beyond the limit the answer only has to exceed it.
  EXPECT_GT(Dist(U"kitten", U"sitting", 1), 1);
  EXPECT_GT(Dist(U"abcdef", U"badcfe", 2), 2);
  EXPECT_GT(Dist(U"hello", U"world", 2), 2);
}

TEST(DiffScript, WalksBackIntoEditsFromFirstToLast) {
  using K = editKind;
  struct Case {
    std::u32string_view a, b;
    std::vector<edit> want;
  } cases[] = {
      {U"teh", U"the", {{K::transposition, 1, 1, U'e', U'e'}}},
      {U"hellow", U"hello", {{K::deletion, 5, 0, U'w', 0}}},
      {U"helo", U"hello", {{K::insertion, 0, 2, 0, U'l'}}},  // the first l of the pair
      {U"cat", U"cut", {{K::substitution, 1, 1, U'a', U'u'}}},  // not a deletion plus an insertion
      {U"hello", U"hello", {}},
      {U"restaraunt", U"restaurant", {{K::insertion, 0, 5, 0, U'u'}, {K::deletion, 7, 0, U'u', 0}}},
      {U"xa", U"ab", {{K::substitution, 0, 0, U'x', U'a'}, {K::substitution, 1, 1, U'a', U'b'}}},
  };
  for (const Case& c : cases) {
    const auto got = diffScript(c.a, c.b, 2);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(*got, c.want);
  }
  EXPECT_FALSE(diffScript(U"", U"", 2).has_value());
  EXPECT_FALSE(diffScript(U"abc", U"xyz", 2).has_value());       // three apart
  EXPECT_FALSE(diffScript(U"a", U"abcd", 2).has_value());        // lengths too far apart
}

}  // namespace
}  // namespace halvex::correct
