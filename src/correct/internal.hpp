// Pieces of the engine shared between its source files (and its tests).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "correct/correct.hpp"

namespace halvex::correct {

// ---- edit distance (damerau.cpp) ----

enum class EditKind : std::uint8_t { Match = 0, Substitution = 1, Insertion = 2, Deletion = 3, Transposition = 4 };

struct Edit {
  EditKind kind = EditKind::Match;
  std::int64_t ia = 0;  // position in the typed sequence
  std::int64_t ib = 0;  // position in the target sequence
  char32_t from = 0;
  char32_t to = 0;
  bool operator==(const Edit&) const = default;
};

// Optimal-string-alignment distance; exact up to limit, above limit otherwise.
std::int64_t Dist(std::u32string_view a, std::u32string_view b, std::int64_t limit);
// The same by a banded table; Dist uses it for words longer than 64 code points.
std::int64_t DistBanded(std::u32string_view a, std::u32string_view b, std::int64_t limit);
// The edit script from a to b; nullopt when both are empty or they are more
// than limit apart.
std::optional<std::vector<Edit>> DiffScript(std::u32string_view a, std::u32string_view b, std::int64_t limit);

// ---- typo shapes (shape.cpp) ----

bool QwertyAdjacent(char32_t a, char32_t b);
// The typed word is the candidate with one more letter at the end.
bool TrailingDeletion(std::u32string_view typed, std::u32string_view cand);
std::string ConsonantSkeleton(std::string_view s);
bool IsTransposition(std::u32string_view a, std::u32string_view b);
bool AdjacentSlip(std::u32string_view a, std::u32string_view b, Keyboard& kb);
bool HasInnerCap(std::string_view s);

// ---- built-in tables (typomap.cpp, proper.cpp) ----

bool IsTechnical(std::string_view key);
// The typo table's fix for a key, or nullptr.
const std::string* TypoFix(std::string_view key);
bool IsVowelPair(char32_t a, char32_t b);
// Proper forms: properNames, brandNames, acronyms, then the gazetteer.
const std::string* ProperName(std::string_view key);
const std::string* BrandName(std::string_view key);
const std::string* Acronym(std::string_view key);
const std::string* GazetteerName(std::string_view key);

// ---- scores (engine.cpp) ----

// The frequency part of a candidate's score before the distance: 700 for an
// unranked word, else 1000 plus up to 340 points for frequency.
std::int64_t FrequencyBase(std::int32_t rank, double total);
// SafeShortening with the code points of both lookup keys already at hand.
bool SafeShorteningKeys(const Engine& e, std::string_view typed, std::string_view cand, std::u32string_view t,
                        std::u32string_view c);

// ---- decisions (engine.cpp) ----

// An Auto decision about the typed text: the fix takes the case of w.
Decision AutoDecision(std::string_view text, std::string_view w, std::string_view fix, std::string reason);

// ---- candidate index (index.cpp) ----

// Deletion-neighbourhood index over one ranking list: every word is filed
// under itself and its one-deletion forms (by 64-bit FNV-1a hash), at most 48
// words per form, most frequent first.
class Index {
 public:
  static constexpr std::uint32_t kBucketCap = 48;

  explicit Index(const std::vector<std::string>& words);

  // Word positions that share a form with the query, in order of discovery.
  // The result is scratch state, valid until the next query.
  const std::vector<std::int32_t>& Candidates(std::string_view query);
  const std::string& Word(std::int32_t i) const { return (*words_)[static_cast<std::size_t>(i)]; }
  // Code points of word i (at most 255 counted).
  int Runes(std::int32_t i) const { return lens_[static_cast<std::size_t>(i)]; }
  // LetterMask of word i.
  std::uint64_t Mask(std::int32_t i) const { return masks_[static_cast<std::size_t>(i)]; }
  // Rank of word i in the dictionary, and the frequency part of its score
  // (see FrequencyBase); both filled by SetRanks.
  std::int32_t Rank(std::int32_t i) const { return ranks_[static_cast<std::size_t>(i)]; }
  std::int64_t Base(std::int32_t i) const { return bases_[static_cast<std::size_t>(i)]; }
  void SetRanks(const dict::Dict& d, text::Script script);
  std::size_t size() const { return words_->size(); }
  std::size_t Bytes() const;

  // For tests: advance the generation counter to just before it wraps.
  void SetGeneration(std::uint32_t g) { gen_ = g; }

 private:
  std::uint64_t bucket(std::uint64_t h) const;  // start << 32 | count, or 0

  const std::vector<std::string>* words_;
  // Buckets sorted by their mixed hash, found through a directory of the
  // hash's top bits; each value packs the pool start (26 bits) and count (6 bits).
  std::vector<std::uint64_t> keys_;
  std::vector<std::uint32_t> vals_;
  std::vector<std::uint32_t> dir_;
  int shift_ = 64;
  std::vector<std::int32_t> pool_;
  std::vector<std::uint8_t> lens_;
  std::vector<std::uint64_t> masks_;
  std::vector<std::int32_t> ranks_;
  std::vector<std::int32_t> bases_;
  std::vector<std::uint32_t> seen_;
  std::uint32_t gen_ = 0;
  std::vector<std::int32_t> scratch_;
};

// One bit per code point value modulo 64. Every code point of a that has no
// bit in b's mask needs an edit of its own, so the number of such bits is a
// lower bound of the edit distance.
std::uint64_t LetterMask(std::u32string_view s);
std::uint64_t LetterMask(std::string_view s);
inline int BitCount(std::uint64_t x) {
  // Inline on every target, with or without a population-count instruction.
  x = x - ((x >> 1) & 0x5555555555555555ull);
  x = (x & 0x3333333333333333ull) + ((x >> 2) & 0x3333333333333333ull);
  x = (x + (x >> 4)) & 0x0f0f0f0f0f0f0f0full;
  return static_cast<int>((x * 0x0101010101010101ull) >> 56);
}
inline int MaskBound(std::uint64_t a, std::uint64_t b) {
  const int x = BitCount(a & ~b), y = BitCount(b & ~a);
  return x > y ? x : y;
}

// The 64-bit FNV-1a hash of the bytes.
std::uint64_t HashString(std::string_view s);

}  // namespace halvex::correct
