#include "win/api_windows.hpp"

#include "base/win32.hpp"
#include "win/error.hpp"

namespace halvex::win {

utf16Ptr::utf16Ptr(std::string_view s) {
  if (s.empty() || s.find('\0') != std::string_view::npos) return;
  w_ = win32::Widen(s);
  null_ = false;
}

std::string errnoText(DWORD code) { return code == 0 ? "no error" : win32::SystemText(code); }

Error sysError(std::string_view what, DWORD code) { return HookError(std::string(what) + errnoText(code)); }

GetDpiForWindowFn getDpiForWindow() {
  // Looked up once; a system without it (before Windows 10 1607) answers null.
  static const GetDpiForWindowFn fn = [] {
    HMODULE user32 = GetModuleHandleW(L"user32.dll");
    if (user32 == nullptr) return static_cast<GetDpiForWindowFn>(nullptr);
    return reinterpret_cast<GetDpiForWindowFn>(reinterpret_cast<void*>(GetProcAddress(user32, "GetDpiForWindow")));
  }();
  return fn;
}

}  // namespace halvex::win
