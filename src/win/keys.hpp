// Key events as the low-level keyboard hook reports them, the virtual keys the
// program names, and the modifier state that goes with a key. Pure: nothing
// here asks the system.
#pragma once

#include <cstdint>

namespace halvex::win {

// ============================================================== virtual keys

inline constexpr std::uint32_t kVkBack = 0x08;
inline constexpr std::uint32_t kVkTab = 0x09;
inline constexpr std::uint32_t kVkReturn = 0x0D;
inline constexpr std::uint32_t kVkShift = 0x10;
inline constexpr std::uint32_t kVkControl = 0x11;
inline constexpr std::uint32_t kVkMenu = 0x12;  // Alt
inline constexpr std::uint32_t kVkCapital = 0x14;
inline constexpr std::uint32_t kVkEscape = 0x1B;
inline constexpr std::uint32_t kVkSpace = 0x20;
inline constexpr std::uint32_t kVkPrior = 0x21;
inline constexpr std::uint32_t kVkNext = 0x22;
inline constexpr std::uint32_t kVkEnd = 0x23;
inline constexpr std::uint32_t kVkHome = 0x24;
inline constexpr std::uint32_t kVkLeft = 0x25;
inline constexpr std::uint32_t kVkUp = 0x26;
inline constexpr std::uint32_t kVkRight = 0x27;
inline constexpr std::uint32_t kVkDown = 0x28;
inline constexpr std::uint32_t kVkInsert = 0x2D;
inline constexpr std::uint32_t kVkDelete = 0x2E;
inline constexpr std::uint32_t kVkLWin = 0x5B;
inline constexpr std::uint32_t kVkRWin = 0x5C;
inline constexpr std::uint32_t kVkApps = 0x5D;
inline constexpr std::uint32_t kVkNumpad0 = 0x60;
inline constexpr std::uint32_t kVkDivide = 0x6F;  // the last key of the keypad
inline constexpr std::uint32_t kVkNumLock = 0x90;
inline constexpr std::uint32_t kVkLShift = 0xA0;
inline constexpr std::uint32_t kVkRShift = 0xA1;
inline constexpr std::uint32_t kVkLControl = 0xA2;
inline constexpr std::uint32_t kVkRControl = 0xA3;
inline constexpr std::uint32_t kVkLMenu = 0xA4;
inline constexpr std::uint32_t kVkRMenu = 0xA5;
inline constexpr std::uint32_t kVkPacket = 0xE7;  // what a hook sees for a Unicode event

// ============================================================== key events

// Keyboard messages (the hook's wParam).
inline constexpr std::uint32_t kWmKeyDown = 0x0100;
inline constexpr std::uint32_t kWmKeyUp = 0x0101;
inline constexpr std::uint32_t kWmSysKeyDown = 0x0104;
inline constexpr std::uint32_t kWmSysKeyUp = 0x0105;

// Bits of the low-level keyboard flags.
inline constexpr std::uint32_t kLlkhfExtended = 0x01;
inline constexpr std::uint32_t kLlkhfInjected = 0x10;
inline constexpr std::uint32_t kLlkhfAltDown = 0x20;
inline constexpr std::uint32_t kLlkhfUp = 0x80;

// One low-level keyboard event.
struct KeyEvent {
  std::uint32_t VK = 0;     // virtual-key code
  std::uint32_t Scan = 0;   // hardware scan code
  std::uint32_t Flags = 0;  // raw low-level flags
  std::uint32_t Time = 0;   // time stamp, milliseconds
  bool Down = false;        // WM_KEYDOWN or WM_SYSKEYDOWN
  bool Injected = false;    // kLlkhfInjected
  bool Extended = false;    // kLlkhfExtended
  bool AltDown = false;     // kLlkhfAltDown
  std::uint32_t Msg = 0;    // the keyboard message
  std::uintptr_t Extra = 0; // the sender's tag (dwExtraInfo); see OwnTag in win/input.hpp
  char32_t Text = 0;        // a held key: sent again as this character, 0 by its virtual key (ReplayChar)

