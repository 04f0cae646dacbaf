// Persian rules: clean-up of typed words, half-space joins of affixes typed as
// separate words, inflected forms of known stems, and confusable letters.
// Everything here is pure; the tables are read-only after program start.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace halvex::fa {

// A set of strings kept in one arena with an open-addressing table of
// offsets: far smaller than a node-based set for tens of thousands of short
// words. Read-only once built; safe to read from any thread.
class StemSet {
 public:
  StemSet() = default;
  explicit StemSet(std::size_t expected);

  void insert(std::string_view s);
  bool contains(std::string_view s) const;
  std::size_t size() const { return count_; }
  // Approximate heap bytes held.
  std::size_t bytes() const;

 private:
  void grow();
  std::size_t find(std::string_view s, std::uint64_t h) const;

  std::string arena_;
  std::vector<std::uint32_t> off_;  // arena offset of entry i; length in len_
  std::vector<std::uint16_t> len_;
  std::vector<std::uint32_t> slots_;  // 0 empty, else entry index + 1
  std::size_t count_ = 0;
};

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
std::string collapseJoiners(std::string_view s);

}  // namespace halvex::fa
