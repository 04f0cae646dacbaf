// Synthetic keyboard input through SendInput.
#include <array>
#include <vector>

#include "win/api_windows.hpp"
#include "win/error.hpp"
#include "win/input.hpp"

namespace halvex::win {

static_assert(sizeof(INPUT) == 40, "the input record the system reads on 64-bit Windows");
static_assert(kKeyEventExtendedKey == KEYEVENTF_EXTENDEDKEY && kKeyEventKeyUp == KEYEVENTF_KEYUP &&
              kKeyEventUnicode == KEYEVENTF_UNICODE);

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
  const UINT sent = SendInput(n, recs.data(), sizeof(INPUT));
  const DWORD err = GetLastError();
  if (sent == n) return {};
  if (err != 0) return std::unexpected(Error(ErrnoText(err), ErrorKind::InjectionError));
  return std::unexpected(InjectionError(static_cast<int>(n), static_cast<int>(sent)));
}

Status ProbeInjection() {
  const std::array<KeyInput, 1> probe = {VkInput(kVkShift, kKeyEventKeyUp)};
  return SendInputs(probe);
}

}  // namespace halvex::win
