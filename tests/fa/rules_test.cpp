#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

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

TEST(Normalize, KeepsWhatIsCorrectPersianAndFoldsOnlyForeignForms) {
  struct Case {
    const char* in;
    const char* want;
  } cases[] = {
      {"مثلاً", "مثلاً"},                // tanween
      {"ماهِ", "ماهِ"},                  // kasra of ezafe
      {"محمّد", "محمّد"},                // shadda
      {"تأثیر", "تأثیر"},                // hamza on alef
      {"مدرسة", "مدرسة"},                // teh marbuta
      {"خانهٔ", "خانهٔ"},                // hamza above
      {"حتى", "حتی"},                    // alef maksura
      {"تمامًا", "تماماً"},              // fathatan goes after its alef
      {"١٤٠٢", "۱۴۰۲"},  // Arabic-Indic digits
      {"کـــتاب", "کتاب"},               // tatweel
  };
  for (const Case& c : cases) EXPECT_EQ(Normalize(c.in).text, c.want) << c.in;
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

TEST(PlanJoin, KindsOfJoinAndTheirText) {
  struct Case {
    const char* prev;
    const char* word;
    JoinKind kind;
    const char* text;
  } cases[] = {
      {"می", "روم", JoinKind::Verb, "می" ZW "روم"},
      {"نمی", "دانم", JoinKind::Verb, "نمی" ZW "دانم"},
      {"می", "رفتم", JoinKind::Verb, "می" ZW "رفتم"},          // past stem
      {"می", "توان", JoinKind::Verb, "می" ZW "توان"},          // impersonal: the bare stem
      {"برمی", "گردم", JoinKind::Verb, "برمی" ZW "گردم"},      // preverb already joined
      {"بر", "می", JoinKind::PreverbMi, "برمی"},
      {"در", "می", JoinKind::None, ""},                      // "in May" as often as a verb
      {"می", "سال", JoinKind::None, ""},                     // the month
      {"می", "است", JoinKind::None, ""},                     // the month: no prefix takes "to be"
      {"نمی", "هستند", JoinKind::None, ""},
      {"نمی", "از", JoinKind::None, ""},                     // a little moisture
      {"کتاب", "هایم", JoinKind::Plural, "کتاب" ZW "هایم"},
      {"بزرگ", "تر", JoinKind::Comparative, "بزرگتر"},
      {"ساده", "تر", JoinKind::Comparative, "ساده" ZW "تر"},
      {"خسته", "ام", JoinKind::Clitic, "خسته" ZW "ام"},
      {"ایرانی", "اند", JoinKind::Clitic, "ایرانی" ZW "اند"},
      {"راه", "ام", JoinKind::None, ""},                     // a heh that is pronounced
      {"خوشحال", "ام", JoinKind::Copula, "خوشحالم"},         // after a consonant: no alef
      {"خوشحال", "اید", JoinKind::Copula, "خوشحالید"},
      {"خوب", "اند", JoinKind::None, ""},
      {"دانا", "ام", JoinKind::None, ""},                    // after alef it takes a yeh
      {"خسته", "است", JoinKind::None, ""},                   // است stays apart
      {"خانه", "ی", JoinKind::Ezafe, "خانه" ZW "ی"},
      {"خانه", "ي", JoinKind::Ezafe, "خانه" ZW "ی"},    // Arabic yeh
      {"کتاب", "ی", JoinKind::None, ""},
      {"ارزش", "مند", JoinKind::Suffix, "ارزشمند"},
      {"علاقه", "مند", JoinKind::Suffix, "علاقه" ZW "مند"},  // after silent heh
      {"بیمار", "ستان", JoinKind::Suffix, "بیمارستان"},
      {"دانش", "گاه", JoinKind::None, ""},                  // گاه is also "now and then"
      {"نا", "امید", JoinKind::Prefix, "ناامید"},
  };
  for (const Case& c : cases) {
    const JoinPlan p = PlanJoin(c.prev, c.word);
    EXPECT_EQ(p.kind, c.kind) << c.prev << " + " << c.word;
    EXPECT_EQ(p.text, c.text) << c.prev << " + " << c.word;
  }
}

TEST(SplitJoined, PutsTheHalfSpaceIntoPrefixesAndPluralsAfterHeh) {
  struct Case {
    const char* key;
    const char* text;
    const char* base;
  } cases[] = {
      {"میروم", "می" ZW "روم", ""},
      {"نمیدانم", "نمی" ZW "دانم", ""},
      {"برمیگردم", "برمی" ZW "گردم", ""},
      {"نمیتوان", "نمی" ZW "توان", ""},
      {"جمعهها", "جمعه" ZW "ها", "جمعه"},
      {"بچههایشان", "بچه" ZW "هایشان", "بچه"},
      {"میز", "", ""},      // words that begin with می
      {"میدان", "", ""},
      {"میوه", "", ""},
      {"میهمان", "", ""},
      {"نمایش", "", ""},
      {"کتابها", "", ""},   // plural joined after a letter other than heh: allowed
      {"می" ZW "روم", "", ""},
      {"میام", "", ""},     // spoken forms of آمدن/آوردن stay joined
      {"میاد", "", ""},
      {"نمیارم", "", ""},
      {"میافتم", "می" ZW "افتم", ""},  // a written verb with alef still splits
  };
  for (const Case& c : cases) {
    const Split s = SplitJoined(c.key);
    EXPECT_EQ(s.text, c.text) << c.key;
    EXPECT_EQ(s.base, c.base) << c.key;
  }
}

TEST(PersianSpelling, SoundAlikeLettersTyposAndDigits) {
  EXPECT_TRUE(SoundAlike(U'ز', U'ظ'));  // ز ظ
  EXPECT_TRUE(SoundAlike(U'ح', U'ه'));  // ح ه
  EXPECT_TRUE(SoundAlike(U'ا', U'آ'));  // ا آ
  EXPECT_FALSE(SoundAlike(U'ب', U'پ')); // ب پ: alike in shape only
  EXPECT_TRUE(Confusable(U'ت', U'ط'));  // sound groups are confusable too
  EXPECT_TRUE(SoundAlikeWords(U"هتما", U"حتما"));  // هتما, حتما
  EXPECT_FALSE(SoundAlikeWords(U"حتما", U"حتما"));
  EXPECT_FALSE(SoundAlikeWords(U"هتما", U"همتا"));  // a swap
  ASSERT_NE(TypoFix("سپاسگذارم"), nullptr);
  EXPECT_EQ(*TypoFix("سپاسگذارم"), "سپاسگزارم");
  EXPECT_EQ(TypoFix("سپاسگزارم"), nullptr);
  // A tanween spelt as it sounds: the adverb, not the word it was cut to
  // ("مستقیم") or a word alike by sound ("آمدن").
  for (const auto& [typed, adverb] : std::vector<std::pair<std::string, std::string>>{
           {"عمدن", "عمداً"}, {"مستقیمن", "مستقیماً"}, {"بعضن", "بعضاً"}, {"فورن", "فوراً"}}) {
    ASSERT_NE(TypoFix(typed), nullptr) << typed;
    EXPECT_EQ(*TypoFix(typed), adverb);
  }
  EXPECT_TRUE(IsVerbForm("روم"));
  EXPECT_TRUE(IsVerbForm("خواستم"));
  EXPECT_FALSE(IsVerbForm("سال"));
  EXPECT_TRUE(IsDoubledFunctionWord("را"));
  EXPECT_FALSE(IsDoubledFunctionWord("به"));  // "به به" is an interjection
  EXPECT_EQ(PersianDigits("١٤٠٢"), "۱۴۰۲");
  EXPECT_EQ(PersianDigits("۱۴۰۲"), "");  // nothing to change
  EXPECT_EQ(PersianDigits("١a"), "");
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
