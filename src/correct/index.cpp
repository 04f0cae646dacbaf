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
constexpr std::uint32_t kMaxPool = 1u << (32 - kCountBits);

inline std::uint64_t step(std::uint64_t h, char c) {
  h ^= static_cast<unsigned char>(c);
  return h * kPrime;
}

// Calls f with the hash of every variant of w: w itself, then w without its
// code point at each position in turn, skipping a position whose code point
// equals the one before it.
template <typename F>
void variantHashes(std::string_view w, F&& f) {
  f(HashString(w));
  std::uint64_t prefix = kBasis;  // state over the bytes before position i
  char32_t before = 0;
  bool havePrev = false;
  std::size_t i = 0;
  while (i < w.size()) {
    const text::Decoded d = text::DecodeRune(w.substr(i));
    if (!(havePrev && d.rune == before)) {
      std::uint64_t h = prefix;
      for (std::size_t k = i + d.width; k < w.size(); ++k) h = step(h, w[k]);
      f(h);
    }
    for (std::size_t k = i; k < i + d.width; ++k) prefix = step(prefix, w[k]);
    before = d.rune;
    havePrev = true;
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

Index::Index(const std::vector<std::string>& words) : words_(&words) {
  // Every (variant, word) pair is hashed once, in list order.
  std::size_t bound = 0;  // a word has at most one variant more than code points
  for (const std::string& w : words) bound += static_cast<std::size_t>(text::RuneLen(w)) + 1;
  std::vector<Entry> pairs;
  pairs.reserve(bound);
  for (std::size_t i = 0; i < words.size(); ++i) {
    variantHashes(words[i], [&](std::uint64_t h) { pairs.push_back({mix(h), static_cast<std::int32_t>(i)}); });
  }
  const std::size_t total = pairs.size();

  // Directory of the top bits, about one key per slot.
  int bits = 4;
  while (bits < 30 && (std::size_t(1) << (bits + 1)) <= total) ++bits;
  shift_ = 64 - bits;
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
  for (const Entry& e : sorted) ++at[(e.key >> shift_) + 1];
  for (std::size_t b = 0; b < slots; ++b) at[b + 1] += at[b];
  {
    std::vector<Entry> group;
    for (std::size_t g = 0; g + 1 < hiAt.size(); ++g) {
      const std::uint32_t lo = hiAt[g], hi = hiAt[g + 1];
      if (hi - lo < 2) continue;
      group.assign(sorted.begin() + lo, sorted.begin() + hi);
      // Slots of this group are contiguous; spread the group over them.
      const std::size_t first = static_cast<std::size_t>(group.front().key >> shift_) & ~((slots >> hiBits) - 1);
      std::vector<std::uint32_t> cursor(at.begin() + static_cast<std::ptrdiff_t>(first),
                                        at.begin() + static_cast<std::ptrdiff_t>(first + (slots >> hiBits)));
      for (const Entry& e : group) sorted[cursor[(e.key >> shift_) - first]++] = e;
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
    keys_.reserve(keys);
    vals_.reserve(keys);
    pool_.reserve(std::min<std::size_t>(pool, kMaxPool));
  }
  dir_.assign(slots + 1, 0);
  for (std::size_t i = 0; i < sorted.size();) {
    std::size_t j = i;
    while (j < sorted.size() && sorted[j].key == sorted[i].key) ++j;
    const std::size_t n = std::min<std::size_t>(j - i, kBucketCap);
    if (pool_.size() + n <= kMaxPool) {
      keys_.push_back(sorted[i].key);
      vals_.push_back(static_cast<std::uint32_t>(pool_.size() << kCountBits) | static_cast<std::uint32_t>(n));
      for (std::size_t k = i; k < i + n; ++k) pool_.push_back(sorted[k].pos);
      ++dir_[(sorted[i].key >> shift_) + 1];
    }
    i = j;
  }
  for (std::size_t b = 0; b < slots; ++b) dir_[b + 1] += dir_[b];
  lens_.reserve(words.size());
  masks_.reserve(words.size());
  for (const std::string& w : words) {
    lens_.push_back(static_cast<std::uint8_t>(std::min(text::RuneLen(w), 255)));
    masks_.push_back(LetterMask(w));
  }
  seen_.assign(words.size(), 0);
}

void Index::SetRanks(const dict::Dict& d, text::Script script) {
  const double total = static_cast<double>(words_->size()) + 1.0;
  ranks_.resize(words_->size());
  bases_.resize(words_->size());
  for (std::size_t i = 0; i < words_->size(); ++i) {
    ranks_[i] = d.Rank(script, (*words_)[i]);
    bases_[i] = static_cast<std::int32_t>(FrequencyBase(ranks_[i], total));
  }
}

std::uint64_t Index::bucket(std::uint64_t h) const {
  if (dir_.empty()) return 0;
  const std::uint64_t key = mix(h);
  const std::size_t b = key >> shift_;
  for (std::uint32_t e = dir_[b]; e < dir_[b + 1]; ++e) {
    if (keys_[e] == key) return (std::uint64_t(vals_[e] >> kCountBits) << 32) | (vals_[e] & ((1u << kCountBits) - 1));
  }
  return 0;
}

const std::vector<std::int32_t>& Index::Candidates(std::string_view query) {
  if (++gen_ == 0) {
    std::fill(seen_.begin(), seen_.end(), 0);
    gen_ = 1;
  }
  scratch_.clear();
  variantHashes(query, [&](std::uint64_t h) {
    const std::uint64_t b = bucket(h);
    const std::uint32_t start = static_cast<std::uint32_t>(b >> 32);
    const std::uint32_t count = static_cast<std::uint32_t>(b);
    for (std::uint32_t k = 0; k < count; ++k) {
      const std::int32_t pos = pool_[start + k];
      if (seen_[static_cast<std::size_t>(pos)] == gen_) continue;
      seen_[static_cast<std::size_t>(pos)] = gen_;
      scratch_.push_back(pos);
    }
  });
  return scratch_;
}

std::size_t Index::Bytes() const {
  return keys_.capacity() * 8 + vals_.capacity() * 4 + dir_.capacity() * 4 + pool_.capacity() * 4 + seen_.capacity() * 4 +
         lens_.capacity() + masks_.capacity() * 8 + ranks_.capacity() * 4 + bases_.capacity() * 4 +
         scratch_.capacity() * 4;
}

}  // namespace halvex::correct
