// Pieces of the engine shared between its source files (and its tests).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "base/strtable.hpp"
#include "correct/correct.hpp"
#include "text/utf8.hpp"

namespace halvex::correct {

// ---- edit distance (damerau.cpp) ----

// Optimal-string-alignment distance; exact up to limit, above limit otherwise.
std::int64_t Dist(std::u32string_view a, std::u32string_view b, std::int64_t limit);
// The same by a banded table; Dist uses it for words longer than 64 code points.
std::int64_t DistBanded(std::u32string_view a, std::u32string_view b, std::int64_t limit);
// Dist from one typed word to many candidates: the letter masks of the
// typed word are made once. Candidates come as UTF-8 with their length in
// code points, and are decoded as they are read.
class DistPattern {
 public:
  // a's code points, and the same text as UTF-8 (which must outlive the
  // pattern).
  DistPattern(std::u32string_view a, std::string_view bytes);
  // Dist(a, b, limit) for the b whose UTF-8 is s and which has lb code points.
  std::int64_t Dist(std::string_view s, std::int64_t lb, std::int64_t limit) const;
  // Whether Dist serves: a has at most 64 code points.
  bool Usable() const { return len_ <= 64; }

 private:
  std::uint64_t eqOf(char32_t c) const;

  std::string_view bytes_;
  bool bytesExact_ = false;  // bytes_ is the valid UTF-8 of a
  bool bytesAscii_ = false;  // and all ASCII
  std::int64_t len_;
  int kinds_ = 1;               // masks_[0] is the empty mask
  char32_t letters_[65];        // the letters of a, by their place in masks_
  std::uint64_t masks_[65];
  std::uint8_t ascii_[128];     // the place in masks_ of a letter up to U+007F
  int firstWide_ = 65;          // the first place of a letter above U+007F
};

// The edit script from a to b; nullopt when both are empty or they are more
// than limit apart.
std::optional<std::vector<Edit>> DiffScript(std::u32string_view a, std::u32string_view b, std::int64_t limit);

// DiffScript into out (cleared first); false where DiffScript gives nullopt.
bool DiffScriptInto(std::u32string_view a, std::u32string_view b, std::int64_t limit, std::vector<Edit>& out);
// DiffScriptInto by the banded table alone, for every pair; DiffScriptInto
// finds the script of a pair at most one edit apart without it.
bool DiffScriptTable(std::u32string_view a, std::u32string_view b, std::int64_t limit, std::vector<Edit>& out);

// text::RunesInto without a temporary: the code points of s into out,
// whose storage is reused.
inline void DecodeInto(std::u32string& out, std::string_view s) {
  // Never fewer bytes than code points: the bytes' count is room enough.
  out.resize_and_overwrite(s.size(), [s](char32_t* p, std::size_t) {
    std::size_t n = 0;
    for (std::size_t at = 0; at < s.size();) {
      const auto b = static_cast<unsigned char>(s[at]);
      if (b < 0x80) {
        p[n++] = b;
        ++at;
      } else {
        const text::Decoded d = text::DecodeRune(s.substr(at));
        p[n++] = d.rune;
        at += d.width;
      }
    }
    return n;
  });
}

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

// ---- scores (engine.cpp) ----

// The frequency part of a candidate's score before the distance: 700 for an
// unranked word, else 1000 plus up to 340 points for frequency.
std::int64_t FrequencyBase(std::int32_t rank, double total);
// SafeShortening with the code points of both lookup keys already at hand.
bool SafeShorteningKeys(const Engine& e, std::string_view typed, std::string_view cand, std::u32string_view t,
                        std::u32string_view c);
// The same with the pair's edit script within two edits at hand (null: none).
bool SafeShorteningScript(const Engine& e, std::string_view typed, std::string_view cand, std::u32string_view t,
                          std::u32string_view c, const std::vector<Edit>* script);

// ---- decisions (engine.cpp) ----

// An Auto decision about the typed text: the fix takes the case of w.
Decision AutoDecision(std::string_view text, std::string_view w, std::string_view fix, std::string reason,
                      std::vector<Candidate> cands = {});

// ---- candidate index (index.cpp) ----

// A list of words stored as one text and the offset of each word in it (plus
// one at the end): pointer-free, so it can sit in a read-only image.
struct PackedList {
  std::span<const std::uint32_t> off;  // size() + 1 offsets
  std::span<const char> text;

