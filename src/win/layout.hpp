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
// toggle under the layout. None for VK 0, and for any key but the space bar
// while Ctrl is held, except in the AltGr shift state of a layout that has
// one (LayoutHasAltGr): Ctrl with Alt (the system sends AltGr as left Ctrl
// then right Alt), or right Alt alone. There the key gives the layout's AltGr
// characters, none for a key without any (Ctrl+Alt as a shortcut), and never
// a control character.
Runes RuneOf(const KeyEvent& e, Modifiers mods, LayoutHandle layout);

// The layout types characters in the AltGr shift state (Ctrl+Alt): some key
// gives one there. Asked once per layout and remembered.
bool LayoutHasAltGr(LayoutHandle layout);

// The modifiers are the AltGr shift state of the layout: Ctrl with Alt, or
// right Alt alone, on a layout that has AltGr.
inline bool AltGrState(const Modifiers& m, LayoutHandle layout) {
  const bool chord = (m.Ctrl && m.Alt) || (m.Held & kHeldRAlt) != 0;
  return chord && LayoutHasAltGr(layout);
}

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
