// A set of short strings kept in one arena with an open-addressing table of
// entry numbers: far smaller and faster to fill than a node-based set or map
// for tens of thousands of words. Entries are numbered 0, 1, ... in the order
// they were first inserted, so a caller can keep values beside them in a
// plain vector. Read-only use is safe from any number of threads. A finished
// table can be stored as its four arrays (Parts) and read back in place
// (View), for instance from a read-only image built ahead of time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace halvex {

class StringTable {
 public:
  static constexpr std::int32_t kAbsent = -1;

  StringTable() = default;
  StringTable(const StringTable& other);
  StringTable(StringTable&& other) noexcept;
  StringTable& operator=(const StringTable& other);
  StringTable& operator=(StringTable&& other) noexcept;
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
    return {parts_.arena.data() + parts_.off[i], parts_.len[i]};
  }
  std::size_t size() const { return parts_.off.size(); }

  // The arrays of the table: the text of the entries, each entry's offset and
  // length, and the slots (0 empty, else the entry + 1 in the low half and the
  // top half of the entry's Hash in the high half).
  struct Parts {
    std::span<const char> arena;
    std::span<const std::uint32_t> off;
    std::span<const std::uint16_t> len;
    std::span<const std::uint64_t> slots;
  };
  const Parts& Arrays() const { return parts_; }
  // A read-only table over arrays kept elsewhere, which must outlive it and
  // must come from Arrays() of a finished table; insert must not be called.
  static StringTable View(const Parts& p);
  // The hash the slots are filed by: the same on every platform and build.
  static std::uint64_t Hash(std::string_view s);
  // Gives back spare capacity once the table is complete.
  void shrink_to_fit();
  // Heap bytes held.
  std::size_t Bytes() const;

 private:
  std::size_t slot(std::string_view s, std::uint64_t h) const;
  void grow(std::size_t slots);
  void refresh();  // points parts_ at the owned arrays, unless a view

  std::string arena_;
  std::vector<std::uint32_t> off_;    // arena offset of entry i
  std::vector<std::uint16_t> len_;    // byte length of entry i
  // 0 empty, else entry + 1 in the low half and the top half of the
  // string's hash in the high half, which settles most mismatches unread.
  std::vector<std::uint64_t> slots_;
  Parts parts_;
  bool view_ = false;
};

}  // namespace halvex
