#include "text/text.hpp"

#include <gtest/gtest.h>

#include <string>

namespace halvex::text {
namespace {

struct ScriptCase {
  const char* in;
  Script want;
};

TEST(ScriptOf, FirstDecidingCodePointWins) {
  const ScriptCase cases[] = {
      {"123 abc", Script::Latin},
      {"\u06F1\u06F2\u06F3", Script::Persian},  // Persian digits lie in the Arabic block
      {"\u00E9cole", Script::Latin},            // é is skipped, c decides
      {"---", Script::None},
      {"", Script::None},
      {"\u00E9\u00E8", Script::None},           // accented letters only
      {"a\u0633\u0644\u0627\u0645", Script::Latin},
      {"\u0633\u0644\u0627\u0645a", Script::Persian},
      {"12\u200Cab", Script::Persian},          // the half-space is Persian
      {"\uFB8E", Script::Persian},              // presentation forms, range bounds
      {"\uFD3D", Script::Persian},
      {"\uFD3Ex", Script::Latin},               // just past the range
      {"\uFE70", Script::Persian},
      {"\uFEFF", Script::Persian},
      {"\u05D0z", Script::Latin},               // Hebrew is neither
  };
  for (const auto& c : cases) EXPECT_EQ(ScriptOf(c.in), c.want) << c.in;
}

TEST(RuneLen, CountsCodePointsNotBytes) {
  EXPECT_EQ(RuneLen(""), 0);
  EXPECT_EQ(RuneLen("abc"), 3);
  EXPECT_EQ(RuneLen("\u0633\u0644\u0627\u0645"), 4);
  EXPECT_EQ(RuneLen("\u0645\u06CC\u200C\u0631\u0648\u0645"), 6);
  EXPECT_EQ(RuneLen("\U0001F600x"), 2);
  EXPECT_EQ(RuneLen("a\xFF\xC3"), 3);  // each invalid byte counts as one
}

TEST(IsWordChar, LettersDigitsApostropheAndHalfSpace) {
  struct {
    char32_t r;
    bool want;
  } cases[] = {
      {U'a', true},     {U'Z', true},     {U'\u00E9', true}, {U'\u0633', true},
      {U'7', true},     {U'\u06F7', true}, {U'\u0667', true}, {U'\'', true},
      {U'\u200C', true}, {U'-', false},    {U'_', false},     {U'\u200D', false},
      {U' ', false},    {U'\u064E', false},  // a nonspacing mark is not a letter
      {U'\u00B2', false},                    // superscript two is No, not Nd
      {U'\u2019', false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsWordChar(c.r), c.want) << std::hex << static_cast<unsigned>(c.r);
}

TEST(NormalizeFa, FoldsLettersAndDropsMarks) {
  struct {
    const char* in;
    const char* want;
  } cases[] = {
      {"\u0623\u0625\u0671", "\u0627\u0627\u0627"},
      {"\u0629", "\u0647"},
      {"\u0643\u062A\u0627\u0628", "\u06A9\u062A\u0627\u0628"},
      {"\u0639\u0644\u064A", "\u0639\u0644\u06CC"},
      {"\u0640\u0640\u0640", ""},                          // only tatweels
      {"\u0645\u0640\u0646", "\u0645\u0646"},
      {"\u0639\u0670\u0644\u064E\u0651\u0645", "\u0639\u0644\u0645"},  // superscript alef, fatha, shadda
      {"\u0649\u0624\u0626", "\u0649\u0624\u0626"},         // not folded
      {"\u0645\u06CC\u200C\u0631\u0648\u0645", "\u0645\u06CC\u200C\u0631\u0648\u0645"},
      {"e\u0301cole", "ecole"},                              // marks of every script
      {"abc", "abc"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(NormalizeFa(c.in), c.want) << c.in;
}

TEST(LookupKey, FoldsPersianThenLowerCases) {
  struct {
    const char* in;
    const char* want;
  } cases[] = {
      {"Teh", "teh"},
      {"HELLO", "hello"},
      {"\u00C9COLE", "\u00E9cole"},
      {"e\u0301", "e\u0301"},  // Latin words keep their marks
      // Arabic kaf and yeh give the Persian key
      {"\u0643\u064A\u0641", "\u06A9\u06CC\u0641"},
      {"\u06A9\u06CC\u0641", "\u06A9\u06CC\u0641"},
      // diacritics are absent from a Persian key
      {"\u0643\u064E\u062A\u064E\u0628\u064E", "\u06A9\u062A\u0628"},
      // a Persian word carrying Latin letters is lower-cased as well
      {"\u0643AB", "\u06A9ab"},
  };
  for (const auto& c : cases) EXPECT_EQ(LookupKey(c.in), c.want) << c.in;
}

TEST(HasDigit, AnyDecimalDigit) {
  EXPECT_TRUE(HasDigit("abc1"));
  EXPECT_TRUE(HasDigit("\u0633\u06F2"));
  EXPECT_TRUE(HasDigit("\u0663"));
  EXPECT_FALSE(HasDigit("abc"));
  EXPECT_FALSE(HasDigit("\u00B2\u2167"));  // No and Nl are not decimal digits
  EXPECT_FALSE(HasDigit(""));
}

TEST(IsAllCaps, NeedsTwoUpperCaseLetters) {
  struct {
    const char* in;
    bool want;
  } cases[] = {
      {"I", false},  {"OK", true},   {"A-B", true},         {"A1", false},
      {"Ok", false}, {"", false},    {"\u0633\u0644", false}, {"\u00C9T\u00C9", true},
      {"AB\u0633", false},  // a caseless letter is not upper case
      {"12-34", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsAllCaps(c.in), c.want) << c.in;
}

TEST(RestoreCase, CarriesTypedCaseToFix) {
  struct {
    const char* typed;
    const char* fix;
    const char* want;
  } cases[] = {
      {"Teh", "the", "The"},
      {"TEH", "the", "THE"},
      {"tEH", "the", "the"},
      {"teh", "The", "The"},  // never lower-cased
      {"Teh", "", ""},
      {"TEH", "", ""},
      {"", "the", "the"},
      {"Im", "i'm", "I'm"},
      {"DONT", "don't", "DON'T"},
      {"\u00C9cole", "\u00E9cole", "\u00C9cole"},
      {"Alot", "a lot", "A lot"},
      {"I", "i", "I"},  // one capital letter: first letter only
  };
  for (const auto& c : cases) EXPECT_EQ(RestoreCase(c.typed, c.fix), c.want) << c.typed << " " << c.fix;
}

TEST(CaseMapping, WholeStringsKeepLength) {
  EXPECT_EQ(ToLower("\u0130STANBUL"), "istanbul");  // simple mapping: no combining dot
  EXPECT_EQ(ToUpper("stra\u00DFe"), "STRA\u00DFE");  // no one-to-many mapping
  EXPECT_EQ(ToLower("\u0391\u0392\u0393"), "\u03B1\u03B2\u03B3");
  EXPECT_EQ(ToUpper("\u0633abc"), "\u0633ABC");
}

}  // namespace
}  // namespace halvex::text
