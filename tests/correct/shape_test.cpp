#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <utility>

#include "correct/internal.hpp"
#include "fa/fa.hpp"
#include "fixture.hpp"
#include "text/utf8.hpp"

namespace halvex::correct {
namespace {

using testing::engineWith;

using Pairs = std::set<std::pair<char32_t, char32_t>>;

// A keyboard on which only the listed pairs are neighbours.
class PairKeyboard : public Keyboard {
 public:
  explicit PairKeyboard(Pairs p) : pairs_(std::move(p)) {}
  bool Adjacent(char32_t a, char32_t b) override { return pairs_.contains({a, b}) || pairs_.contains({b, a}); }

 private:
  std::set<std::pair<char32_t, char32_t>> pairs_;
};

TEST(QwertyAdjacent, ComparesRowAndPositionInTheRowString) {
  struct Case {
    char32_t a, b;
    bool want;
  } cases[] = {
      {'q', 'a', true}, {'q', 's', true}, {'q', 'w', true}, {'m', 'j', true}, {'m', 'k', true},
      {'m', 'n', true}, {'p', 'o', true}, {'p', 'l', true}, {'p', 'k', false}, {'a', 'a', true},
      {'q', 'm', false}, {'d', 's', true}, {'Q', 'W', false}, {'1', 'q', false},
  };
  for (const Case& c : cases) EXPECT_EQ(QwertyAdjacent(c.a, c.b), c.want) << char(c.a) << char(c.b);
}

TEST(SubstitutionOK, KeysVowelsAndPersianLetters) {
  auto e = engineWith(DefaultTuning());
  EXPECT_TRUE(e->SubstitutionOK('q', 'w'));
  EXPECT_FALSE(e->SubstitutionOK('q', 'm'));
  EXPECT_TRUE(e->SubstitutionOK('a', 'u'));  // vowel pair
  EXPECT_TRUE(e->SubstitutionOK('y', 'u'));
  EXPECT_FALSE(e->SubstitutionOK('a', 'y'));  // not a listed pair, not neighbours
  EXPECT_TRUE(e->SubstitutionOK(U'\u0628', U'\u067E'));  // one confusable group
  EXPECT_FALSE(e->SubstitutionOK(U'\u0646', U'\u0645'));
}

TEST(SubstitutionOK, AsksTheKeyboardAfterTheFixedRows) {
  auto base = New(testing::fixtureDict(), std::make_shared<PairKeyboard>(Pairs{{'q', 'm'}}),
                  nullptr, nullptr, DefaultTuning());
  EXPECT_TRUE(base->SubstitutionOK('q', 'm'));
  EXPECT_TRUE(base->SubstitutionOK('m', 'q'));
  EXPECT_FALSE(base->SubstitutionOK('q', 'z'));
}

TEST(TypoShaped, SlipsButNotDroppedLettersAlone) {
  auto e = engineWith(DefaultTuning());
  struct Case {
    std::u32string_view typed, cand;
    bool want;
  } cases[] = {
      {U"wrod", U"word", true},             // swap
      {U"cut", U"cat", true},               // vowel pair
      {U"hellow", U"hello", true},          // one extra letter
      {U"helo", U"hello", true},            // one dropped letter
      {U"hello", U"hello", true},           // nothing to do
      {U"hlo", U"hello", false},            // two dropped letters from different places
      {U"restaraunt", U"restaurant", false},  // one inserted, one dropped
      {U"cmt", U"cat", false},              // m for a is no slip
      {U"hello", U"world", false},          // too far
  };
  for (const Case& c : cases) EXPECT_EQ(e->TypoShaped(c.typed, c.cand), c.want);
}

TEST(SafeShortening, OnlyDoubledOrTrailingLettersMayGo) {
  auto e = engineWith(DefaultTuning());
  struct Case {
    const char* typed;
    const char* cand;
    bool want;
  } cases[] = {
      {"comming", "coming", true},  // one copy of a doubled m
      {"hellow", "hello", true},    // an extra final letter
      {"Hellow", "hello", true},    // compared by lookup key
      {"cat", "cats", true},        // not shorter
      {"bread", "bead", false},     // the r is not doubled
      {"wored", "word", false},
      {"cuta", "cat", true},        // slip plus lost final vowel: consonants c, t on both sides
      {"cutb", "cat", false},       // the lost final letter is a consonant
      {"heloo", "help", false},     // deletion before the substitution
  };
  for (const Case& c : cases) EXPECT_EQ(e->SafeShortening(c.typed, c.cand), c.want) << c.typed << " -> " << c.cand;
}

TEST(TrailingDeletionAndSkeleton, Basics) {
  EXPECT_TRUE(TrailingDeletion(U"hellow", U"hello"));
  EXPECT_FALSE(TrailingDeletion(U"hello", U"hellow"));
  EXPECT_FALSE(TrailingDeletion(U"hello", U"hello"));
  EXPECT_FALSE(TrailingDeletion(U"xhello", U"hello"));
  EXPECT_EQ(ConsonantSkeleton("Yesterday"), "strd");
  EXPECT_EQ(ConsonantSkeleton("AEIOUYaeiouy"), "");
  EXPECT_EQ(ConsonantSkeleton("کتاب"), "کتاب");
}

TEST(IsTranspositionAndAdjacentSlip, ExactlyTheOneDifference) {
  EXPECT_TRUE(IsTransposition(U"teh", U"the"));
  EXPECT_TRUE(IsTransposition(U"ab", U"ba"));
  EXPECT_FALSE(IsTransposition(U"abc", U"bac" U"d"));
  EXPECT_FALSE(IsTransposition(U"abcd", U"badc"));  // a third difference
  EXPECT_FALSE(IsTransposition(U"abc", U"abc"));
  EXPECT_FALSE(IsTransposition(U"a", U"a"));

  PairKeyboard kb(Pairs{{'s', 'd'}});
  EXPECT_TRUE(AdjacentSlip(U"cas", U"cad", kb));
  EXPECT_FALSE(AdjacentSlip(U"cas", U"caf", kb));
  EXPECT_FALSE(AdjacentSlip(U"sas", U"dad", kb));  // two differences
  EXPECT_FALSE(AdjacentSlip(U"cas", U"cas", kb));
  EXPECT_FALSE(AdjacentSlip(U"cas", U"cads", kb));
  PairKeyboard none(Pairs{});
  EXPECT_FALSE(AdjacentSlip(U"qat", U"wat", none));  // the fixed rows are not consulted
}

// The score's shape points are worked out from the common prefix and suffix
// in one go; they agree with the shape tests asked one by one, on random
// short pairs (neighbouring keys, swaps, letters added at the end, Persian
// letters alike in sound).
TEST(Score, ShapePointsAgreeWithTheShapeTests) {
  auto kb = std::make_shared<PairKeyboard>(Pairs{{'a', 'b'}});
  auto e = New(testing::fixtureDict(), kb, nullptr, nullptr, DefaultTuning());
  const char32_t alphabet[] = {U'a', U'b', U'c', U'\u0647', U'\u062D'};
  testing::Random random(0x853C49E6748FEA9Bull);
  auto next = [&random](std::uint64_t n) { return random.next(n); };
  for (int n = 0; n < 20000; ++n) {
    std::u32string q, r;
    for (std::uint64_t i = next(6); i > 0; --i) q.push_back(alphabet[next(std::size(alphabet))]);
    r = q;
    for (std::uint64_t e = next(3); e > 0; --e) {
      const std::size_t at = r.empty() ? 0 : next(r.size());
      switch (next(4)) {
        case 0:
          if (!r.empty()) r.erase(at, 1);
          break;
        case 1:
          r.insert(r.begin() + static_cast<std::ptrdiff_t>(at), alphabet[next(std::size(alphabet))]);
          break;
        case 2:
          if (!r.empty()) r[at] = alphabet[next(std::size(alphabet))];
          break;
        default:
          if (at + 1 < r.size()) std::swap(r[at], r[at + 1]);
      }
    }
    const std::int64_t dist = static_cast<std::int64_t>(next(3));
    const bool both = !q.empty() && !r.empty();
    std::size_t prefix = 0;
    while (prefix < q.size() && prefix < r.size() && q[prefix] == r[prefix]) ++prefix;
    const auto lenDiff = std::abs(static_cast<std::int64_t>(q.size()) - static_cast<std::int64_t>(r.size()));
    const bool wide = std::any_of(q.begin(), q.end(), [](char32_t c) { return c >= 0x80; });
    const std::int64_t want = -240 * dist + (both && q[0] == r[0] ? 40 : 0) + 8 * static_cast<std::int64_t>(prefix) -
                              30 * lenDiff - (dist >= 2 && both && q[0] != r[0] ? 220 : 0) +
                              (TrailingDeletion(q, r) || TrailingDeletion(r, q) ? 250 : 0) +
                              (AdjacentSlip(q, r, *kb) ? 120 : 0) + (IsTransposition(q, r) ? 90 : 0) +
                              (wide && fa::SoundAlikeWords(q, r) ? 250 : 0);
    ASSERT_EQ(e->Score(q, r, dist, 0), want) << text::FromRunes(q) << " / " << text::FromRunes(r) << ", distance " << dist;
  }
}

// The search scores an ASCII word against an ASCII candidate over their
// bytes, and any other pair over code points: both give what Score gives.
TEST(Score, TheSearchScoresCandidatesAsScoreDoes) {
  auto kb = std::make_shared<PairKeyboard>(Pairs{{'a', 'b'}});
  auto e = New(testing::fixtureDict(), kb, nullptr, nullptr, FluentTuning());
  const double total = static_cast<double>(testing::englishRanking().size()) + 1.0;
  const char* typed[] = {"cbt",  "brebd", "teh",     "hellow",     "helo", "yelow",
                         "comming", "modle", "wrod", "becuase", "restaraunt", "peopel"};
  int seen = 0;
  for (const char* t : typed) {
    const std::u32string q = text::ToRunes(t);
    for (const Candidate& c : e->Candidates(text::Script::Latin, t)) {
      ASSERT_EQ(c.Score, e->Score(q, text::ToRunes(c.Text), c.Dist, FrequencyBase(c.Rank, total))) << t << " / " << c.Text;
      ++seen;
    }
  }
  EXPECT_GT(seen, 10);
}

TEST(HasInnerCap, UpperCaseAsciiAfterTheFirstLetter) {
  EXPECT_TRUE(HasInnerCap("iPhone"));
  EXPECT_TRUE(HasInnerCap("camelCase"));
  EXPECT_FALSE(HasInnerCap("NASA"));
  EXPECT_FALSE(HasInnerCap("Hello"));
  EXPECT_FALSE(HasInnerCap("\u00e9\u00c9"));  // only A to Z count
}

}  // namespace
}  // namespace halvex::correct
