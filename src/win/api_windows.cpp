#include "win/api_windows.hpp"

#include <atomic>

namespace halvex::win {

std::wstring widen(std::string_view s) {
  if (s.empty()) return {};
  const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring w(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
  if (n > 0) MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
  return w;
}

std::string narrow(const wchar_t* w, std::size_t n) {
  if (w == nullptr || n == 0) return {};
  const int len = WideCharToMultiByte(CP_UTF8, 0, w, static_cast<int>(n), nullptr, 0, nullptr, nullptr);
  std::string s(static_cast<std::size_t>(len > 0 ? len : 0), '\0');
  if (len > 0) WideCharToMultiByte(CP_UTF8, 0, w, static_cast<int>(n), s.data(), len, nullptr, nullptr);
  return s;
}

utf16Ptr::utf16Ptr(std::string_view s) {
  if (s.empty() || s.find('\0') != std::string_view::npos) return;
  w_ = widen(s);
  null_ = false;
}

std::string errnoText(DWORD code) {
  if (code == 0) return "no error";
  wchar_t* buf = nullptr;
  const DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
      0, reinterpret_cast<wchar_t*>(&buf), 0, nullptr);
  std::wstring w;
  if (n > 0 && buf != nullptr) w.assign(buf, n);
  if (buf != nullptr) LocalFree(buf);
  while (!w.empty() && (w.back() == L'\n' || w.back() == L'\r')) w.pop_back();
  if (w.empty()) return "Windows error " + std::to_string(code);
  return narrow(w.data(), w.size());
}

Error sysError(std::string_view what, DWORD code) { return HookError(std::string(what) + errnoText(code)); }

ModuleHandle Module() { return reinterpret_cast<ModuleHandle>(GetModuleHandleW(nullptr)); }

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
