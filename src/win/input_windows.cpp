// Synthetic keyboard and mouse input through SendInput.
#include <algorithm>
#include <array>
#include <vector>

#include "win/api_windows.hpp"
#include "win/error.hpp"
#include "win/hook.hpp"
#include "win/input.hpp"

namespace halvex::win {

// Turns key and button records into INPUT arrays and hands each batch to the system in a single
// SendInput call, so input from elsewhere cannot land between its events. SendInputs and SendMouse
// each build the whole array first, carrying every caller's tag into dwExtraInfo, and submit alone
// calls the system and turns a short count into an error. The asserts pin the record size and the
// flag values, because Flags is copied into dwFlags without translation.
static_assert(sizeof(INPUT) == 40, "the input record the system reads on 64-bit Windows");
static_assert(kKeyEventExtendedKey == KEYEVENTF_EXTENDEDKEY && kKeyEventKeyUp == KEYEVENTF_KEYUP &&
              kKeyEventUnicode == KEYEVENTF_UNICODE);

namespace {

// One submission: every record goes in, or the error says how far it got.
Status submit(std::vector<INPUT>& recs) {
  const UINT n = static_cast<UINT>(recs.size());
  // Cleared first so that a non-zero code read after the call comes from SendInput and not from an
  // earlier failure.
  SetLastError(0);
  const UINT sent = SendInput(n, recs.data(), sizeof(INPUT));
  const DWORD err = GetLastError();
  if (sent == n) return {};
  if (err != 0) return std::unexpected(Error(ErrnoText(err), ErrorKind::InjectionError));
  return std::unexpected(InjectionError(static_cast<int>(n), static_cast<int>(sent)));
}

}  // namespace

Status SendInputs(std::span<const KeyInput> inputs) {
  if (inputs.empty()) return {};
  // Virtual-key records without a scan code get the one of the foreground
  // program's layout: programs that read the scan code see the real key.
  HKL hkl = nullptr;
  bool haveLayout = false;
  auto scanOf = [&](const KeyInput& k) -> WORD {
    // A replayed scan code stays as given, and in a Unicode event this field holds the UTF-16
    // unit, so neither may be overwritten.
    if (k.Scan != 0 || k.Vk == 0 || (k.Flags & kKeyEventUnicode) != 0) return k.Scan;
    // The layout is looked up at most once per batch, and only when some record needs it.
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
  return submit(recs);
}

Status SendMouse(std::span<const MouseInput> inputs) {
  if (inputs.empty()) return {};
  // Absolute places are in 0..65535 across the virtual screen.
  const int vx = GetSystemMetrics(SM_XVIRTUALSCREEN);
  const int vy = GetSystemMetrics(SM_YVIRTUALSCREEN);
  const int vw = std::max(GetSystemMetrics(SM_CXVIRTUALSCREEN), 1);
  const int vh = std::max(GetSystemMetrics(SM_CYVIRTUALSCREEN), 1);
  // With origin -1920 and extent 3840, x = 0 becomes (1920 * 65535 + 3838) / 3839 = 32777. The
  // flags are ORed in, so the button flag must be set before this runs.
  auto place = [&](INPUT& in, std::int32_t x, std::int32_t y) {
    in.mi.dx = AbsoluteMouse(x, vx, vw);
    in.mi.dy = AbsoluteMouse(y, vy, vh);
    in.mi.dwFlags |= MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_VIRTUALDESK;
  };
  std::vector<INPUT> recs;
  recs.reserve(inputs.size() + 1);
  for (const MouseInput& m : inputs) {
    INPUT in{};
    in.type = INPUT_MOUSE;
    switch (m.Msg) {
      // A double-click message stands for the second press, so it is sent as an ordinary press.
      case WmLButtonDown: case WmLButtonDblClk: in.mi.dwFlags = MOUSEEVENTF_LEFTDOWN; break;
      case WmLButtonUp: in.mi.dwFlags = MOUSEEVENTF_LEFTUP; break;
      case WmRButtonDown: case WmRButtonDblClk: case WmNcRButtonDown: in.mi.dwFlags = MOUSEEVENTF_RIGHTDOWN; break;
      case WmRButtonUp: case WmNcRButtonUp: in.mi.dwFlags = MOUSEEVENTF_RIGHTUP; break;
      case WmMButtonDown: case WmMButtonDblClk: in.mi.dwFlags = MOUSEEVENTF_MIDDLEDOWN; break;
      case WmMButtonUp: in.mi.dwFlags = MOUSEEVENTF_MIDDLEUP; break;
      default: break;
    }
    place(in, m.X, m.Y);
    in.mi.dwExtraInfo = static_cast<ULONG_PTR>(m.Extra);
    recs.push_back(in);
  }
  POINT back{};
  // Read before submitting, while the cursor is still where the user left it; if this fails, the
  // batch goes without the return move.
  if (GetCursorPos(&back)) {
    INPUT in{};
    in.type = INPUT_MOUSE;
    place(in, back.x, back.y);
    recs.push_back(in);
  }
  return submit(recs);
}

Status ProbeInjection() {
  const std::array<KeyInput, 1> probe = {VkInput(kVkShift, kKeyEventKeyUp)};
  return SendInputs(probe);
}

}  // namespace halvex::win
