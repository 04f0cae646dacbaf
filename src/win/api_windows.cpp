/*
 * Prepares strings for system calls and turns error codes into errors.
 */
#include "win/api_windows.hpp"

#include "base/win32.hpp"
#include "win/error.hpp"

namespace halvex::win {

Utf16Ptr::Utf16Ptr(std::string_view s) {
  // Leaves null_ true; an embedded NUL would cut the string short.
  if (s.empty() || s.find('\0') != std::string_view::npos) return;
  w_ = win32::Widen(s);
  null_ = false;
}

std::string ErrnoText(DWORD code) { return code == 0 ? "no error" : win32::SystemText(code); }

// No separator is added, so what must bring its own.
Error SysError(std::string_view what, DWORD code) { return HookError(std::string(what) + ErrnoText(code)); }

}  // namespace halvex::win
