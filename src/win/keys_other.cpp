// Synthetic input and keyboard layouts where the platform offers neither:
// nothing can be typed, no key has a character, and there is no layout.
#include "win/win.hpp"

namespace halvex::win {

std::uint16_t KeyScan(char32_t, LayoutHandle) { return 0xFFFF; }

bool IsDeadKey(std::uint32_t, std::uint16_t, LayoutHandle) { return false; }

bool CapsLockOn() { return false; }

Status SendInputs(std::span<const KeyInput> inputs) {
  if (inputs.empty()) return {};
  return std::unexpected(NotSupported("synthetic keyboard input"));
}

Runes RuneOf(const KeyEvent&, Modifiers, LayoutHandle) { return Runes{}; }

LayoutHandle LayoutOfThread(std::uint32_t) { return 0; }

}  // namespace halvex::win
