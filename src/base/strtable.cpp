/*
 * Stores strings back to back in an arena and finds them by linear probing from the low bits of
 * their hash. Reads go through parts_, which spans the table's own arrays or, in a view, arrays
 * held elsewhere. A change that may move an owned array therefore needs refresh before the next
 * read. insert grows the table before it probes, which keeps an empty slot for a search to end on.
 */
#include "base/strtable.hpp"

#include <cstring>

namespace halvex {

namespace {
// Slots for n entries at a load of at most two thirds.
std::size_t slotsFor(std::size_t n) {
  // Stays a power of two, so that size - 1 works as a mask. Ten entries fit 16 slots (32 >= 30);
  // eleven need 32.
  std::size_t cap = 16;
  while (cap * 2 < n * 3) cap <<= 1;
  return cap;
}
// The top half of a hash, kept in a slot beside the entry number.
inline std::uint64_t tagOf(std::uint64_t h) { return h & 0xFFFFFFFF00000000ull; }
}  // namespace

std::uint64_t StringTable::Hash(std::string_view s) {
  // FNV-1a over the bytes, then a bijective mix so that every bit of the
  // result depends on every byte (the slot comes from the low bits).
  std::uint64_t h = 14695981039346656037ull;
  for (char c : s) {
    h ^= static_cast<unsigned char>(c);
    h *= 1099511628211ull;
  }
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdull;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ull;
  h ^= h >> 33;
  return h;
}

StringTable::StringTable(const StringTable& other)
    : arena_(other.arena_), off_(other.off_), len_(other.len_), slots_(other.slots_), view_(other.view_) {
  if (view_) parts_ = other.parts_;
  // The copied table must span its own arrays, not those of other.
  refresh();
}

StringTable::StringTable(StringTable&& other) noexcept
    : arena_(std::move(other.arena_)),
      off_(std::move(other.off_)),
      len_(std::move(other.len_)),
      slots_(std::move(other.slots_)),
      view_(other.view_) {
  if (view_) parts_ = other.parts_;
  // Needed after a move too: a short arena can live inside the string object, so its address
  // changes.
  refresh();
  other.view_ = false;
  other.refresh();
}

StringTable& StringTable::operator=(const StringTable& other) {
  // The copy is made in full first, so a failed allocation leaves this table as it was.
  if (this != &other) *this = StringTable(other);
  return *this;
}

StringTable& StringTable::operator=(StringTable&& other) noexcept {
  if (this == &other) return *this;
  arena_ = std::move(other.arena_);
  off_ = std::move(other.off_);
  len_ = std::move(other.len_);
  slots_ = std::move(other.slots_);
  view_ = other.view_;
  if (view_) parts_ = other.parts_;
  refresh();
  other.view_ = false;
  other.refresh();
  return *this;
}

StringTable StringTable::View(const Parts& p) {
  StringTable t;
  t.view_ = true;
  t.parts_ = p;
  return t;
}

void StringTable::refresh() {
  if (view_) return;
  parts_ = {arena_, off_, len_, slots_};
}

void StringTable::reserve(std::size_t expected) {
  off_.reserve(expected);
  len_.reserve(expected);
  if (slotsFor(expected) > slots_.size()) grow(slotsFor(expected));
  refresh();
}

std::size_t StringTable::slot(std::string_view s, std::uint64_t h) const {
  const std::span<const std::uint64_t> slots = parts_.slots;
  const std::size_t mask = slots.size() - 1;
  const std::uint64_t tag = tagOf(h);
  for (std::size_t i = h & mask;; i = (i + 1) & mask) {
    const std::uint64_t e = slots[i];
    if (e == 0) return i;
    // Different top halves prove different strings, so the text is not read.
    if (tagOf(e) != tag) continue;
    const std::size_t k = static_cast<std::uint32_t>(e) - 1;
    if (parts_.len[k] == s.size() && std::memcmp(parts_.arena.data() + parts_.off[k], s.data(), s.size()) == 0)
      return i;
  }
}

void StringTable::grow(std::size_t slots) {
  slots_.assign(slots, 0);
  const std::size_t mask = slots - 1;
  refresh();
  for (std::size_t k = 0; k < off_.size(); ++k) {
    // Hashed again because a slot keeps only the top half, and the position comes from the low
    // bits. Entries are distinct, so the first empty slot will do.
    const std::uint64_t h = Hash(at(static_cast<std::int32_t>(k)));
    std::size_t i = h & mask;
    while (slots_[i] != 0) i = (i + 1) & mask;
    slots_[i] = tagOf(h) | (k + 1);
  }
}

StringTable::Inserted StringTable::insert(std::string_view s) {
  if (s.size() > 0xFFFF) return {kAbsent, false};
  // Must come before slot(), as growing changes positions. The first insert makes 32 slots; with
  // 21 entries stored, the next call makes 128 (64 < 66).
  if (slots_.size() * 2 < (off_.size() + 1) * 3) grow(slotsFor(off_.size() + 1) * 2);
  const std::uint64_t h = Hash(s);
  const std::size_t i = slot(s, h);
  if (slots_[i] != 0) return {static_cast<std::int32_t>(static_cast<std::uint32_t>(slots_[i]) - 1), false};
  off_.push_back(static_cast<std::uint32_t>(arena_.size()));
  len_.push_back(static_cast<std::uint16_t>(s.size()));
  arena_.append(s);
  // off_ already counts the new entry, so this stores entry + 1 and 0 keeps meaning empty.
  slots_[i] = tagOf(h) | off_.size();
  refresh();
  return {static_cast<std::int32_t>(off_.size() - 1), true};
}

std::int32_t StringTable::find(std::string_view s) const {
  // Without slots the mask would wrap around and the probe would read past the array.
  if (parts_.slots.empty() || s.size() > 0xFFFF) return kAbsent;
  const std::uint64_t e = parts_.slots[slot(s, Hash(s))];
  return e == 0 ? kAbsent : static_cast<std::int32_t>(static_cast<std::uint32_t>(e) - 1);
}

void StringTable::shrink_to_fit() {
  arena_.shrink_to_fit();
  off_.shrink_to_fit();
  len_.shrink_to_fit();
  refresh();
}

std::size_t StringTable::Bytes() const {
  // Counts capacity, not use; the outside arrays of a view are left out.
  return arena_.capacity() + off_.capacity() * 4 + len_.capacity() * 2 + slots_.capacity() * 8;
}

}  // namespace halvex