  std::size_t size() const { return off.empty() ? 0 : off.size() - 1; }
  std::string_view operator[](std::size_t i) const { return {text.data() + off[i], off[i + 1] - off[i]}; }
};

// What the candidate search reads of one word of a ranking list, in one
// record of one cache line, the word's text in it when it fits (almost every
// word), so that a candidate costs that line alone (the image's sections
// start on a cache line; the records need only 8-byte alignment, which an
// image built at run time also has).
struct WordInfo {
  static constexpr std::size_t kInlineText = 39;
  std::uint64_t mask = 0;   // LetterMask
  std::uint32_t off = 0;    // the word's text: offset and size in bytes
  std::uint32_t bytes = 0;
  std::int32_t rank = 0;    // rank in the dictionary
  std::int32_t base = 0;    // FrequencyBase of the rank
  std::uint8_t runes = 0;   // code points, counted up to 255
  char text[kInlineText] = {};  // the text again, when bytes <= kInlineText
};
static_assert(sizeof(WordInfo) == 64 && alignof(WordInfo) == 8);

// One distinct form of an index: its mixed hash and where its words are
// (see Index::Parts), in one 16-byte record.
struct IndexEntry {
  std::uint64_t key = 0;
  std::uint32_t val = 0;
  std::uint32_t unused = 0;
};
static_assert(sizeof(IndexEntry) == 16);

// Deletion-neighbourhood index over one ranking list: every word is filed
// under itself and its one-deletion forms (by 64-bit FNV-1a hash), at most 48
// words per form, most frequent first. Built from a list, or read in place
// from a finished one's Parts.
class Index {
 public:
  static constexpr std::uint32_t kBucketCap = 48;

  // The arrays of a finished index. Forms are filed by their mixed hash in
  // ascending order, each in the first free slot from its home slot on (the
  // hash's place among `slots`), so a lookup reads from the home slot until
  // it meets the key, a larger one or an empty slot. Each value packs the
  // pool start (26 bits) and count (6 bits), or, for a form of one word, the
  // word itself and the count kInline; an empty slot holds kAbsent.
  static constexpr std::uint32_t kInline = 63;
  static constexpr std::uint32_t kAbsent = 0;  // no form has no words
  struct Parts {
    PackedList words;
    std::span<const IndexEntry> entries;  // slots, and more, ending in an empty one
    std::span<const std::int32_t> pool;
    std::span<const WordInfo> info;
    std::uint64_t slots = 0;
  };

  explicit Index(const std::vector<std::string>& words);
  // An index over the arrays of another, kept elsewhere (they must outlive it).
  explicit Index(const Parts& parts);

  // Word positions that share a form with the query, in order of discovery.
  // The result is scratch state, valid until the next query.
  const std::vector<std::int32_t>& Candidates(std::string_view query) {
    Ask(query);
    return Found();
  }
  // The same in two steps: Ask works out the query's forms and asks for
  // their slots; Found reads them. Work between the two overlaps with the
  // reads from memory.
  void Ask(std::string_view query);
  const std::vector<std::int32_t>& Found();
  // Read through the word's record, which a search has just read.
  std::string_view Word(std::int32_t i) const { return Text(Info(i)); }
  // What the search reads of word i: its text, code points (at most 255
  // counted), LetterMask, rank in the dictionary and the frequency part of
  // its score (see FrequencyBase); rank and base are filled by SetRanks.
  const WordInfo& Info(std::int32_t i) const { return p_.info[static_cast<std::size_t>(i)]; }
  std::string_view Text(const WordInfo& w) const {
    if (w.bytes <= WordInfo::kInlineText) return {w.text, w.bytes};
    return {p_.words.text.data() + w.off, w.bytes};
  }
  int Runes(std::int32_t i) const { return Info(i).runes; }
  std::uint64_t Mask(std::int32_t i) const { return Info(i).mask; }
  std::int32_t Rank(std::int32_t i) const { return Info(i).rank; }
  std::int64_t Base(std::int32_t i) const { return Info(i).base; }
  void SetRanks(const dict::Dict& d, text::Script script);
  std::size_t size() const { return p_.words.size(); }
  const Parts& Arrays() const { return p_; }

