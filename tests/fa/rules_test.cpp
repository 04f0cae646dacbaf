#include <gtest/gtest.h>

#include "fa/fa.hpp"

namespace halvex::fa {
namespace {

#define ZW "\u200C"

TEST(Normalize, TidiesJoinersSpacesAndLetterForms) {
  struct Case {
    const char* in;
    const char* want;
    bool changed;
  } cases[] = {
      {"کتاب", "کتاب", false},
      {ZW "کتاب", "کتاب", true},
      {"کتاب" ZW, "کتاب", true},
      {ZW ZW "کتاب" ZW, "کتاب", true},
      {"می \u200C رود", "می" ZW "رود", true},
      {"می" ZW ZW " " ZW "رود", "می" ZW "رود", true},
      {" کتاب\t", "کتاب", true},
      {"\u0643\u062A\u0627\u0628", "\u06A9\u062A\u0627\u0628", true},  // Arabic kaf
      {"\u0645\u064A", "\u0645\u06CC", true},                          // Arabic yeh
      {"", "", false},
      {ZW, "", true},
  };
  for (const Case& c : cases) {
    const Cleaned got = Normalize(c.in);
    EXPECT_EQ(got.text, c.want) << c.in;
    EXPECT_EQ(got.changed, c.changed) << c.in;
  }
}

TEST(CollapseJoiners, OnlyRunsHoldingAJoinerCollapse) {
  EXPECT_EQ(CollapseJoiners("a  b"), "a  b");
  EXPECT_EQ(CollapseJoiners("a " ZW " b"), "a" ZW "b");
  EXPECT_EQ(CollapseJoiners("a" ZW "  " ZW "b"), "a" ZW "b");
}

TEST(Join, GluesAffixesTypedAsSeparateWords) {
  struct Case {
    const char* prev;
    const char* word;
    const char* want;  // nullptr: not ok
  } cases[] = {
      {"می", "روم", "می" ZW "روم"},
      {"نمی", "روم", "نمی" ZW "روم"},
      {"کتاب", "ها", "کتاب" ZW "ها"},
      {"کتاب", "های", "کتاب" ZW "های"},
      {"بزرگ", "تر", "بزرگتر"},
      {"زیاد", "ترین", "زیادترین"},
      {"خسته", "تر", "خسته" ZW "تر"},  // ends in heh
      {"ه", "تر", "هتر"},              // a lone heh is written together
      {"\u0645\u064A", "روم", "می" ZW "روم"},  // built from the folded keys
      {"کتاب" ZW "ها", "ها", nullptr},
      {"کتاب", "خوب", nullptr},
      {"", "ها", nullptr},
      {"کتاب", "", nullptr},
  };
  for (const Case& c : cases) {
    const Joined j = Join(c.prev, c.word);
    if (c.want == nullptr) {
      EXPECT_FALSE(j.ok) << c.prev << " + " << c.word;
      EXPECT_EQ(j.text, "");
    } else {
      EXPECT_TRUE(j.ok) << c.prev << " + " << c.word;
      EXPECT_EQ(j.text, c.want) << c.prev << " + " << c.word;
    }
  }
}

TEST(Stems, KeepsWordsAndWhatRemainsAfterASuffix) {
  const StemSet s = Stems({"در", "کتابها", "خانه" ZW "ها", "\u0645\u0643\u062A\u0628"});
  EXPECT_FALSE(s.contains("در"));  // too short to be a stem
  EXPECT_TRUE(s.contains("کتابها"));
  EXPECT_TRUE(s.contains("کتاب"));
  EXPECT_TRUE(s.contains("خانهها"));  // joiner removed
  EXPECT_TRUE(s.contains("خانه"));
  EXPECT_TRUE(s.contains("مکتب"));  // letters folded
  EXPECT_FALSE(s.contains("کتا"));
}

TEST(Inflected, NeedsAKnownStemAndASuffix) {
  const StemSet s = Stems({"کتاب", "رفت"});
  struct Case {
    const char* word;
    bool want;
  } cases[] = {
      {"کتابها", true},
      {"کتاب" ZW "های", true},
      {"کتابم", true},
      {"میرفتند", true},       // prefix, stem, suffix
      {"میرفت", false},        // a prefix alone is not enough
      {"کتاب", false},         // no suffix
      {"دفترها", false},       // unknown stem
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(Inflected(c.word, &s), c.want) << c.word;
  EXPECT_FALSE(Inflected("کتابها", nullptr));
}

TEST(Confusable, LettersOfOneGroupInEitherOrder) {
  EXPECT_TRUE(Confusable(U'\u0628', U'\u062A'));
  EXPECT_TRUE(Confusable(U'\u062A', U'\u0628'));
  EXPECT_TRUE(Confusable(U'\u06A9', U'\u06AF'));
  EXPECT_TRUE(Confusable(U'\u0636', U'\u0638'));  // ض sits in two groups
  EXPECT_TRUE(Confusable(U'\u0635', U'\u0636'));
  EXPECT_FALSE(Confusable(U'\u0628', U'\u0628'));
  EXPECT_FALSE(Confusable(U'\u0646', U'\u0645'));
  EXPECT_FALSE(Confusable(U'\u0635', U'\u0638'));  // not in one group
}

}  // namespace
}  // namespace halvex::fa
