#include <gtest/gtest.h>

#include "correct/internal.hpp"
#include "fixture.hpp"
#include "text/utf8.hpp"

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

// The bit-parallel distance agrees with the banded table on random words of
// a small alphabet (many repeats and swaps), across the 64-letter boundary;
// so does the distance from a prepared pattern to UTF-8 text, and the edit
// script of a pair within the limit does not depend on the band. Three of
// the letters are two bytes long: two share their first byte (U+06A9,
// U+06AF), two their last (U+06A9, U+0629), so common ends of the UTF-8 can
// stop inside a letter.
TEST(Dist, AgreesWithTheBandedTable) {
  const char32_t alphabet[] = {U'a', U'b', U'c', U'\u06A9', U'\u06AF', U'\u0629'};
  testing::Random random(0x9E3779B97F4A7C15ull);
  auto next = [&random](std::uint64_t n) { return random.next(n); };
  auto word = [&](std::size_t len) {
    std::u32string w;
    for (std::size_t i = 0; i < len; ++i) w.push_back(alphabet[next(6)]);
    return w;
  };
  for (int n = 0; n < 20000; ++n) {
    const std::size_t la = next(n % 10 == 0 ? 70 : 10);
    std::u32string a = word(la);
    std::u32string b = a;
    // A few random edits, swaps among them.
    for (std::uint64_t e = next(5); e > 0; --e) {
      const std::uint64_t kind = next(4);
      const std::size_t at = b.empty() ? 0 : next(b.size());
      if (kind == 0 && !b.empty()) b.erase(at, 1);
      if (kind == 1) b.insert(b.begin() + static_cast<std::ptrdiff_t>(at), alphabet[next(6)]);
      if (kind == 2 && !b.empty()) b[at] = alphabet[next(6)];
      if (kind == 3 && at + 1 < b.size()) std::swap(b[at], b[at + 1]);
    }
    const std::int64_t limit = static_cast<std::int64_t>(next(5));
    const std::int64_t want = std::min(DistBanded(a, b, limit), limit + 1);
    const std::int64_t got = std::min(Dist(a, b, limit), limit + 1);
    ASSERT_EQ(got, want) << "words of " << a.size() << " and " << b.size() << " letters, limit " << limit;
    // The typed word's masks made once, the candidate read as UTF-8.
    const std::string aText = text::FromRunes(a);
    const DistPattern pattern(a, aText);
    if (pattern.Usable()) {
      const std::int64_t fromText = pattern.Dist(text::FromRunes(b), static_cast<std::int64_t>(b.size()), limit);
      ASSERT_EQ(std::min(fromText, limit + 1), want) << "from UTF-8, limit " << limit;
    }
    // Within the limit, a wider band gives the same edit script.
    if (want <= limit) {
      ASSERT_EQ(DiffScript(a, b, limit), DiffScript(a, b, limit + 3)) << "limit " << limit;
    }
  }
}

TEST(DiffScript, WalksBackIntoEditsFromFirstToLast) {
  using K = EditKind;
  struct Case {
    std::u32string_view a, b;
    std::vector<Edit> want;
  } cases[] = {
      {U"teh", U"the", {{K::Transposition, 1, 1, U'e', U'e'}}},
      {U"hellow", U"hello", {{K::Deletion, 5, 0, U'w', 0}}},
      {U"helo", U"hello", {{K::Insertion, 0, 2, 0, U'l'}}},  // the first l of the pair
      {U"cat", U"cut", {{K::Substitution, 1, 1, U'a', U'u'}}},  // not a deletion plus an insertion
      {U"hello", U"hello", {}},
      {U"restaraunt", U"restaurant", {{K::Insertion, 0, 5, 0, U'u'}, {K::Deletion, 7, 0, U'u', 0}}},
      {U"xa", U"ab", {{K::Substitution, 0, 0, U'x', U'a'}, {K::Substitution, 1, 1, U'a', U'b'}}},
  };
  for (const Case& c : cases) {
    const auto got = DiffScript(c.a, c.b, 2);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(*got, c.want);
  }
  EXPECT_FALSE(DiffScript(U"", U"", 2).has_value());
  EXPECT_FALSE(DiffScript(U"abc", U"xyz", 2).has_value());       // three apart
  EXPECT_FALSE(DiffScript(U"a", U"abcd", 2).has_value());        // lengths too far apart
}

// Pairs at most one edit apart get their script without the table: the same
// script and the same answer as the table's, for every pair of words up to
// four letters over three (doubled letters, swaps, empty words, a letter
// beyond ASCII) and for random longer pairs made of runs, at every limit.
TEST(DiffScript, NearPairsGetTheTablesScript) {
  const char32_t alphabet[] = {U'a', U'b', U'\u06A9'};
  std::vector<std::u32string> words{U""};
  for (std::size_t from = 0, to = 1; words.back().size() < 4; from = to, to = words.size()) {
    for (std::size_t i = from; i < to; ++i) {
      for (char32_t c : alphabet) words.push_back(words[i] + c);
    }
  }
  std::vector<Edit> got, want;
  auto check = [&](const std::u32string& a, const std::u32string& b) {
    for (std::int64_t limit = -1; limit <= 3; ++limit) {
      const bool gotOK = DiffScriptInto(a, b, limit, got);
      const bool wantOK = DiffScriptTable(a, b, limit, want);
      ASSERT_EQ(gotOK, wantOK) << text::FromRunes(a) << " / " << text::FromRunes(b) << ", limit " << limit;
      ASSERT_EQ(got, want) << text::FromRunes(a) << " / " << text::FromRunes(b) << ", limit " << limit;
    }
  };
  for (const auto& a : words) {
    for (const auto& b : words) check(a, b);
  }

  testing::Random random(0x2545F4914F6CDD1Dull);
  auto next = [&random](std::uint64_t n) { return random.next(n); };
  for (int n = 0; n < 20000; ++n) {
    std::u32string a;
    for (std::uint64_t runs = next(6); runs > 0; --runs) a.append(1 + next(3), alphabet[next(3)]);
    std::u32string b = a;
    for (std::uint64_t e = next(3); e > 0; --e) {
      const std::uint64_t kind = next(4);
      const std::size_t at = b.empty() ? 0 : next(b.size());
      if (kind == 0 && !b.empty()) b.erase(at, 1);
      if (kind == 1) b.insert(b.begin() + static_cast<std::ptrdiff_t>(at), alphabet[next(3)]);
      if (kind == 2 && !b.empty()) b[at] = alphabet[next(3)];
      if (kind == 3 && at + 1 < b.size()) std::swap(b[at], b[at + 1]);
    }
    check(a, b);
  }
}

}  // namespace
}  // namespace halvex::correct
