// Reading the engine's tables in place from their image (image_layout.hpp).
#include <cstring>

#include "correct/image_layout.hpp"
#include "correct/internal.hpp"

namespace halvex::correct {

using namespace image;

namespace {

// Gives typed views into the image without copying or owning it. Check must succeed before Get,
// List or Table is called, since these take the directory's offsets and sizes as they stand.
class Reader {
 public:
  explicit Reader(std::span<const std::byte> image) : image_(image) {}

  Status Check() const {
    Header h{};
    // kDataAt covers the header and the whole directory, so past this test both can be read, by
    // the copy below and by extent().
    if (image_.size() < kDataAt) return Fail("engine tables: the image is damaged");
    std::memcpy(&h, image_.data(), sizeof h);
    // The base must lie on an 8-byte boundary: section offsets are multiples of 64, so each
    // section then starts aligned for the 64-bit values read in place.
    if (std::memcmp(h.magic, kMagic, sizeof kMagic) != 0 || h.version != kVersion || h.sections != SectionCount ||
        h.bytes != image_.size() || reinterpret_cast<std::uintptr_t>(image_.data()) % 8 != 0) {
      return Fail("engine tables: the image is damaged or from another version");
    }
    for (std::uint32_t s = 0; s < SectionCount; ++s) {
      const Extent e = extent(s);
      // The offset is compared with the size first, so that the subtraction cannot wrap; adding
      // off and bytes instead could overflow.
      if (e.off < kDataAt || e.off % kAlign != 0 || e.off > image_.size() || e.bytes > image_.size() - e.off) {
        return Fail("engine tables: the image is damaged");
      }
    }
    return {};
  }

  template <typename T>
  std::span<const T> Get(std::uint32_t section) const {
    const Extent e = extent(section);
    // The division drops a remainder smaller than one T: 10 bytes read as 32-bit numbers give 2
    // elements.
    return {reinterpret_cast<const T*>(image_.data() + e.off), static_cast<std::size_t>(e.bytes / sizeof(T))};
  }
  PackedList List(std::uint32_t offSection, std::uint32_t textSection) const {
    return {Get<std::uint32_t>(offSection), Get<char>(textSection)};
  }
  // Takes four sections in a row (text, offsets, lengths, slots), so the order after StemArena and
  // GazArena in the Section enum must be kept.
  StringTable Table(std::uint32_t first) const {
    return StringTable::View(
        {Get<char>(first), Get<std::uint32_t>(first + 1), Get<std::uint16_t>(first + 2), Get<std::uint64_t>(first + 3)});
  }

 private:
  Extent extent(std::uint32_t s) const {
    Extent e{};
    std::memcpy(&e, image_.data() + kDirAt + s * sizeof(Extent), sizeof e);
    return e;
  }

