/*
 * Answers category, white-space and case questions about single code points by searching constant
 * tables. Most predicates reduce to Category, a two-stage array lookup, followed by a test on the
 * order of the Cat values. White space and case mapping use binary search over sorted ranges
 * instead. ASCII is often settled by plain comparisons before a table is touched.
 */
#include "text/unicode.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>

namespace halvex::text::uni {
namespace {

struct CpRange {
  char32_t first;
  char32_t last;
};

// Every code point first, first+stride, ..., last maps to itself plus delta.
struct CaseRun {
  char32_t first;
  char32_t last;
  std::uint8_t stride;
  std::int32_t delta;
};

#include "text/unicode_tables.inc"

// The table must be sorted by first, without overlaps. The search finds the first range starting
// after r, so the one before it is the sole candidate.
template <std::size_t N>
bool inRanges(const CpRange (&table)[N], char32_t r) {
  const auto* it = std::upper_bound(std::begin(table), std::end(table), r,
                                    [](char32_t v, const CpRange& x) { return v < x.first; });
  if (it == std::begin(table)) return false;
  --it;
  return r <= it->last;
}

template <std::size_t N>
char32_t mapCase(const CaseRun (&table)[N], char32_t r) {
  const auto* it = std::upper_bound(std::begin(table), std::end(table), r,
                                    [](char32_t v, const CaseRun& x) { return v < x.first; });
  if (it == std::begin(table)) return r;
  --it;
  // The stride lets one run cover alternating letters: with first 0x100 and stride 2, 0x102 is
  // mapped but 0x101 is returned unchanged.
  if (r > it->last || (r - it->first) % it->stride != 0) return r;
  return static_cast<char32_t>(static_cast<std::int32_t>(r) + it->delta);
}

// Reordering Cat would break each predicate built on this.
constexpr bool in(Cat c, Cat lo, Cat hi) { return c >= lo && c <= hi; }

}  // namespace

Cat Category(char32_t r) {
  // Keeps the index into kCatStage1 within the code point range.
  if (r > 0x10FFFF) return Cat::Cn;
  const unsigned block = kCatStage1[r >> kCatBlockShift];
  // The high bits choose a block, which equal blocks can share, and the low bits choose the entry
  // inside it.
  return static_cast<Cat>(kCatStage2[(block << kCatBlockShift) | (r & ((1u << kCatBlockShift) - 1))]);
}

bool IsLetter(char32_t r) {
  // Setting bit 0x20 folds capitals onto small letters: 'A' 0x41 becomes 0x61, while '@' 0x40
  // becomes 0x60, just below 'a'.
  if (r < 0x80) return (r | 0x20) >= 'a' && (r | 0x20) <= 'z';
  return in(Category(r), Cat::Lu, Cat::Lo);
}
bool IsUpper(char32_t r) {
  if (r < 0x80) return r >= 'A' && r <= 'Z';
  return Category(r) == Cat::Lu;
}
bool IsLower(char32_t r) {
  if (r < 0x80) return r >= 'a' && r <= 'z';
  return Category(r) == Cat::Ll;
}
bool IsMark(char32_t r) { return in(Category(r), Cat::Mn, Cat::Me); }
bool IsNonspacingMark(char32_t r) { return Category(r) == Cat::Mn; }
bool IsDigit(char32_t r) {
  if (r < 0x80) return r >= '0' && r <= '9';
  return Category(r) == Cat::Nd;
}
bool IsNumber(char32_t r) { return in(Category(r), Cat::Nd, Cat::No); }
bool IsPunct(char32_t r) { return in(Category(r), Cat::Pc, Cat::Po); }
bool IsSymbol(char32_t r) { return in(Category(r), Cat::Sm, Cat::So); }
bool IsSpace(char32_t r) {
  if (r < 0x80) return r == ' ' || (r >= 0x09 && r <= 0x0D);
  return inRanges(kWhiteSpace, r);
}
bool IsPrint(char32_t r) {
  if (r == ' ') return true;
  // Lu to So spans letters, marks, numbers, punctuation and symbols; separators and controls lie
  // outside it.
  return in(Category(r), Cat::Lu, Cat::So);
}

char32_t ToUpper(char32_t r) {
  if (r < 0x80) return (r >= 'a' && r <= 'z') ? r - 0x20 : r;
  return mapCase(kToUpper, r);
}
char32_t ToLower(char32_t r) {
  if (r < 0x80) return (r >= 'A' && r <= 'Z') ? r + 0x20 : r;
  return mapCase(kToLower, r);
}

const char* UnicodeVersion() { return kUnicodeVersion; }

}  // namespace halvex::text::uni
