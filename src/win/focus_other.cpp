// Focus and window inspection where the platform cannot tell: no foreground
// window, no caret, no password field, 96 DPI.
#include "win/win.hpp"

namespace halvex::win {

FocusInfo Foreground() { return FocusInfo{}; }
std::string FocusInfo::ProcessName() const { return ""; }
std::optional<GuiThreadInfo> ThreadInfo(std::uint32_t) { return std::nullopt; }
WindowHandle FocusWindow(std::uint32_t) { return 0; }
CaretPos Caret(std::uint32_t) { return CaretPos{}; }
std::string ClassName(WindowHandle) { return ""; }
bool IsPassword(WindowHandle) { return false; }
bool HasSecureStyle(WindowHandle) { return false; }
ScreenRect VirtualScreen() { return ScreenRect{}; }
int Dpi(WindowHandle) { return kDefaultDpi; }

}  // namespace halvex::win