  // For tests: advance the generation counter to just before it wraps.
  void SetGeneration(std::uint32_t g) { gen_ = g; }

 private:
  void refresh();
  void place();  // entries_, dense and ascending, into their slots
  std::size_t home(std::uint64_t key) const { return static_cast<std::size_t>(((key >> 32) * p_.slots) >> 32); }

  Parts p_;
  // What a built index owns; a view owns none of it.
  std::vector<std::uint32_t> wordOff_;
  std::string wordText_;
  std::vector<IndexEntry> entries_;
  std::vector<std::int32_t> pool_;
  std::vector<WordInfo> info_;
  // Scratch of the queries.
  std::vector<std::uint32_t> seen_;
  std::uint32_t gen_ = 0;
  std::vector<std::int32_t> scratch_;
  std::vector<std::uint64_t> keys_;  // the query's forms, mixed
  std::vector<std::uint32_t> vals_;  // their entries' values, 0 where absent
  std::size_t asked_ = 0;            // forms in keys_ that Found has still to read
};

// Deletion-2 index over the first words of a ranking list, for the deep
// probe: every word is filed under each form left when up to two of its code
// points are taken out, by a 32-bit hash of the form. A word within two edits
// of a query shares such a form with it, so the words listed under the
// query's forms hold every such word (and some others, which the distance
// check drops).
class DeepIndex {
 public:
  static constexpr std::size_t kWords = 10000;
  static constexpr std::uint32_t kEmpty = 0xFFFFFFFFu;  // the start of an empty slot
  static constexpr std::uint16_t kEnd = 0xFFFF;         // ends a form's words

  // One form: its hash and where its words start.
  struct Entry {
    std::uint32_t key = 0;
    std::uint32_t start = kEmpty;
  };
  // Forms are filed by hash in ascending order, each in the first free slot
  // from its home slot on (its hash's place among `slots`); a lookup reads
  // from the home slot until it meets the hash, a larger one or an empty
  // slot. A form's words are ascending and end with kEnd.
  struct Parts {
    std::span<const Entry> entries;        // slots, and more, ending in an empty one
    std::span<const std::uint16_t> words;  // word positions
    std::uint64_t slots = 0;
    std::uint32_t covered = 0;  // words indexed: the first `covered` of the list
  };
  struct Built {
    std::vector<Entry> entries;
    std::vector<std::uint16_t> words;
    std::uint64_t slots = 0;
    std::uint32_t covered = 0;
  };
  static Built Build(const PackedList& ranked);

  explicit DeepIndex(const Parts& p) : p_(p) {}
  // Positions below n of words that share a form with q, ascending; n at
  // most covered.
  void Probe(std::u32string_view q, std::size_t n, std::vector<std::int32_t>& out);
  std::uint32_t Covered() const { return p_.covered; }

 private:
  static std::size_t home(std::uint32_t h, std::uint64_t slots) {
    return static_cast<std::size_t>((std::uint64_t(h) * slots) >> 32);
  }

  Parts p_;
  std::vector<std::uint32_t> seen_;
  std::uint32_t gen_ = 0;
  std::vector<std::uint32_t> forms_;  // scratch of a probe: the query's forms, then their starts
};

// A filter in front of a small table: every key of the table passes it, and
// most other words do not, so they are answered without hashing. A word
// sets one bit, chosen by its length and first and last bytes.
class KeyFilter {
 public:
  KeyFilter() = default;
  template <class Keys, class KeyOf>
  KeyFilter(const Keys& keys, KeyOf keyOf) {
    for (const auto& k : keys) Add(keyOf(k));
  }
  void Add(std::string_view s) {
    const std::uint32_t b = bit(s);
    bits_[b / 64] |= std::uint64_t(1) << (b % 64);
  }
  bool MayHave(std::string_view s) const {
    const std::uint32_t b = bit(s);
    return (bits_[b / 64] >> (b % 64)) & 1;
  }

