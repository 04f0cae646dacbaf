#include "base/strtable.hpp"

#include <cstring>
#include <functional>

namespace halvex {

namespace {
inline std::uint64_t hashOf(std::string_view s) { return std::hash<std::string_view>{}(s); }
// Slots for n entries at a load of at most two thirds.
std::size_t slotsFor(std::size_t n) {
  std::size_t cap = 16;
  while (cap * 2 < n * 3) cap <<= 1;
  return cap;
}
// The top half of a hash, kept in a slot beside the entry number.
inline std::uint64_t tagOf(std::uint64_t h) { return h & 0xFFFFFFFF00000000ull; }
}  // namespace

void StringTable::reserve(std::size_t expected) {
  off_.reserve(expected);
  len_.reserve(expected);
  if (slotsFor(expected) > slots_.size()) grow(slotsFor(expected));
}

std::size_t StringTable::slot(std::string_view s, std::uint64_t h) const {
  const std::size_t mask = slots_.size() - 1;
  const std::uint64_t tag = tagOf(h);
  for (std::size_t i = h & mask;; i = (i + 1) & mask) {
    const std::uint64_t e = slots_[i];
    if (e == 0) return i;
    if (tagOf(e) != tag) continue;
    const std::size_t k = static_cast<std::uint32_t>(e) - 1;
    if (len_[k] == s.size() && std::memcmp(arena_.data() + off_[k], s.data(), s.size()) == 0) return i;
  }
}

void StringTable::grow(std::size_t slots) {
  slots_.assign(slots, 0);
  const std::size_t mask = slots - 1;
  for (std::size_t k = 0; k < off_.size(); ++k) {
    const std::uint64_t h = hashOf(at(static_cast<std::int32_t>(k)));
    std::size_t i = h & mask;
    while (slots_[i] != 0) i = (i + 1) & mask;
    slots_[i] = tagOf(h) | (k + 1);
  }
}

StringTable::Inserted StringTable::insert(std::string_view s) {
  if (s.size() > 0xFFFF) return {kAbsent, false};
  if (slots_.size() * 2 < (off_.size() + 1) * 3) grow(slotsFor(off_.size() + 1) * 2);
  const std::uint64_t h = hashOf(s);
  const std::size_t i = slot(s, h);
  if (slots_[i] != 0) return {static_cast<std::int32_t>(static_cast<std::uint32_t>(slots_[i]) - 1), false};
  off_.push_back(static_cast<std::uint32_t>(arena_.size()));
  len_.push_back(static_cast<std::uint16_t>(s.size()));
  arena_.append(s);
  slots_[i] = tagOf(h) | off_.size();
  return {static_cast<std::int32_t>(off_.size() - 1), true};
}

std::int32_t StringTable::find(std::string_view s) const {
  if (slots_.empty() || s.size() > 0xFFFF) return kAbsent;
  const std::uint64_t e = slots_[slot(s, hashOf(s))];
  return e == 0 ? kAbsent : static_cast<std::int32_t>(static_cast<std::uint32_t>(e) - 1);
}

void StringTable::shrink_to_fit() {
  arena_.shrink_to_fit();
  off_.shrink_to_fit();
  len_.shrink_to_fit();
}

std::size_t StringTable::Bytes() const {
  return arena_.capacity() + off_.capacity() * 4 + len_.capacity() * 2 + slots_.capacity() * 8;
}

}  // namespace halvex
