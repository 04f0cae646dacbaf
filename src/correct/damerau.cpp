// Edit distance with adjacent transpositions, and the edit script behind it.
#include <algorithm>
#include <array>
#include <cstring>

#include "correct/internal.hpp"
#include "text/utf8.hpp"

namespace halvex::correct {

namespace {

// One column of the bit-parallel table (one bit per letter of a, a step per
// letter of b), with the transposition term; dist is the bottom cell.
struct BitColumn {
  explicit BitColumn(std::int64_t la) : top(std::uint64_t(1) << (la - 1)), dist(la) {}

  void Step(std::uint64_t eq) {
    const std::uint64_t tr = ((~d0 & eq) << 1) & prevEq;
    d0 = (((eq & vp) + vp) ^ vp) | eq | vn | tr;
    const std::uint64_t hp = vn | ~(d0 | vp);
    const std::uint64_t hn = d0 & vp;
    if (hp & top) ++dist;
    if (hn & top) --dist;
    const std::uint64_t hp1 = (hp << 1) | 1;  // the top row grows by one per letter
    vp = (hn << 1) | ~(d0 | hp1);
    vn = d0 & hp1;
    prevEq = eq;
  }

  std::uint64_t top;
  std::uint64_t vp = ~std::uint64_t(0), vn = 0, d0 = 0, prevEq = 0;
  std::int64_t dist;
};

}  // namespace

std::int64_t DistBanded(std::u32string_view a, std::u32string_view b, std::int64_t limit) {
  const std::int64_t la = static_cast<std::int64_t>(a.size());
  const std::int64_t lb = static_cast<std::int64_t>(b.size());
  if (limit < 0) limit = 0;
  if (std::abs(la - lb) > limit) return limit + 1;
  if (la == 0) return lb;
  if (lb == 0) return la;

  const std::size_t width = static_cast<std::size_t>(lb) + 1;
  // Rows live on the stack for all but very long words.
  std::array<std::int64_t, 3 * 64> fixed;
  std::vector<std::int64_t> heap;
  std::int64_t* base;
  if (width <= 64) {
    base = fixed.data();
  } else {
    heap.resize(3 * width);
    base = heap.data();
  }
  std::int64_t* two = base;
  std::int64_t* prev = base + width;
  std::int64_t* cur = base + 2 * width;

  const std::int64_t big = limit + 1;
  for (std::size_t j = 0; j < width; ++j) prev[j] = big;
  for (std::int64_t j = 0; j <= std::min(lb, limit); ++j) prev[j] = j;
  for (std::size_t j = 0; j < width; ++j) two[j] = big;

  for (std::int64_t i = 1; i <= la; ++i) {
    cur[0] = i;
    const std::int64_t lo = std::max<std::int64_t>(1, i - limit);
    const std::int64_t hi = std::min(lb, i + limit);
    if (lo > 1) cur[lo - 1] = big;
    std::int64_t rowMin = big;
    for (std::int64_t j = lo; j <= hi; ++j) {
      const std::int64_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
      std::int64_t v = std::min({prev[j - 1] + cost, prev[j] + 1, cur[j - 1] + 1});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) v = std::min(v, two[j - 2] + cost);
      cur[j] = v;
      rowMin = std::min(rowMin, v);
    }
    for (std::int64_t j = hi + 1; j <= lb; ++j) cur[j] = big;
    if (rowMin > limit) return limit + 1;
    std::int64_t* old = two;
    two = prev;
    prev = cur;
    cur = old;
  }
  return prev[lb];
}

std::int64_t Dist(std::u32string_view a, std::u32string_view b, std::int64_t limit) {
  const std::int64_t la = static_cast<std::int64_t>(a.size());
  const std::int64_t lb = static_cast<std::int64_t>(b.size());
  if (limit < 0) limit = 0;
  if (std::abs(la - lb) > limit) return limit + 1;
  if (la == 0 || lb == 0) return la + lb;
  if (la > 64) return DistBanded(a, b, limit);

  // Bit-parallel form of the same table (one bit per letter of a, one step
  // per letter of b), with the transposition term: for words up to 64 code
  // points it costs a few word operations per letter instead of a band of
  // cells. Bit i of a letter's mask is set where a holds that letter.
  char32_t letters[64];
  std::uint64_t masks[64];
  int kinds = 0;
  for (std::int64_t i = 0; i < la; ++i) {
    int k = 0;
    while (k < kinds && letters[k] != a[static_cast<std::size_t>(i)]) ++k;
    if (k == kinds) {
      letters[kinds] = a[static_cast<std::size_t>(i)];
      masks[kinds++] = 0;
    }
    masks[k] |= std::uint64_t(1) << i;
  }
  BitColumn bits(la);
  for (char32_t c : b) {
    std::uint64_t eq = 0;
    for (int k = 0; k < kinds; ++k) {
      if (letters[k] == c) {
        eq = masks[k];
        break;
      }
    }
    bits.Step(eq);
  }
  return bits.dist > limit ? limit + 1 : bits.dist;
}