  std::span<const std::byte> image_;
};

}  // namespace

Result<std::shared_ptr<const Tables>> Tables::Open(std::span<const std::byte> image, std::shared_ptr<const void> owner) {
  const Reader r(image);
  if (auto st = r.Check(); !st) return std::unexpected(st.error());
  auto t = std::make_shared<Tables>();
  // The tables hold only views into the image, so they keep its owner alive for as long as they
  // live.
  t->owner_ = std::move(owner);
  const std::span<const std::uint64_t> meta = r.Get<std::uint64_t>(MetaSection);
  if (meta.size() != MetaCount) return Fail("engine tables: the image is damaged");
  // The second script's sections follow the first's: with PerScript at 11, its ValidText is
  // section 11 + 1 = 12.
  for (std::uint32_t k = 0; k < 2; ++k) {
    const std::uint32_t base = k * PerScript;
    t->valid_[k] = r.List(base + ValidOff, base + ValidText);
    t->ranked_[k] = r.List(base + RankedOff, base + RankedText);
    t->rankSlots_[k] = r.Get<std::uint32_t>(base + RankSlots);
    t->filter_[k] = WordFilter(r.Get<std::uint64_t>(base + KnownFilter));
    Index::Parts& p = t->idx_[k];
    p.words = t->ranked_[k];
    p.entries = r.Get<IndexEntry>(base + IdxEntries);
    p.pool = r.Get<std::int32_t>(base + IdxPool);
    p.info = r.Get<WordInfo>(base + IdxInfo);
    // Having more entries than slots also means there is at least one, which makes back() valid in
    // the test below.
    p.slots = meta[IdxSlots + k];
    // A lookup reads on from a key's home slot until an empty one.
    if (p.entries.size() <= p.slots || p.entries.back().val != Index::kAbsent) {
      return Fail("engine tables: the image is damaged");
    }
    DeepIndex::Parts& q = t->deep_[k];
    q.entries = r.Get<DeepIndex::Entry>(base + DeepEntries);
    q.words = r.Get<std::uint16_t>(base + DeepWords);
    q.slots = meta[DeepSlots + k];
    q.covered = static_cast<std::uint32_t>(meta[DeepCovered + k]);
    // DeepIndex::Probe walks entries up to kEmpty and words up to kEnd without a bounds test, so
    // each array must close with its stop value.
    if (q.entries.size() <= q.slots || q.entries.back().start != DeepIndex::kEmpty ||
        (!q.words.empty() && q.words.back() != DeepIndex::kEnd)) {
      return Fail("engine tables: the image is damaged");
    }
  }
  t->stems_ = r.Table(StemArena);
  t->gazKeys_ = r.Table(GazArena);
  t->gazNames_ = r.List(GazNamesOff, GazNamesText);
  t->total_ = static_cast<std::size_t>(meta[TotalWordCount]);
  return std::shared_ptr<const Tables>(std::move(t));
}

namespace {

// Position of word in a sorted packed list, or size() when absent.
bool sortedContains(const PackedList& l, std::string_view word) {
  // Narrows [lo, hi) to the first entry not below word. In {"a", "c", "e"}, "d" ends at lo = 2,
  // where "e" differs, so the answer is false; a word above all entries ends at size().
  std::size_t lo = 0, hi = l.size();
  while (lo < hi) {
    const std::size_t mid = lo + (hi - lo) / 2;
    if (l[mid] < word) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return lo < l.size() && l[lo] == word;
}

}  // namespace

bool Tables::Known(text::Script script, std::string_view word) const {
  if (script != text::Script::Latin && script != text::Script::Persian) return false;
  // A miss in the filter is final, while a hit may be chance and needs the search.
  if (!filter_[slot(script)].MayHave(word)) return false;
  return sortedContains(valid_[slot(script)], word);
}

std::int32_t Tables::Rank(text::Script script, std::string_view word) const {
  if (script != text::Script::Latin && script != text::Script::Persian) return dict::kUnranked;
  if (!filter_[slot(script)].MayHave(word)) return dict::kUnranked;
  return rankOf(slot(script), word);
}

// One filter answers for both lists, so it has to be built over both.
bool Tables::Listed(text::Script script, std::string_view word) const {
  if (script != text::Script::Latin && script != text::Script::Persian) return false;
  const std::size_t k = slot(script);
  if (!filter_[k].MayHave(word)) return false;
  return sortedContains(valid_[k], word) || rankOf(k, word) != dict::kUnranked;
}

void Tables::PrefetchListed(text::Script script, std::string_view word) const {
  if (script == text::Script::Latin || script == text::Script::Persian) filter_[slot(script)].Prefetch(word);
}

std::int32_t Tables::rankOf(std::size_t k, std::string_view word) const {
  if (word.size() > 0xFFFF) return dict::kUnranked;
  const std::span<const std::uint32_t> slots = rankSlots_[k];
  if (slots.empty()) return dict::kUnranked;
  const PackedList& ranked = ranked_[k];
  // Works as a modulo only for a power-of-two table: with 8 slots the mask is 7, and the probe
  // goes from slot 7 back to 0.
  const std::size_t mask = slots.size() - 1;
  for (std::size_t s = StringTable::Hash(word) & mask;; s = (s + 1) & mask) {
    const std::uint32_t v = slots[s];
    // Zero marks an empty slot, which ends the probe; other values are list positions plus one, so
    // 3 stands for ranked[2] and is itself the rank returned.
    if (v == 0) return dict::kUnranked;
    if (ranked[v - 1] == word) return static_cast<std::int32_t>(v);
  }
}

std::string_view Tables::GazetteerName(std::string_view key) const {
  const std::int32_t e = gazKeys_.find(key);
  // Keys and names run in parallel: a key's entry number is also its name's position.
  return e == StringTable::kAbsent ? std::string_view() : gazNames_[static_cast<std::size_t>(e)];
}

}  // namespace halvex::correct
