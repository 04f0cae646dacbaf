// A set of short strings kept in one arena with an open-addressing table of
// entry numbers: far smaller and faster to fill than a node-based set or map
// for tens of thousands of words. Entries are numbered 0, 1, ... in the order
// they were first inserted, so a caller can keep values beside them in a
// plain vector. Read-only use is safe from any number of threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace halvex {

class StringTable {
 public:
  static constexpr std::int32_t kAbsent = -1;

  StringTable() = default;
  // Sized for about `expected` entries without growing.
  explicit StringTable(std::size_t expected) { reserve(expected); }

  void reserve(std::size_t expected);
  // The entry number of s and whether it was added now. Strings longer than
  // 65,535 bytes are not stored; they get kAbsent.
  struct Inserted {
    std::int32_t entry;
    bool added;
  };
  Inserted insert(std::string_view s);
  // The entry number of s, or kAbsent.
  std::int32_t find(std::string_view s) const;
  bool contains(std::string_view s) const { return find(s) != kAbsent; }
  std::string_view at(std::int32_t entry) const {
    const auto i = static_cast<std::size_t>(entry);
    return {arena_.data() + off_[i], len_[i]};
  }
  std::size_t size() const { return off_.size(); }
  // Gives back spare capacity once the table is complete.
  void shrink_to_fit();
  // Heap bytes held.
  std::size_t Bytes() const;

 private:
  std::size_t slot(std::string_view s, std::uint64_t h) const;
  void grow(std::size_t slots);

  std::string arena_;
  std::vector<std::uint32_t> off_;    // arena offset of entry i
  std::vector<std::uint16_t> len_;    // byte length of entry i
  // 0 empty, else entry + 1 in the low half and the top half of the
  // string's hash in the high half, which settles most mismatches unread.
  std::vector<std::uint64_t> slots_;
};

}  // namespace halvex
