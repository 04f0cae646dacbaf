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

// Folds Arabic letter forms, collapses joiner runs, strips joiners from both
// ends and trims white space.
Cleaned Normalize(std::string_view w);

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

// Collapses every run of joiners and spaces that holds a joiner into one joiner.
std::string CollapseJoiners(std::string_view s);

}  // namespace halvex::fa