  // An injected event without a virtual key: passed on untouched, never replayed.
  constexpr bool Synthetic() const { return Injected && VK == 0; }
  bool operator==(const KeyEvent&) const = default;
};

// The KeyEvent of a hook call: the hook structure's fields and the message.
constexpr KeyEvent KeyEventOf(std::uint32_t vk, std::uint32_t scan, std::uint32_t flags, std::uint32_t time,
                              std::uint64_t wParam, std::uintptr_t extra = 0) {
  KeyEvent e;
  e.Extra = extra;
  e.VK = vk;
  e.Scan = scan;
  e.Flags = flags;
  e.Time = time;
  e.Msg = static_cast<std::uint32_t>(wParam);
  e.Down = e.Msg == kWmKeyDown || e.Msg == kWmSysKeyDown;
  e.Injected = (flags & kLlkhfInjected) != 0;
  e.Extended = (flags & kLlkhfExtended) != 0;
  e.AltDown = (flags & kLlkhfAltDown) != 0;
  return e;
}

// ============================================================== modifiers

// Bits of Modifiers::Held: the side keys that are down, and the Caps Lock key itself.
inline constexpr std::uint8_t kHeldLShift = 0x01;
inline constexpr std::uint8_t kHeldRShift = 0x02;
inline constexpr std::uint8_t kHeldLCtrl = 0x04;
inline constexpr std::uint8_t kHeldRCtrl = 0x08;
inline constexpr std::uint8_t kHeldLAlt = 0x10;
inline constexpr std::uint8_t kHeldRAlt = 0x20;
inline constexpr std::uint8_t kHeldCapsKey = 0x40;  // the key is down: its auto-repeat toggles nothing
inline constexpr std::uint8_t kHeldShift = kHeldLShift | kHeldRShift;
inline constexpr std::uint8_t kHeldCtrl = kHeldLCtrl | kHeldRCtrl;
inline constexpr std::uint8_t kHeldAlt = kHeldLAlt | kHeldRAlt;

// The modifier state that goes with a key or a replacement. Shift, Ctrl and
// Alt say whether either key of the pair is down; Held says which ones. A
// record with a modifier set but no side in Held (built by hand) means the
// left-hand key, which is what the generic key acts on.
struct Modifiers {
  bool Shift = false;
  bool Ctrl = false;
  bool Alt = false;
  std::uint8_t Held = 0;  // kHeld* bits
  bool CapsLock = false;  // the Caps Lock toggle is on
  bool operator==(const Modifiers&) const = default;

  // Records a key going down or up: a side key (see ModifierSide) sets its
  // bit and the modifier that follows from the pair; Caps Lock flips the
  // toggle when it goes down from up. True when the key was one of those.
  constexpr bool Track(std::uint32_t vk, std::uint32_t scan, bool extended, bool down);
};

// The kHeld* side bit of a key event, 0 for every other key. The side keys
// name their side; the generic keys act on the left-hand key unless they
// carry the right key's mark: the extended flag for Ctrl and Alt, the right
// Shift scan code (0x36) for Shift.
constexpr std::uint8_t ModifierSide(std::uint32_t vk, std::uint32_t scan, bool extended) {
  switch (vk) {
    case 0x10: return (scan & 0xFF) == 0x36 ? kHeldRShift : kHeldLShift;
    case 0x11: return extended ? kHeldRCtrl : kHeldLCtrl;
    case 0x12: return extended ? kHeldRAlt : kHeldLAlt;
    case 0xA0: return kHeldLShift;
    case 0xA1: return kHeldRShift;
    case 0xA2: return kHeldLCtrl;
    case 0xA3: return kHeldRCtrl;
    case 0xA4: return kHeldLAlt;
    case 0xA5: return kHeldRAlt;
    default: return 0;
  }
}

constexpr bool Modifiers::Track(std::uint32_t vk, std::uint32_t scan, bool extended, bool down) {
  if (vk == 0x14) {
    if (down && (Held & kHeldCapsKey) == 0) CapsLock = !CapsLock;
    Held = static_cast<std::uint8_t>(down ? Held | kHeldCapsKey : Held & ~kHeldCapsKey);
    return true;
  }
  const std::uint8_t side = ModifierSide(vk, scan, extended);
  if (side == 0) return false;
  Held = static_cast<std::uint8_t>(down ? Held | side : Held & ~side);
  Shift = (Held & kHeldShift) != 0;
  Ctrl = (Held & kHeldCtrl) != 0;
  Alt = (Held & kHeldAlt) != 0;
  return true;
}

}  // namespace halvex::win
