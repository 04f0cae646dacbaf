// Keyboard layouts as the system has them: which characters a key types,
// which key types a character, the Caps Lock toggle and the layout of a
// program's thread.
#pragma once

#include <array>
#include <cstdint>

#include "win/keys.hpp"

namespace halvex::win {

// A keyboard layout handle, pointer-sized. 0 is no layout.
using LayoutHandle = std::uintptr_t;

// The characters a key types.
struct Runes {
  std::array<char32_t, 4> R{};
  int N = 0;          // how many of R are set
  bool Dead = false;  // the key is a dead key (and N is 0)
  const char32_t* begin() const { return R.data(); }
  const char32_t* end() const { return R.data() + N; }
};

// The characters this key types with these modifiers and this Caps Lock
// toggle under the layout. None for VK 0 and for any key but the space bar
// while Ctrl is held.
Runes RuneOf(const KeyEvent& e, Modifiers mods, LayoutHandle layout);

// The layout's key for a character, as the system's key scan answers it: the
// virtual key in the low byte and the shift state in the high byte, 0xFFFF
// when the layout has no key for it.
std::uint16_t KeyScan(char32_t c, LayoutHandle layout);

// The key is a dead key (it waits for the next key to make an accented
// character) in that shift state (bit 0 Shift, bit 1 Ctrl, bit 2 Alt) under
// the layout. Asking leaves alone an accent the user is composing.
bool IsDeadKey(std::uint32_t vk, std::uint16_t state, LayoutHandle layout);

// The Caps Lock toggle as the system has it now; false where there is none.
bool CapsLockOn();

// The layout of that thread (the focused program's GUI thread).
LayoutHandle LayoutOfThread(std::uint32_t thread);

}  // namespace halvex::win
