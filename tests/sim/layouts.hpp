// Keyboard layouts of the simulated desktop: which characters each key types
// with and without Shift, which keys are dead, and the reverse lookup that the
// system's key scan answers.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>

#include "win/layout.hpp"

namespace halvex::sim {

struct KeyChars {
  std::u32string chars;  // what the key types; empty for none
  bool dead = false;     // a dead key; chars[0] is its accent
};

struct LayoutTable {
  // [vk][0] without Shift, [vk][1] with Shift.
  std::array<std::array<KeyChars, 2>, 256> keys;
  // Character -> (shift state << 8) | vk, the first key that types it.
  std::unordered_map<char32_t, std::uint16_t> scan;
  // (accent << 32 | base) -> composed character.
  std::unordered_map<std::uint64_t, char32_t> compose;
  // Keys whose case Caps Lock inverts: the letters of a cased script.
  std::array<bool, 256> caps{};
  // The AltGr shift state (Ctrl+Alt): [vk][0] alone, [vk][1] with Shift. A
  // layout with any of these has AltGr, and the system sends its right Alt
  // key as left Ctrl then right Alt.
  std::array<std::array<KeyChars, 2>, 256> altGr;
  bool hasAltGr = false;
};

// The column of keys[vk] that a key types in: Shift, inverted by Caps Lock on
// a letter key.
inline int column(const LayoutTable& t, std::uint32_t vk, bool shift, bool capsLock) {
  return shift != (capsLock && vk < 256 && t.caps[vk]) ? 1 : 0;
}

// The table of a layout handle (0 is the US layout); null for an unknown one.
const LayoutTable* layoutTable(win::LayoutHandle layout);

// The character a dead accent and a base character make; 0 when none.
char32_t composeDead(const LayoutTable& t, char32_t accent, char32_t base);

// The hardware scan code of a virtual key on a US keyboard (0 when unknown),
// and whether the key is an extended one.
std::uint32_t scanOf(std::uint32_t vk);
bool extendedKey(std::uint32_t vk);

}  // namespace halvex::sim
