// Win32 helpers that every Windows-only file shares: handles, windows,
// selected GDI objects and paints that end themselves, UTF-8 <-> UTF-16, the
// system's text for an error code and the running executable's path. Included only by *_windows.cpp files (and the
// Windows half of main.cpp).
#pragma once

#ifndef _WIN32
#error "base/win32.hpp is for the Windows build"
#endif

#include <windows.h>

#include <expected>
#include <string>
#include <string_view>
#include <utility>

namespace halvex::win32 {

// A handle that is released once, when its owner goes. Traits give the
// handle's type, its empty value, whether a value is a live handle, and how
// to release one.
template <typename Traits>
class Handle {
 public:
  using Type = typename Traits::Type;

  Handle() = default;
  explicit Handle(Type h) : h_(h) {}
  ~Handle() { reset(); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  Handle(Handle&& o) noexcept : h_(o.release()) {}
  Handle& operator=(Handle&& o) noexcept {
    if (this != &o) reset(o.release());
    return *this;
  }

  Type get() const { return h_; }
  explicit operator bool() const { return Traits::Live(h_); }
  // Gives the handle up without releasing it.
  Type release() { return std::exchange(h_, Traits::kNone); }
  void reset(Type h = Traits::kNone) {
    if (Traits::Live(h_)) Traits::Close(h_);
    h_ = h;
  }
  // For a system call that writes a new handle: releases the old one first.
  Type* Put() {
    reset();
    return &h_;
  }

 private:
  Type h_ = Traits::kNone;
};

// Traits for a pointer-like handle that is empty when null.
template <typename T, auto CloseFn>
struct NullTraits {
  using Type = T;
  static constexpr T kNone = nullptr;
  static bool Live(T h) { return h != nullptr; }
  static void Close(T h) { CloseFn(h); }
};

// Kernel objects: null and INVALID_HANDLE_VALUE are both "no handle".
struct KernelTraits {
  using Type = HANDLE;
  static constexpr HANDLE kNone = nullptr;
  static bool Live(HANDLE h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }
  static void Close(HANDLE h) { CloseHandle(h); }
};

inline void DeleteGdi(HGDIOBJ h) { DeleteObject(h); }

using Kernel = Handle<KernelTraits>;
using Hook = Handle<NullTraits<HHOOK, UnhookWindowsHookEx>>;
using Font = Handle<NullTraits<HFONT, DeleteGdi>>;
using Brush = Handle<NullTraits<HBRUSH, DeleteGdi>>;
using Bitmap = Handle<NullTraits<HBITMAP, DeleteGdi>>;
using MemoryDc = Handle<NullTraits<HDC, DeleteDC>>;
using Menu = Handle<NullTraits<HMENU, DestroyMenu>>;
using Icon = Handle<NullTraits<HICON, DestroyIcon>>;
using RegKey = Handle<NullTraits<HKEY, RegCloseKey>>;

// A window, destroyed by its owner (on the thread that made it).
using Window = Handle<NullTraits<HWND, DestroyWindow>>;

// An object selected into a device context, and the one it replaced put back.
class Selected {
 public:
  Selected(HDC dc, HGDIOBJ obj) : dc_(dc), old_(dc != nullptr && obj != nullptr ? SelectObject(dc, obj) : nullptr) {}
  ~Selected() {
    if (old_ != nullptr) SelectObject(dc_, old_);
  }
  Selected(const Selected&) = delete;
  Selected& operator=(const Selected&) = delete;

 private:
  HDC dc_;
  HGDIOBJ old_;
};

// Ends the paint that BeginPaint started, on every way out.
class Painting {
 public:
  explicit Painting(HWND hwnd) : hwnd_(hwnd), dc_(BeginPaint(hwnd, &ps_)) {}
  ~Painting() {
    if (dc_ != nullptr) EndPaint(hwnd_, &ps_);
  }
  Painting(const Painting&) = delete;
  Painting& operator=(const Painting&) = delete;
  HDC Dc() const { return dc_; }
  const PAINTSTRUCT& Ps() const { return ps_; }

 private:
  HWND hwnd_;
  PAINTSTRUCT ps_{};
  HDC dc_;
};

// A window's device context from GetDC, given back with ReleaseDC.
class WindowDc {
 public:
  explicit WindowDc(HWND w) : w_(w), dc_(GetDC(w)) {}
  ~WindowDc() {
    if (dc_ != nullptr) ReleaseDC(w_, dc_);
  }
  WindowDc(const WindowDc&) = delete;
  WindowDc& operator=(const WindowDc&) = delete;
  HDC get() const { return dc_; }
  explicit operator bool() const { return dc_ != nullptr; }

 private:
  HWND w_;
  HDC dc_;
};

// UTF-8 to UTF-16; invalid bytes become U+FFFD.
inline std::wstring Widen(std::string_view s) {
  if (s.empty()) return {};
  const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring w(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
  if (n > 0) MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
  return w;
}

// UTF-16 to UTF-8; unpaired surrogates become U+FFFD.
inline std::string Narrow(std::wstring_view w) {
  if (w.empty()) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
  std::string s(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
  if (n > 0) WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr, nullptr);
  return s;
}

// The system's message for an error code, trailing line breaks removed;
// "Windows error N" when the system has none.
inline std::string SystemText(DWORD code) {
  wchar_t* buf = nullptr;
  const DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
      0, reinterpret_cast<wchar_t*>(&buf), 0, nullptr);
  std::wstring w;
  if (n > 0 && buf != nullptr) w.assign(buf, n);
  if (buf != nullptr) LocalFree(buf);
  while (!w.empty() && (w.back() == L'\n' || w.back() == L'\r')) w.pop_back();
  if (w.empty()) return "Windows error " + std::to_string(code);
  return Narrow(w);
}

// Full path of the running executable, however long; the error code of
// GetModuleFileName when it fails, ERROR_INSUFFICIENT_BUFFER past 32767
// characters.
inline std::expected<std::wstring, DWORD> ModulePath() {
  std::wstring buf(MAX_PATH, L'\0');
  for (;;) {
    SetLastError(ERROR_SUCCESS);
    const DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
    const DWORD err = GetLastError();
    if (n == 0) return std::unexpected(err);
    if (n < buf.size() && err != ERROR_INSUFFICIENT_BUFFER) {
      buf.resize(n);
      return buf;
    }
    if (buf.size() >= 32768) return std::unexpected(static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    buf.resize(buf.size() * 2);
  }
}

}  // namespace halvex::win32
