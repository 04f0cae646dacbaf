// Where the keys of a keyboard sit, for the engine's question whether two
// characters are on neighbouring keys. The grid is the US key rows; a
// layout's characters are placed on it through the layout's key scan.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "win/layout.hpp"

namespace halvex::win {

// A key's place on the grid in half-key units.
struct KeyPos {
  int x = 0;
  int y = 0;
  bool operator==(const KeyPos&) const = default;
};

// The four key rows (US labels) and their offsets.
inline constexpr std::array<std::uint8_t, 12> kGridRow0 = {0x31, 0x32, 0x33, 0x34, 0x35, 0x36,
                                                           0x37, 0x38, 0x39, 0x30, 0xBD, 0xBB};
inline constexpr std::array<std::uint8_t, 13> kGridRow1 = {0x51, 0x57, 0x45, 0x52, 0x54, 0x59, 0x55,
                                                           0x49, 0x4F, 0x50, 0xDB, 0xDD, 0xDC};
inline constexpr std::array<std::uint8_t, 11> kGridRow2 = {0x41, 0x53, 0x44, 0x46, 0x47, 0x48,
                                                           0x4A, 0x4B, 0x4C, 0xBA, 0xDE};
inline constexpr std::array<std::uint8_t, 10> kGridRow3 = {0x5A, 0x58, 0x43, 0x56, 0x42,
                                                           0x4E, 0x4D, 0xBC, 0xBE, 0xBF};
inline constexpr std::array<int, 4> kGridOffsets = {2, 0, 2, 4};

// The place of a virtual key, rows searched top to bottom.
constexpr std::optional<KeyPos> PosOf(std::uint32_t vk) {
  auto find = [vk](const auto& row, int y) -> std::optional<KeyPos> {
    for (std::size_t col = 0; col < row.size(); ++col) {
      if (row[col] == vk) return KeyPos{2 * static_cast<int>(col) + kGridOffsets[y], 2 * y};
    }
    return std::nullopt;
  };
  if (auto p = find(kGridRow0, 0)) return p;
  if (auto p = find(kGridRow1, 1)) return p;
  if (auto p = find(kGridRow2, 2)) return p;
  return find(kGridRow3, 3);
}

// Two places are neighbours: at most one key apart in each direction.
constexpr bool Neighbours(KeyPos a, KeyPos b) {
  const int dx = a.x - b.x;
  const int dy = a.y - b.y;
  return (dx < 0 ? -dx : dx) <= 2 && (dy < 0 ? -dy : dy) <= 2;
}

// The place of the key that types c under the layout (asked of the system's
// key scan), or none when the layout has no key for c or the key is off the grid.
inline std::optional<KeyPos> KeyPlace(char32_t c, LayoutHandle layout) {
  const std::uint16_t k = KeyScan(c, layout);
  if (k == 0xFFFF) return std::nullopt;
  return PosOf(k & 0xFF);
}

}  // namespace halvex::win
