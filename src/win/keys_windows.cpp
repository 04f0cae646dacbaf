// Synthetic input and keyboard layouts through user32: SendInput,
// VkKeyScanExW, MapVirtualKeyExW, ToUnicodeEx, GetKeyState and
// GetKeyboardLayout.
#include <algorithm>
#include <vector>

#include "win/api_windows.hpp"

namespace halvex::win {

static_assert(sizeof(INPUT) == kInputSize, "the input record the system reads on 64-bit Windows");

std::uint16_t KeyScan(char32_t c, LayoutHandle layout) {
  if (c > 0xFFFF) return 0xFFFF;  // one UTF-16 unit only: the layout has no key for it
  const SHORT r = VkKeyScanExW(static_cast<WCHAR>(c), toHkl(layout));
  return static_cast<std::uint16_t>(r);
}

// ToUnicodeEx flag (Windows 10 1607 and later): keep the keyboard state as it
// is, so asking about a dead key does not eat the accent the user is
// composing in the focused program.
constexpr UINT kToUnicodeKeepState = 0x4;

bool IsDeadKey(std::uint32_t vk, std::uint16_t state, LayoutHandle layout) {
  const HKL hkl = toHkl(layout);
  if (state == 0) return (MapVirtualKeyExW(vk, MAPVK_VK_TO_CHAR, hkl) & 0x80000000u) != 0;
  const Modifiers m{(state & 1) != 0, (state & 2) != 0, (state & 4) != 0};
  const std::array<std::uint8_t, 256> keys = keyboardState(m);
  WCHAR buf[4] = {};
  const UINT scan = MapVirtualKeyExW(vk, MAPVK_VK_TO_VSC, hkl);
  return ToUnicodeEx(vk, scan, keys.data(), buf, 4, kToUnicodeKeepState, hkl) < 0;
}

bool CapsLockOn() { return (GetKeyState(VK_CAPITAL) & 1) != 0; }

Status SendInputs(std::span<const KeyInput> inputs) {
  if (inputs.empty()) return {};
  // Virtual-key records without a scan code get the one of the foreground
  // program's layout: programs that read the scan code see the real key.
  HKL hkl = nullptr;
  bool haveLayout = false;
  auto scanOf = [&](const KeyInput& k) -> WORD {
    if (k.Scan != 0 || k.Vk == 0 || (k.Flags & kKeyEventUnicode) != 0) return k.Scan;
    if (!haveLayout) {
      hkl = GetKeyboardLayout(GetWindowThreadProcessId(GetForegroundWindow(), nullptr));
      haveLayout = true;
    }
    return static_cast<WORD>(MapVirtualKeyExW(k.Vk, MAPVK_VK_TO_VSC, hkl));
  };
  std::vector<INPUT> recs(inputs.size());
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    INPUT& in = recs[i];
    in = INPUT{};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = inputs[i].Vk;
    in.ki.wScan = scanOf(inputs[i]);
    in.ki.dwFlags = inputs[i].Flags;
    in.ki.time = 0;
    in.ki.dwExtraInfo = static_cast<ULONG_PTR>(inputs[i].Extra);
  }
  const UINT n = static_cast<UINT>(recs.size());
  SetLastError(0);
  const UINT sent = SendInput(n, recs.data(), kInputSize);
  const DWORD err = GetLastError();
  if (sent == n) return {};
  if (err != 0) return std::unexpected(Error(errnoText(err), ErrorKind::InjectionError));
  return std::unexpected(InjectionError(static_cast<int>(n), static_cast<int>(sent)));
}

// ToUnicodeEx flags for RuneOf: bit 0 as the key pipeline has always passed
// it, and the keyboard state kept as it is.
constexpr UINT kToUnicodeFlags = 0x1 | kToUnicodeKeepState;

Runes RuneOf(const KeyEvent& e, Modifiers mods, LayoutHandle layout) {
  Runes out;
  if (e.VK == 0) return out;
  if (mods.Ctrl && e.VK != kVkSpace) return out;
  const std::array<std::uint8_t, 256> state = keyboardState(mods);
  WCHAR buf[4] = {};
  const UINT scan = e.Scan + (e.Extended ? 0x100 : 0);
  const int n = ToUnicodeEx(e.VK, scan, state.data(), buf, 4, kToUnicodeFlags, toHkl(layout));
  if (n < 0) {
    out.Dead = true;
    return out;
  }
  const int units = std::min(n, 4);
  for (int i = 0; i < units && out.N < 4; ++i) {
    const char32_t u = buf[i];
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