 private:
  static std::uint32_t bit(std::string_view s) {
    if (s.empty()) return 0;
    const std::uint32_t h = static_cast<std::uint32_t>(s.size()) * 0x9E3779B1u ^
                            static_cast<unsigned char>(s.front()) * 0x85EBCA6Bu ^
                            static_cast<unsigned char>(s.back()) * 0xC2B2AE35u;
    return h >> 20;  // 4096 bits
  }

  std::uint64_t bits_[4096 / 64] = {};
};

// A blocked Bloom filter over the words of a script's lists: a word that is
// in them always passes; most words that are not fail at the cost of one
// hash and one cache line, before any list is searched.
class WordFilter {
 public:
  static constexpr std::size_t kBlockWords = 8;  // 512 bits, one cache line
  static std::vector<std::uint64_t> Build(std::span<const PackedList> lists);

  WordFilter() = default;
  explicit WordFilter(std::span<const std::uint64_t> blocks) : blocks_(blocks) {}
  // False only when the word is in none of the lists it was built from.
  bool MayHave(std::string_view word) const;
  // Asks for the word's block ahead of MayHave.
  void Prefetch(std::string_view word) const;

 private:
  std::span<const std::uint64_t> blocks_;
};

// The 32-bit hash a DeepIndex files a form under.
std::uint32_t FormHash(std::u32string_view form);

// ---- the engine's tables (image.cpp) ----

// Everything the engine reads, as views into one read-only image: the word
// lists, the ranks, the candidate indexes, the Persian stems and the
// gazetteer of proper names. The image is made by BuildImage, at build time
// for the program (and compiled into it) or at run time from any dictionary.
class Tables {
 public:
  // Reads an image in place; the bytes must outlive the tables. Fails when
  // the image is damaged or from another version of this code.
  static Result<std::shared_ptr<const Tables>> Open(std::span<const std::byte> image,
                                                    std::shared_ptr<const void> owner = nullptr);

  bool Known(text::Script script, std::string_view word) const;
  std::int32_t Rank(text::Script script, std::string_view word) const;
  // Known or ranked: in either of the script's lists.
  bool Listed(text::Script script, std::string_view word) const;
  // Asks for what Known, Rank and Listed read first, ahead of them.
  void PrefetchListed(text::Script script, std::string_view word) const;
  const PackedList& Ranked(text::Script script) const { return ranked_[slot(script)]; }
  const Index::Parts& IndexParts(text::Script script) const { return idx_[slot(script)]; }
  const DeepIndex::Parts& DeepParts(text::Script script) const { return deep_[slot(script)]; }
  const StringTable& Stems() const { return stems_; }
  // The gazetteer's spelling of a lower-case name, or empty.
  std::string_view GazetteerName(std::string_view key) const;
  std::size_t TotalWords() const { return total_; }

 private:
  static std::size_t slot(text::Script s) { return s == text::Script::Persian ? 1 : 0; }
  std::int32_t rankOf(std::size_t k, std::string_view word) const;

  std::shared_ptr<const void> owner_;
  PackedList valid_[2], ranked_[2];
  std::span<const std::uint32_t> rankSlots_[2];
  WordFilter filter_[2];
  Index::Parts idx_[2];
  DeepIndex::Parts deep_[2];
  StringTable stems_;
  StringTable gazKeys_;
  PackedList gazNames_;
  std::size_t total_ = 0;
};

// Builds the image of a dictionary's tables: the code that makes the image
// compiled into the program, and the engine's tables for any other
// dictionary. Fails when the lists break an assumption of the image (the
// ranks are the positions of first occurrences in the ranking lists).
Result<std::vector<std::byte>> BuildImage(const dict::Dict& d);

// The image compiled into the program, or an empty span when there is none.
std::span<const std::byte> EmbeddedImage();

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