namespace {

// The letters of UTF-8 text: the bytes that begin a code point.
std::int64_t leadBytes(std::string_view s) {
  std::int64_t n = 0;
  for (const char c : s) n += text::IsContinuation(c) ? 0 : 1;
  return n;
}

}  // namespace

DistPattern::DistPattern(std::u32string_view a, std::string_view bytes)
    : bytes_(bytes), len_(static_cast<std::int64_t>(a.size())) {
  std::memset(ascii_, 0, sizeof ascii_);
  masks_[0] = 0;
  if (!Usable()) return;
  // ASCII letters first, so that the others are looked up among themselves.
  bool wide = false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const char32_t c = a[i];
    if (c >= 0x80) {
      wide = true;
      continue;
    }
    if (ascii_[c] == 0) {
      ascii_[c] = static_cast<std::uint8_t>(kinds_);
      letters_[kinds_] = c;
      masks_[kinds_++] = 0;
    }
    masks_[ascii_[c]] |= std::uint64_t(1) << i;
  }
  firstWide_ = kinds_;
  if (!wide) {
    // As many bytes as letters, none of them above U+007F.
    bytesAscii_ = bytes.size() == a.size();
    bytesExact_ = bytesAscii_;
    return;
  }
  // Every byte sequence that is not UTF-8 decodes to U+FFFD.
  bytesExact_ = std::find(a.begin(), a.end(), text::kRuneError) == a.end() && leadBytes(bytes) == len_;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const char32_t c = a[i];
    if (c < 0x80) continue;
    int k = firstWide_;
    while (k < kinds_ && letters_[k] != c) ++k;
    if (k == kinds_) {
      letters_[kinds_] = c;
      masks_[kinds_++] = 0;
    }
    masks_[k] |= std::uint64_t(1) << i;
  }
}

namespace {

// The distance of two UTF-8 words from what is left between their common
// prefix and suffix, where that settles it: nothing left of one word (the
// other's letters are inserted), one letter against one, a swapped pair, or
// one or two letters against two or one (two edits). -1 otherwise. The
// common ends of a pair are matched by some best alignment, with or without
// transpositions, so they change nothing. asciiA: a is all ASCII, so no
// common end can stop inside a letter.
std::int64_t nearDist(std::string_view a, bool asciiA, std::string_view b) {
  const std::size_t shorter = std::min(a.size(), b.size());
  std::size_t p = 0;
  while (p < shorter && a[p] == b[p]) ++p;
  // Equal bytes up to p: a letter cut at p is cut in both words.
  if (!asciiA) {
    while (p > 0 && ((p < a.size() && text::IsContinuation(a[p])) || (p < b.size() && text::IsContinuation(b[p])))) --p;
  }
  std::size_t q = 0;
  while (q < shorter - p && a[a.size() - 1 - q] == b[b.size() - 1 - q]) ++q;
  if (!asciiA) {
    while (q > 0 && text::IsContinuation(a[a.size() - q])) --q;
  }
  const std::string_view x = a.substr(p, a.size() - p - q);
  const std::string_view y = b.substr(p, b.size() - p - q);
  if (x.empty()) return leadBytes(y);
  if (y.empty()) return asciiA ? static_cast<std::int64_t>(x.size()) : leadBytes(x);
  if (x.size() > 8 || y.size() > 8) return -1;  // more than two letters each
  const std::int64_t nx = asciiA ? static_cast<std::int64_t>(x.size()) : leadBytes(x);
  const std::int64_t ny = leadBytes(y);
  if (nx == 1 && ny == 1) return 1;
  if (nx + ny == 3) return 2;  // no letter of the one is either end of the two
  if (nx == 2 && ny == 2) {
    // Both ends differ: a swap, or two substitutions.
    const std::size_t x1 = text::DecodeRune(x).width;
    const std::size_t y1 = text::DecodeRune(y).width;
    return x.substr(0, x1) == y.substr(y1) && x.substr(x1) == y.substr(0, y1) ? 1 : 2;
  }
  return -1;
}

}  // namespace

inline std::uint64_t DistPattern::eqOf(char32_t c) const {
  if (c < 0x80) return masks_[ascii_[c]];
  for (int k = firstWide_; k < kinds_; ++k) {
    if (letters_[k] == c) return masks_[k];
  }
  return 0;
}

