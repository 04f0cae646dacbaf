// Keyboard layouts where the platform offers none: no key has a character,
// no character has a key, and there is no layout.
#include "win/layout.hpp"

namespace halvex::win {

std::uint16_t KeyScan(char32_t, LayoutHandle) { return 0xFFFF; }

bool IsDeadKey(std::uint32_t, std::uint16_t, LayoutHandle) { return false; }

bool CapsLockOn() { return false; }

Runes RuneOf(const KeyEvent&, Modifiers, LayoutHandle) { return Runes{}; }

bool LayoutHasAltGr(LayoutHandle) { return false; }

LayoutHandle LayoutOfThread(std::uint32_t) { return 0; }

}  // namespace halvex::win
