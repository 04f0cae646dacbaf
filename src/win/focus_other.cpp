// Focus and window inspection where the platform cannot tell: no foreground
// window, no caret, no password field, no focus events.
#include "win/focus.hpp"

namespace halvex::win {

FocusInfo Foreground() { return FocusInfo{}; }
std::string FocusInfo::ProcessName() const { return ""; }
WindowHandle FocusWindow(std::uint32_t) { return 0; }
CaretPos Caret(std::uint32_t) { return CaretPos{}; }
std::string ClassName(WindowHandle) { return ""; }
bool IsPassword(WindowHandle) { return false; }
bool HasSecureStyle(WindowHandle) { return false; }
std::uint64_t FocusSerial() { return 0; }

}  // namespace halvex::win