std::int64_t DistPattern::Dist(std::string_view s, std::int64_t lb, std::int64_t limit) const {
  // The same steps as Dist, letter by letter of b.
  const std::int64_t la = len_;
  if (limit < 0) limit = 0;
  if (std::abs(la - lb) > limit) return limit + 1;
  if (la == 0 || lb == 0) return la + lb;
  if (bytesExact_) {
    if (const std::int64_t near = nearDist(bytes_, bytesAscii_, s); near >= 0) return near > limit ? limit + 1 : near;
  }
  BitColumn bits(la);
  std::size_t at = 0;
  while (at < s.size()) {
    char32_t c = static_cast<unsigned char>(s[at]);
    if (c < 0x80) {
      ++at;
    } else {
      const text::Decoded d = text::DecodeRune(s.substr(at));
      c = d.rune;
      at += d.width;
    }
    const std::uint64_t eq = eqOf(c);
    bits.Step(eq);
  }
  return bits.dist > limit ? limit + 1 : bits.dist;
}

std::optional<std::vector<Edit>> DiffScript(std::u32string_view a, std::u32string_view b, std::int64_t limit) {
  std::vector<Edit> out;
  if (!DiffScriptInto(a, b, limit, out)) return std::nullopt;
  return out;
}

namespace {

// The script of a pair at most one edit apart, found from the common prefix
// and suffix: true with the script in out (nothing for equal words), false
// when the pair is further apart. It is the table's script: the walk back
// from the last cell takes a match wherever one keeps the cost, so an
// inserted or deleted letter inside a run of one letter goes to the first
// place of the run ("helo" to "hello" inserts the first l).
bool nearScript(std::u32string_view a, std::u32string_view b, std::vector<Edit>& out) {
  const std::size_t la = a.size();
  const std::size_t lb = b.size();
  const std::size_t shorter = std::min(la, lb);
  std::size_t prefix = 0;
  while (prefix < shorter && a[prefix] == b[prefix]) ++prefix;
  if (la == lb) {
    if (prefix == la) return true;
    std::size_t suffix = 0;
    while (suffix < la - prefix && a[la - 1 - suffix] == b[lb - 1 - suffix]) ++suffix;
    const auto p = static_cast<std::int64_t>(prefix);
    if (prefix + suffix + 1 == la) {
      out.push_back({EditKind::Substitution, p, p, a[prefix], b[prefix]});
      return true;
    }
    if (prefix + suffix + 2 == la && a[prefix] == b[prefix + 1] && a[prefix + 1] == b[prefix]) {
      out.push_back({EditKind::Transposition, p, p, a[prefix], b[prefix + 1]});
      return true;
    }
    return false;
  }
  if (la + 1 != lb && lb + 1 != la) return false;
  std::size_t suffix = 0;
  while (suffix < shorter && a[la - 1 - suffix] == b[lb - 1 - suffix]) ++suffix;
  if (prefix + suffix < shorter) return false;
  const std::size_t at = shorter - suffix;
  if (lb > la) {
    out.push_back({EditKind::Insertion, 0, static_cast<std::int64_t>(at), 0, b[at]});
  } else {
    out.push_back({EditKind::Deletion, static_cast<std::int64_t>(at), 0, a[at], 0});
  }
  return true;
}

}  // namespace

bool DiffScriptInto(std::u32string_view a, std::u32string_view b, std::int64_t limit, std::vector<Edit>& out) {
  out.clear();
  const std::int64_t la = static_cast<std::int64_t>(a.size());
  const std::int64_t lb = static_cast<std::int64_t>(b.size());
  if ((la == 0 && lb == 0) || std::abs(la - lb) > limit) return false;
  if (nearScript(a, b, out)) {
    if (static_cast<std::int64_t>(out.size()) <= limit) return true;
    out.clear();
    return false;
  }
  return DiffScriptTable(a, b, limit, out);
}

