// The candidate index: a deletion-neighbourhood lookup over one ranking list.
#include <algorithm>
#include <cstring>

#include "correct/internal.hpp"
#include "text/text.hpp"
#include "text/utf8.hpp"

namespace halvex::correct {

namespace {

constexpr std::uint64_t kBasis = 14695981039346656037ull;
constexpr std::uint64_t kPrime = 1099511628211ull;
constexpr std::uint32_t kCountBits = 6;  // counts up to 48 fit in 6 bits
constexpr std::size_t kWindow = 4;       // slots a probe compares at once (a line's worth)
constexpr std::uint32_t kMaxPool = 1u << (32 - kCountBits);

inline std::uint64_t step(std::uint64_t h, char c) {
  h ^= static_cast<unsigned char>(c);
  return h * kPrime;
}

// The forms of a word are hashed as polynomials in kRadix over their units
// (bytes here, code points in the deep index; Horner's rule, modulo 2^64),
// their length added at the end: with P[k] the polynomial of w[0, k) and B
// the radix, w without the units [i, i + d) is P[i]·B^m + (P[n] - P[i + d]·B^m),
// m = n - i - d, so that each form costs a few multiplications instead of a
// pass over its units. Forms of different lengths never meet, and equal
// polynomials of unequal length are not alike.
constexpr std::uint64_t kRadix = 0x9E3779B97F4A7C15ull;
constexpr std::uint64_t kLengthStep = 0xD6E8FEB86659FD93ull;
constexpr std::size_t kFormBytes = 128;  // longer words: each form built and hashed

inline std::uint64_t unit(char c) { return static_cast<unsigned char>(c); }
inline std::uint64_t unit(char32_t c) { return static_cast<std::uint64_t>(c); }

// prefix[k] = P[k] and power[k] = B^k for k up to w.size().
template <typename C>
void prefixPolynomials(std::basic_string_view<C> w, std::uint64_t* prefix, std::uint64_t* power) {
  prefix[0] = 0;
  power[0] = 1;
  for (std::size_t k = 0; k < w.size(); ++k) {
    prefix[k + 1] = prefix[k] * kRadix + unit(w[k]);
    power[k + 1] = power[k] * kRadix;
  }
}

inline std::uint64_t formHash(std::string_view s) {
  std::uint64_t h = 0;
  for (char c : s) h = h * kRadix + unit(c);
  return h + s.size() * kLengthStep;
}

// Calls f with the hash of every variant of w: w itself, then w without its
// code point at each position in turn, skipping a position whose code point
// equals the one before it.
template <typename F>
void variantHashes(std::string_view w, F&& f) {
  const std::size_t n = w.size();
  if (n > kFormBytes) {
    f(formHash(w));
    std::string form;
    std::size_t i = 0;
    char32_t before = 0;
    while (i < n) {
      const text::Decoded d = text::DecodeRune(w.substr(i));
      if (i == 0 || d.rune != before) {
        form.assign(w.substr(0, i)).append(w.substr(i + d.width));
        f(formHash(form));
      }
      before = d.rune;
      i += d.width;
    }
    return;
  }
  std::uint64_t prefix[kFormBytes + 1];  // P[k]
  std::uint64_t power[kFormBytes + 1];   // B^k
  prefixPolynomials(w, prefix, power);
  const std::uint64_t whole = prefix[n];
  f(whole + n * kLengthStep);
  const auto without = [&](std::size_t i, std::size_t d) {
    const std::size_t m = n - i - d;
    return prefix[i] * power[m] + (whole - prefix[i + d] * power[m]) + (n - d) * kLengthStep;
  };
  if (text::IsAscii(w)) {
    // Every code point one byte: no decoding.
    for (std::size_t i = 0; i < n; ++i) {
      if (i == 0 || w[i] != w[i - 1]) f(without(i, 1));
    }
    return;
  }
  char32_t before = 0;
  std::size_t i = 0;
  while (i < n) {
    const text::Decoded d = text::DecodeRune(w.substr(i));
    if (i == 0 || d.rune != before) f(without(i, d.width));
    before = d.rune;
    i += d.width;
  }
}

// FNV-1a leaves the top bits nearly unchanged by the last byte, so hashes are
// filed under a bijective mix of themselves: distinct hashes stay distinct.
inline std::uint64_t mix(std::uint64_t h) {
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdull;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ull;
  h ^= h >> 33;
  return h;
}

struct Entry {
  std::uint64_t key;
  std::int32_t pos;
};

}  // namespace

std::uint64_t LetterMask(std::u32string_view s) {
  std::uint64_t m = 0;
  for (char32_t c : s) m |= std::uint64_t(1) << (c & 63);
  return m;
}

std::uint64_t LetterMask(std::string_view s) {
  std::uint64_t m = 0;
  for (char32_t c : text::Runes(s)) m |= std::uint64_t(1) << (c & 63);
  return m;
}

std::uint64_t HashString(std::string_view s) {
  std::uint64_t h = kBasis;
  for (char c : s) h = step(h, c);
  return h;
}

namespace {

// Where a word's bits lie: its block, and six bit positions in it.
struct FilterProbe {
  std::size_t block;
  std::uint64_t bits;  // six 9-bit positions from bit 10 up
};

inline FilterProbe filterProbe(std::string_view w, std::size_t blocks) {
  const std::uint64_t h = mix(HashString(w));
  return {static_cast<std::size_t>(((h >> 32) * blocks) >> 32), h * 0x9E3779B97F4A7C15ull};
}

}  // namespace

std::vector<std::uint64_t> WordFilter::Build(std::span<const PackedList> lists) {
  std::size_t n = 0;
  for (const PackedList& l : lists) n += l.size();
  // About 12 bits a word: roughly one unknown word in a hundred passes.
  const std::size_t blocks = std::max<std::size_t>(1, (n * 12 + 511) / 512);
  std::vector<std::uint64_t> out(blocks * kBlockWords, 0);
  for (const PackedList& l : lists) {
    for (std::size_t i = 0; i < l.size(); ++i) {
      const FilterProbe p = filterProbe(l[i], blocks);
      std::uint64_t* b = out.data() + p.block * kBlockWords;
      for (int k = 0; k < 6; ++k) {
        const auto bit = static_cast<unsigned>(p.bits >> (10 + 9 * k)) & 511u;
        b[bit >> 6] |= std::uint64_t(1) << (bit & 63);
      }
    }
  }
  return out;
}

bool WordFilter::MayHave(std::string_view word) const {
  const std::size_t blocks = blocks_.size() / kBlockWords;
  if (blocks == 0) return true;
  const FilterProbe p = filterProbe(word, blocks);
  const std::uint64_t* b = blocks_.data() + p.block * kBlockWords;
  for (int k = 0; k < 6; ++k) {
    const auto bit = static_cast<unsigned>(p.bits >> (10 + 9 * k)) & 511u;
    if ((b[bit >> 6] & (std::uint64_t(1) << (bit & 63))) == 0) return false;
  }
  return true;
}

void WordFilter::Prefetch(std::string_view word) const {
  const std::size_t blocks = blocks_.size() / kBlockWords;
  if (blocks == 0) return;
  __builtin_prefetch(blocks_.data() + filterProbe(word, blocks).block * kBlockWords);
}

Index::Index(const Parts& parts) : p_(parts) { seen_.assign(p_.words.size(), 0); }

void Index::refresh() {
  p_.words = {wordOff_, wordText_};
  p_.entries = entries_;
  p_.pool = pool_;
  p_.info = info_;
}

Index::Index(const std::vector<std::string>& words) {
  wordOff_.reserve(words.size() + 1);
  for (const std::string& w : words) {
    wordOff_.push_back(static_cast<std::uint32_t>(wordText_.size()));
    wordText_ += w;
  }
  wordOff_.push_back(static_cast<std::uint32_t>(wordText_.size()));
  // Every (variant, word) pair is hashed once, in list order.
  std::size_t bound = 0;  // a word has at most one variant more than code points
  for (const std::string& w : words) bound += static_cast<std::size_t>(text::RuneLen(w)) + 1;
  std::vector<Entry> pairs;
  pairs.reserve(bound);
  for (std::size_t i = 0; i < words.size(); ++i) {
    variantHashes(words[i], [&](std::uint64_t h) { pairs.push_back({mix(h), static_cast<std::int32_t>(i)}); });
  }
  const std::size_t total = pairs.size();

  // Sorted by key, first by the top bits (about one key per value), then
  // within each.
  int bits = 4;
  while (bits < 30 && (std::size_t(1) << (bits + 1)) <= total) ++bits;
  const int shift = 64 - bits;
  const std::size_t slots = std::size_t(1) << bits;

  // Stable counting sort by directory slot, in two steps (the top 8 bits
  // into a second array, then the rest of the slot bits within each top
  // group, which fits in cache); then by key within each slot, so that
  // equal keys form runs in list order.
  const int hiBits = std::min(bits, 8);
  const int hiShift = 64 - hiBits;
  std::vector<std::uint32_t> hiAt((std::size_t(1) << hiBits) + 1, 0);
  for (const Entry& e : pairs) ++hiAt[(e.key >> hiShift) + 1];
  for (std::size_t b = 0; b + 1 < hiAt.size(); ++b) hiAt[b + 1] += hiAt[b];
  std::vector<Entry> sorted(total);
  {
    std::vector<std::uint32_t> cursor(hiAt.begin(), hiAt.end() - 1);
    for (const Entry& e : pairs) sorted[cursor[e.key >> hiShift]++] = e;
    std::vector<Entry>().swap(pairs);
  }
  std::vector<std::uint32_t> at(slots + 1, 0);
  for (const Entry& e : sorted) ++at[(e.key >> shift) + 1];
  for (std::size_t b = 0; b < slots; ++b) at[b + 1] += at[b];
  {
    std::vector<Entry> group;
    for (std::size_t g = 0; g + 1 < hiAt.size(); ++g) {
      const std::uint32_t lo = hiAt[g], hi = hiAt[g + 1];
      if (hi - lo < 2) continue;
      group.assign(sorted.begin() + lo, sorted.begin() + hi);
      // Slots of this group are contiguous; spread the group over them.
      const std::size_t first = static_cast<std::size_t>(group.front().key >> shift) & ~((slots >> hiBits) - 1);
      std::vector<std::uint32_t> cursor(at.begin() + static_cast<std::ptrdiff_t>(first),
                                        at.begin() + static_cast<std::ptrdiff_t>(first + (slots >> hiBits)));
      for (const Entry& e : group) sorted[cursor[(e.key >> shift) - first]++] = e;
    }
  }
  auto byKey = [](const Entry& a, const Entry& b) { return a.key < b.key; };
  for (std::size_t b = 0; b < slots; ++b) {
    const std::uint32_t lo = at[b], hi = at[b + 1];
    if (hi - lo < 2) continue;
    if (hi - lo <= 16) {
      for (std::uint32_t i = lo + 1; i < hi; ++i) {
        const Entry x = sorted[i];
        std::uint32_t j = i;
        for (; j > lo && x.key < sorted[j - 1].key; --j) sorted[j] = sorted[j - 1];
        sorted[j] = x;
      }
    } else {
      std::stable_sort(sorted.begin() + lo, sorted.begin() + hi, byKey);
    }
  }

  // One bucket per distinct key holding its first kBucketCap words; sized
  // exactly by a counting pass first.
  {
    std::size_t keys = 0, pool = 0;
    for (std::size_t i = 0; i < sorted.size();) {
      std::size_t j = i;
      while (j < sorted.size() && sorted[j].key == sorted[i].key) ++j;
      ++keys;
      pool += std::min<std::size_t>(j - i, kBucketCap);
      i = j;
    }
    entries_.reserve(keys);
    pool_.reserve(std::min<std::size_t>(pool, kMaxPool));
  }
  std::size_t filed = 0;  // words filed so far, whether in the pool or inline
  for (std::size_t i = 0; i < sorted.size();) {
    std::size_t j = i;
    while (j < sorted.size() && sorted[j].key == sorted[i].key) ++j;
    const std::size_t n = std::min<std::size_t>(j - i, kBucketCap);
    if (filed + n <= kMaxPool) {
      filed += n;
      const auto pos = static_cast<std::uint32_t>(sorted[i].pos);
      if (n == 1 && pos < kMaxPool) {
        entries_.push_back({sorted[i].key, (pos << kCountBits) | kInline});
      } else {
        entries_.push_back(
            {sorted[i].key, static_cast<std::uint32_t>(pool_.size() << kCountBits) | static_cast<std::uint32_t>(n)});
        for (std::size_t k = i; k < i + n; ++k) pool_.push_back(sorted[k].pos);
      }
    }
    i = j;
  }
  place();
  info_.resize(words.size());
  for (std::size_t i = 0; i < words.size(); ++i) {
    WordInfo& in = info_[i];
    in.mask = LetterMask(words[i]);
    in.off = wordOff_[i];
    in.bytes = wordOff_[i + 1] - wordOff_[i];
    if (in.bytes <= WordInfo::kInlineText) std::memcpy(in.text, words[i].data(), in.bytes);
    in.runes = static_cast<std::uint8_t>(std::min(text::RuneLen(words[i]), 255));
  }
  seen_.assign(words.size(), 0);
  refresh();
}

void Index::place() {
  // The keys in ascending order, each in the first free slot from its home
  // on: about three slots for every four keys, so that a key is found a
  // slot or two from its home, mostly in the home slot's cache line.
  std::vector<IndexEntry> dense;
  dense.swap(entries_);
  const std::uint64_t slots = std::max<std::uint64_t>(1, dense.size() + dense.size() / 3);
  p_.slots = slots;
  std::size_t next = 0;
  for (const IndexEntry& e : dense) {
    const std::size_t at = std::max<std::size_t>(home(e.key), next);
    if (entries_.size() < at) entries_.resize(at);
    entries_.push_back(e);
    next = at + 1;
  }
  entries_.resize(std::max<std::size_t>(entries_.size(), slots) + 1);  // a run always ends
}

void Index::Ask(std::string_view query) {
  asked_ = 0;
  if (p_.slots == 0) return;
  // The forms of a query lie far apart in tables much larger than the
  // caches: the lines of each form are asked for as soon as its hash is
  // known, so that their fetches overlap with one another, with the hashing
  // of the rest and with what the caller does before Found; then the pool
  // runs and the records of the words found. A query has at most one form
  // more than it has bytes.
  if (keys_.size() < query.size() + 1) {
    keys_.resize(query.size() + 1);
    vals_.resize(query.size() + 1);
  }
  std::uint64_t* const keys = keys_.data();
  std::size_t n = 0;
  const IndexEntry* const entries = p_.entries.data();
  const std::size_t last = p_.entries.size() - 1;
  variantHashes(query, [&](std::uint64_t h) {
    const std::uint64_t key = mix(h);
    const std::size_t at = home(key);
    __builtin_prefetch(entries + at);
    __builtin_prefetch(entries + std::min(at + 3, last));
    keys[n++] = key;
  });
  asked_ = n;
}

const std::vector<std::int32_t>& Index::Found() {
  if (++gen_ == 0) {
    std::fill(seen_.begin(), seen_.end(), 0);
    gen_ = 1;
  }
  scratch_.clear();
  const std::size_t n = asked_;
  asked_ = 0;
  if (n == 0) return scratch_;
  const std::uint64_t* const keys = keys_.data();
  const IndexEntry* const entries = p_.entries.data();
  const std::size_t last = p_.entries.size() - 1;
  std::uint32_t* const vals = vals_.data();
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint64_t key = keys[i];
    std::uint32_t val = kAbsent;
    const std::size_t at = home(key);
    const IndexEntry* e = entries + at;
    // Keys ascend from their home slot on, and a run ends at an empty slot.
    // A key filed lies in its home slot's run and nowhere else, and most runs
    // are short: the first slots are compared without a branch on each (an
    // empty slot's value is kAbsent), the rest of a longer run one by one.
    if (at + kWindow <= last) {
      for (std::size_t j = 0; j < kWindow; ++j) val |= e[j].key == key ? e[j].val : kAbsent;
      if (val == kAbsent && e[kWindow - 1].val != kAbsent && e[kWindow - 1].key < key) e += kWindow;
      else e = nullptr;
    }
    for (; e != nullptr && e->val != kAbsent && e->key <= key; ++e) {
      if (e->key == key) {
        val = e->val;
        break;
      }
    }
    vals[i] = val;
    if (val == kAbsent) continue;
    const std::uint32_t start = val >> kCountBits;
    if ((val & ((1u << kCountBits) - 1)) == kInline) {
      __builtin_prefetch(p_.info.data() + start);
    } else {
      __builtin_prefetch(p_.pool.data() + start);
    }
  }
  auto add = [this](std::int32_t pos) {
    if (seen_[static_cast<std::size_t>(pos)] == gen_) return;
    seen_[static_cast<std::size_t>(pos)] = gen_;
    scratch_.push_back(pos);
  };
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint32_t val = vals[i];
    if (val == kAbsent) continue;
    const std::uint32_t start = val >> kCountBits;
    const std::uint32_t count = val & ((1u << kCountBits) - 1);
    if (count == kInline) {
      add(static_cast<std::int32_t>(start));
      continue;
    }
    for (std::uint32_t k = 0; k < count; ++k) add(p_.pool[start + k]);
  }
  return scratch_;
}

}  // namespace halvex::correct

