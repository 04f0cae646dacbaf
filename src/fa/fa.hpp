// Persian rules: clean-up of typed words, half-space joins of affixes typed as
// separate words, inflected forms of known stems, and confusable letters.
// Everything here is pure; the tables are read-only after program start.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/strtable.hpp"

namespace halvex::fa {

// The stems of the Persian ranking: a compact string set.
using StemSet = StringTable;

struct Cleaned {
  std::string text;
  bool changed = false;  // text differs byte-wise from the input
};

struct Joined {
  std::string text;  // empty when not ok
  bool ok = false;
};

// Folds the Arabic letter forms Persian never uses (kaf, yeh, alef maksura),
// Arabic-Indic digits to Persian ones and drops tatweel; writes fathatan after
// its alef; collapses joiner runs, strips joiners from both ends and trims
// white space. Vowel marks, hamza forms and teh marbuta stay as typed: they
// are correct Persian or carry what the writer meant.
Cleaned Normalize(std::string_view w);

// The lookup key of a typed Persian word: Normalize, then the engine's key.
std::string Key(std::string_view w);

// Joins a prefix or suffix typed as its own word to its neighbour, with the
// half-space where Persian writes one.
Joined Join(std::string_view prev, std::string_view word);

// The stem set of a list of Persian words: the words and what remains of them
// when an inflection suffix is cut off.
StemSet Stems(const std::vector<std::string>& words);

// True when the word is an inflected form of a stem in the set (absent allowed).
bool Inflected(std::string_view word, const StemSet* stems);

// True when the two letters are commonly confused (they differ by dots or
// share a key shape).
bool Confusable(char32_t a, char32_t b);

// What a word typed after another would make with it, before the dictionary
// has its say: the kind tells the engine which check the joined text must pass.
enum class JoinKind : std::uint8_t {
  None = 0,
  Verb,         // می/نمی (or a preverb with it) and a verb form
  PreverbMi,    // a preverb (بر, باز, فرو, فرا, وا) and می/نمی: the verb comes next
  Plural,       // a noun and ها, های, هایم, …: the noun must take a plural
  Comparative,  // an adjective and تر/ترین: the comparative must be a word
  Clitic,       // a word ending in silent ه or ی and ام, ای, اند, اش, …
  Ezafe,        // a word ending in silent ه and ی
  Suffix,       // a word and مند, ستان, کده, ناک, گین, وار: the joined word must be a word
  Prefix,       // نا and a word: the joined word must be a word
  Copula,       // a word ending in a consonant and ام, ایم, اید: joined without the alef, a word
};
struct JoinPlan {
  JoinKind kind = JoinKind::None;
  std::string text;  // the joined text
  std::string base;  // the first word's key
};
JoinPlan PlanJoin(std::string_view prev, std::string_view word);

// A single word that holds a prefix or a plural ending without its half-space
// ("میروم", "جمعهها"): the word with the half-space put in, and the part the
// dictionary must know (the noun before ها; empty for a verb, whose form is
// checked here). Empty text when the word is not such a form.
struct Split {
  std::string text;
  std::string base;
  bool spoken = false;  // a verb of the spoken language: only when the word is no written word
};
Split SplitJoined(std::string_view key);

// A present or past stem with a person ending (no prefix), from the verb
// stems generated out of the Persian dictionary.
bool IsVerbForm(std::string_view key);
// The same for the spoken language's stems and endings ("خوام", "شه", "کنن").
bool IsSpokenVerbForm(std::string_view key);

// Words that are never typed twice on purpose (را, از, که, …), unlike the
// repeated words of Persian reduplication ("کم کم") or the interjection "به به".
bool IsDoubledFunctionWord(std::string_view key);

// Letters pronounced alike, which writers confuse by sound (ز ذ ض ظ, س ص ث,
// ت ط, ح ه, ق غ, ا ع, آ ا, ئ ع).
bool SoundAlike(char32_t a, char32_t b);
// Same length and every differing letter a sound-alike pair (at least one).
bool SoundAlikeWords(std::u32string_view a, std::u32string_view b);

// The fix of a common Persian misspelling, or nullptr.
const std::string* TypoFix(std::string_view key);

// Arabic-Indic digits (and their separators) written with Persian digits;
// empty when the text is not made of Arabic-Indic digits.
std::string PersianDigits(std::string_view s);

// Collapses every run of joiners and spaces that holds a joiner into one joiner.
std::string CollapseJoiners(std::string_view s);

}  // namespace halvex::fa