bool DiffScriptTable(std::u32string_view a, std::u32string_view b, std::int64_t limit, std::vector<Edit>& out) {
  out.clear();
  const std::int64_t la = static_cast<std::int64_t>(a.size());
  const std::int64_t lb = static_cast<std::int64_t>(b.size());
  if ((la == 0 && lb == 0) || std::abs(la - lb) > limit) return false;

  const std::size_t w = static_cast<std::size_t>(lb) + 1;
  const std::size_t cells = static_cast<std::size_t>(la + 1) * w;
  // Tables live on the stack for words of ordinary length. A cell holds at
  // most the larger of its two prefix lengths, so 32 bits are plenty.
  constexpr std::size_t kStackCells = 32 * 32;
  std::array<std::int32_t, kStackCells> costStack;
  std::array<EditKind, kStackCells> kindStack;
  std::vector<std::int32_t> costHeap;
  std::vector<EditKind> kindHeap;
  std::int32_t* cost = costStack.data();
  EditKind* kind = kindStack.data();
  if (cells > kStackCells) {
    costHeap.resize(cells);
    kindHeap.resize(cells);
    cost = costHeap.data();
    kind = kindHeap.data();
  }
  // Only a band around the diagonal is worked out: a cell further than the
  // limit from it costs more than the limit, which is what the table holds
  // for any such cost (the limit + 1, reached by no edit).
  // Only the cells the band reads are set: the first row and column, the
  // band, and one cell on either side of it in each row.
  const std::int64_t inf = limit + 1;
  const auto infCell = static_cast<std::int32_t>(std::min<std::int64_t>(inf, la + lb + 1));
  cost[0] = 0;
  kind[0] = EditKind::Match;
  auto at = [w](std::int64_t i, std::int64_t j) { return static_cast<std::size_t>(i) * w + static_cast<std::size_t>(j); };
  for (std::int64_t j = 1; j <= lb; ++j) {
    cost[at(0, j)] = static_cast<std::int32_t>(j);
    kind[at(0, j)] = EditKind::Insertion;
  }
  for (std::int64_t i = 1; i <= la; ++i) {
    cost[at(i, 0)] = static_cast<std::int32_t>(i);
    kind[at(i, 0)] = EditKind::Deletion;
  }
  for (std::int64_t i = 1; i <= la; ++i) {
    const std::int64_t lo = std::max<std::int64_t>(1, i - limit);
    const std::int64_t hi = std::min<std::int64_t>(lb, i + limit);
    if (lo > 1) {
      cost[at(i, lo - 1)] = infCell;
      kind[at(i, lo - 1)] = EditKind::Match;
    }
    if (hi < lb) {
      cost[at(i, hi + 1)] = infCell;
      kind[at(i, hi + 1)] = EditKind::Match;
    }
    std::int32_t* row = cost + at(i, 0);
    const std::int32_t* up = row - w;
    const std::int32_t* up2 = i > 1 ? up - w : nullptr;
    EditKind* kinds = kind + at(i, 0);
    const char32_t ai = a[static_cast<std::size_t>(i - 1)];
    const char32_t aBefore = i > 1 ? a[static_cast<std::size_t>(i - 2)] : 0;
    // Cells are worked out in 32 bits, starting from infCell: a cell that
    // reaches it lies on no path of the script, whatever its kind.
    for (std::int64_t j = lo; j <= hi; ++j) {
      const char32_t bj = b[static_cast<std::size_t>(j - 1)];
      const std::int32_t diag = up[j - 1];
      std::int32_t best = infCell;
      EditKind k = EditKind::Match;
      if (ai == bj) {
        if (diag < best) best = diag;
      } else if (diag + 1 < best) {
        best = diag + 1;
        k = EditKind::Substitution;
      }
      if (up[j] + 1 < best) {
        best = up[j] + 1;
        k = EditKind::Deletion;
      }
      if (row[j - 1] + 1 < best) {
        best = row[j - 1] + 1;
        k = EditKind::Insertion;
      }
      if (up2 != nullptr && j > 1 && ai == b[static_cast<std::size_t>(j - 2)] && aBefore == bj &&
          up2[j - 2] + 1 < best) {
        best = up2[j - 2] + 1;
        k = EditKind::Transposition;
      }
      row[j] = best;
      kinds[j] = k;
    }
  }
  if (cost[at(la, lb)] > limit) return false;

  out.reserve(static_cast<std::size_t>(cost[at(la, lb)]));
  std::int64_t i = la, j = lb;
  while (i > 0 || j > 0) {
    switch (kind[at(i, j)]) {
      case EditKind::Substitution:
        out.push_back({EditKind::Substitution, i - 1, j - 1, a[i - 1], b[j - 1]});
        --i, --j;
        break;
      case EditKind::Insertion:
        out.push_back({EditKind::Insertion, 0, j - 1, 0, b[j - 1]});
        --j;
        break;
      case EditKind::Deletion:
        out.push_back({EditKind::Deletion, i - 1, 0, a[i - 1], 0});
        --i;
        break;
      case EditKind::Transposition:
        out.push_back({EditKind::Transposition, i - 2, j - 2, a[i - 2], b[j - 1]});
        i -= 2, j -= 2;
        break;
      case EditKind::Match:
        --i, --j;
        break;
    }
  }
  std::reverse(out.begin(), out.end());
  return true;
}

}  // namespace halvex::correct