namespace halvex::correct {

namespace {

// The deep index's forms are polynomials over code points (see kRadix), cut
// to 32 bits.
inline std::uint32_t finishForm(std::uint64_t poly, std::size_t length) {
  // The top bits of the polynomial depend on every code point; one
  // multiplication brings the lower ones into the 32 bits kept.
  const std::uint64_t h = poly + length * kLengthStep;
  return static_cast<std::uint32_t>(((h ^ (h >> 29)) * 0xBF58476D1CE4E5B9ull) >> 32);
}

}  // namespace

std::uint32_t FormHash(std::u32string_view form) {
  std::uint64_t h = 0;
  for (char32_t c : form) h = h * kRadix + static_cast<std::uint64_t>(c);
  return finishForm(h, form.size());
}

namespace {

// Calls f with FormHash of every form of w with up to two code points taken
// out (a form may come more than once), without building the forms. With
// P[k] the polynomial of w[0, k) and B the radix, the form without w[i] is
// D1[i] = P[i]·B^(n-1-i) + (the polynomial of w[i+1, n)), and the form
// without w[i] and w[j], i < j, is A[i] + D1[j], A[i] = (P[i] - P[i+1])·B^(n-2-i).
template <typename F>
void deletionForms(std::u32string_view w, F&& f) {
  const std::size_t n = w.size();
  constexpr std::size_t kMost = 64;
  if (n > kMost) {
    // Longer than any word of a list: each form built and hashed.
    std::u32string form;
    f(FormHash(w));
    for (std::size_t i = 0; i < n; ++i) {
      form.assign(w.substr(0, i)).append(w.substr(i + 1));
      f(FormHash(form));
      for (std::size_t j = i + 1; j < n; ++j) {
        form.assign(w.substr(0, i)).append(w.substr(i + 1, j - i - 1)).append(w.substr(j + 1));
        f(FormHash(form));
      }
    }
    return;
  }
  std::uint64_t prefix[kMost + 1];  // P[k]
  std::uint64_t power[kMost + 1];   // B^k
  prefixPolynomials(w, prefix, power);
  f(finishForm(prefix[n], n));
  if (n == 0) return;
  // D1 from the right: the polynomial of w[i + 1, n) grows by w[i + 1]
  // times the power of its length.
  std::uint64_t one[kMost];
  std::uint64_t suffix = 0;
  for (std::size_t i = n; i-- > 0;) {
    one[i] = prefix[i] * power[n - 1 - i] + suffix;
    suffix += static_cast<std::uint64_t>(w[i]) * power[n - 1 - i];
  }
  for (std::size_t i = 0; i < n; ++i) {
    f(finishForm(one[i], n - 1));
    if (i + 1 == n) break;
    const std::uint64_t a = (prefix[i] - prefix[i + 1]) * power[n - 2 - i];
    for (std::size_t j = i + 1; j < n; ++j) f(finishForm(a + one[j], n - 2));
  }
}

}  // namespace

DeepIndex::Built DeepIndex::Build(const PackedList& ranked) {
  Built b;
  b.covered = static_cast<std::uint32_t>(std::min(ranked.size(), kWords));
  std::vector<std::uint64_t> pairs;  // hash << 32 | position
  std::vector<std::uint32_t> forms;
  for (std::uint32_t i = 0; i < b.covered; ++i) {
    forms.clear();
    deletionForms(text::ToRunes(ranked[i]), [&](std::uint32_t h) { forms.push_back(h); });
    std::sort(forms.begin(), forms.end());
    forms.erase(std::unique(forms.begin(), forms.end()), forms.end());
    for (std::uint32_t h : forms) pairs.push_back(std::uint64_t(h) << 32 | i);
  }
  std::sort(pairs.begin(), pairs.end());
  std::size_t keys = 0;
  for (std::size_t k = 0; k < pairs.size(); ++k) keys += k == 0 || (pairs[k] >> 32) != (pairs[k - 1] >> 32) ? 1 : 0;
  // About three slots for every four forms, as in the distance-1 index.
  b.slots = std::max<std::uint64_t>(1, keys + keys / 3);
  std::size_t next = 0;
  for (std::size_t k = 0; k < pairs.size(); ++k) {
    const auto h = static_cast<std::uint32_t>(pairs[k] >> 32);
    if (k == 0 || h != static_cast<std::uint32_t>(pairs[k - 1] >> 32)) {
      if (k > 0) b.words.push_back(kEnd);
      const std::size_t at = std::max(home(h, b.slots), next);
      if (b.entries.size() < at) b.entries.resize(at);
      b.entries.push_back({h, static_cast<std::uint32_t>(b.words.size())});
      next = at + 1;
    }
    b.words.push_back(static_cast<std::uint16_t>(pairs[k]));
  }
  if (!pairs.empty()) b.words.push_back(kEnd);
  b.entries.resize(std::max<std::size_t>(b.entries.size(), b.slots) + 1);  // a run always ends
  return b;
}

void DeepIndex::Probe(std::u32string_view q, std::size_t n, std::vector<std::int32_t>& out) {
  out.clear();
  if (p_.slots == 0) return;
  if (seen_.size() != p_.covered) seen_.assign(p_.covered, 0);
  if (++gen_ == 0) {
    std::fill(seen_.begin(), seen_.end(), 0);
    gen_ = 1;
  }
  // The forms' slots are asked for as soon as their hashes are known, then
  // their words, each before any is read (see Index::Candidates). A query
  // of m code points has 1 + m + m(m-1)/2 forms.
  const std::size_t m = q.size();
  const std::size_t count = 1 + m + m * (m - 1) / 2;
  if (forms_.size() < count) forms_.resize(count);
  std::uint32_t* const forms = forms_.data();
  const Entry* const entries = p_.entries.data();
  const std::size_t last = p_.entries.size() - 1;
  const std::uint64_t slots = p_.slots;
  std::size_t k = 0;
  deletionForms(q, [&](std::uint32_t h) {
    const std::size_t at = home(h, slots);
    __builtin_prefetch(entries + at);
    __builtin_prefetch(entries + std::min(at + 7, last));
    forms[k++] = h;
  });
  for (std::size_t i = 0; i < k; ++i) {
    const std::uint32_t h = forms[i];
    std::uint32_t start = kEmpty;
    for (const Entry* e = entries + home(h, slots); e->start != kEmpty && e->key <= h; ++e) {
      if (e->key == h) {
        start = e->start;
        __builtin_prefetch(p_.words.data() + start);
        break;
      }
    }
    forms[i] = start;
  }
  for (std::size_t i = 0; i < k; ++i) {
    const std::uint32_t start = forms[i];
    if (start == kEmpty) continue;
    for (const std::uint16_t* w = p_.words.data() + start; *w != kEnd && *w < n; ++w) {  // ascending
      if (seen_[*w] == gen_) continue;
      seen_[*w] = gen_;
      out.push_back(*w);
    }
  }
  std::sort(out.begin(), out.end());
}

}  // namespace halvex::correct
