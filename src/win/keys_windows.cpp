// Keyboard layouts through user32: VkKeyScanExW, MapVirtualKeyExW,
// ToUnicodeEx, GetKeyState and GetKeyboardLayout.
#include <algorithm>
#include <array>
#include <mutex>
#include <utility>
#include <vector>

#include "win/api_windows.hpp"
#include "win/layout.hpp"

namespace halvex::win {
namespace {

// ToUnicodeEx flag (Windows 10 1607 and later): keep the keyboard state as it
// is, so asking about a dead key does not eat the accent the user is
// composing in the focused program.
constexpr UINT kToUnicodeKeepState = 0x4;

// ToUnicodeEx flags for RuneOf: bit 0 as the key pipeline has always passed
// it, and the keyboard state kept as it is.
constexpr UINT kToUnicodeFlags = 0x1 | kToUnicodeKeepState;

// The 256-byte keyboard state of the modifiers: 0x80 on the generic key of
// each one held and on its held sides (the left key when no side is known);
// 0x01 on Caps Lock when its toggle is on; every other key off.
std::array<BYTE, 256> keyboardState(const Modifiers& m) {
  std::array<BYTE, 256> s{};
  auto set = [&](bool on, std::uint8_t left, std::uint8_t right, std::uint32_t generic, std::uint32_t lvk,
                 std::uint32_t rvk) {
    const std::uint8_t sides = m.Held & (left | right);
    if (!on && sides == 0) return;
    s[generic] = 0x80;
    if (sides == 0 || (sides & left)) s[lvk] = 0x80;
    if (sides & right) s[rvk] = 0x80;
  };
  set(m.Shift, kHeldLShift, kHeldRShift, VK_SHIFT, VK_LSHIFT, VK_RSHIFT);
  set(m.Ctrl, kHeldLCtrl, kHeldRCtrl, VK_CONTROL, VK_LCONTROL, VK_RCONTROL);
  set(m.Alt, kHeldLAlt, kHeldRAlt, VK_MENU, VK_LMENU, VK_RMENU);
  if (m.CapsLock) s[VK_CAPITAL] = 0x01;
  return s;
}

// The keys that type characters: digits, letters and the punctuation keys.
constexpr std::array<std::uint8_t, 48> kCharKeys = {
    '0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'A', 'B', 'C', 'D', 'E', 'F',
    'G', 'H', 'I', 'J', 'K', 'L', 'M', 'N', 'O', 'P', 'Q', 'R', 'S', 'T', 'U', 'V',
    'W', 'X', 'Y', 'Z', 0xBA, 0xBB, 0xBC, 0xBD, 0xBE, 0xBF, 0xC0, 0xDB, 0xDC, 0xDD, 0xDE, 0xE2};

// Whether some key types a character (or is a dead key) with Ctrl+Alt, with
// or without Shift. The layout's own flag for AltGr (KLLF_ALTGR) sits in its
// keyboard tables, which no call returns; every layout that sets it has
// characters there, and a layout with characters there types them for
// Ctrl+Alt whatever the flag says.
bool probeAltGr(HKL hkl) {
  for (int shift = 0; shift < 2; ++shift) {
    const Modifiers m{shift != 0, true, true, static_cast<std::uint8_t>(kHeldLCtrl | kHeldRAlt)};
    const std::array<BYTE, 256> keys = keyboardState(m);
    for (std::uint8_t vk : kCharKeys) {
      WCHAR buf[4] = {};
      const UINT scan = MapVirtualKeyExW(vk, MAPVK_VK_TO_VSC, hkl);
      const int n = ToUnicodeEx(vk, scan, keys.data(), buf, 4, kToUnicodeKeepState, hkl);
      if (n < 0 || (n > 0 && buf[0] >= 0x20 && buf[0] != 0x7F)) return true;
    }
  }
  return false;
}

}  // namespace

bool LayoutHasAltGr(LayoutHandle layout) {
  static std::mutex mu;
  static std::vector<std::pair<LayoutHandle, bool>> known;
  {
    std::lock_guard lk(mu);
    for (const auto& [l, has] : known) {
      if (l == layout) return has;
    }
  }
  const bool has = probeAltGr(ToHkl(layout));
  std::lock_guard lk(mu);
  if (known.size() < 64) known.emplace_back(layout, has);
  return has;
}

std::uint16_t KeyScan(char32_t c, LayoutHandle layout) {
  if (c > 0xFFFF) return 0xFFFF;  // one UTF-16 unit only: the layout has no key for it
  const SHORT r = VkKeyScanExW(static_cast<WCHAR>(c), ToHkl(layout));
  return static_cast<std::uint16_t>(r);
}

bool IsDeadKey(std::uint32_t vk, std::uint16_t state, LayoutHandle layout) {
  const HKL hkl = ToHkl(layout);
  if (state == 0) return (MapVirtualKeyExW(vk, MAPVK_VK_TO_CHAR, hkl) & 0x80000000u) != 0;
  const Modifiers m{(state & 1) != 0, (state & 2) != 0, (state & 4) != 0};
  const std::array<BYTE, 256> keys = keyboardState(m);
  WCHAR buf[4] = {};
  const UINT scan = MapVirtualKeyExW(vk, MAPVK_VK_TO_VSC, hkl);
  return ToUnicodeEx(vk, scan, keys.data(), buf, 4, kToUnicodeKeepState, hkl) < 0;
}

bool CapsLockOn() { return (GetKeyState(VK_CAPITAL) & 1) != 0; }

Runes RuneOf(const KeyEvent& e, Modifiers mods, LayoutHandle layout) {
  Runes out;
  if (e.VK == 0) return out;
  const bool altGr = AltGrState(mods, layout);
  if (mods.Ctrl && !altGr && e.VK != kVkSpace) return out;
  if (altGr) {
    // The AltGr shift state as the system has it: Ctrl and Alt both down.
    mods.Ctrl = mods.Alt = true;
    if ((mods.Held & kHeldCtrl) == 0) mods.Held |= kHeldLCtrl;
  }
  const std::array<BYTE, 256> state = keyboardState(mods);
  WCHAR buf[4] = {};
  const UINT scan = e.Scan + (e.Extended ? 0x100 : 0);
  const int n = ToUnicodeEx(e.VK, scan, state.data(), buf, 4, kToUnicodeFlags, ToHkl(layout));
  if (n < 0) {
    out.Dead = true;
    return out;
  }
  const int units = std::min(n, 4);
  for (int i = 0; i < units && out.N < 4; ++i) {
    const char32_t u = buf[i];
    if (altGr && (u < 0x20 || u == 0x7F)) continue;  // Ctrl's control characters are no text
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units && buf[i + 1] >= 0xDC00 && buf[i + 1] <= 0xDFFF) {
      out.R[out.N++] = 0x10000 + ((u - 0xD800) << 10) + (static_cast<char32_t>(buf[i + 1]) - 0xDC00);
      ++i;
    } else {
      out.R[out.N++] = u;
    }
  }
  return out;
}

LayoutHandle LayoutOfThread(std::uint32_t thread) {
  return reinterpret_cast<LayoutHandle>(GetKeyboardLayout(thread));
}

}  // namespace halvex::win
