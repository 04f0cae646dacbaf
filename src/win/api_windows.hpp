// Small helpers shared by the Win32 implementation of the platform layer:
// UTF-8 strings for system calls, the error of a failed call, the procedures
// that are looked up at run time, the window's DPI and the questions asked of
// UI Automation.
#pragma once

#include <windows.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.hpp"
#include "win/layout.hpp"
#include "win/password.hpp"
#include "win/screen.hpp"

namespace halvex::win {

// A string as NUL-terminated UTF-16 for a system call. An empty string, or
// one that holds a NUL character, is passed as a null pointer.
class Utf16Ptr {
 public:
  explicit Utf16Ptr(std::string_view s);
  const wchar_t* get() const { return null_ ? nullptr : w_.c_str(); }

 private:
  std::wstring w_;
  bool null_ = true;
};

// The system's message for an error code, trailing line breaks removed;
// "no error" for 0.
std::string ErrnoText(DWORD code);

// The error of a failed system call: "win: " + what + the system's message.
Error SysError(std::string_view what, DWORD code);

// The DPI of the screen; 96 when the system gives none.
int ScreenDpi();

// UI Automation and MSAA on their own thread (uia_windows.cpp). Each call
// waits at most `wait` and answers Unknown / nothing when the answer is late.
void StartAutomation();
// Whether the element that has the keyboard focus takes a password.
UiaPassword UiaFocusedPassword(std::chrono::milliseconds wait);
// The caret of the focused control by MSAA, else the focused element's
// rectangle by UI Automation, in screen coordinates.
std::optional<Rect> FocusedCaretRect(WindowHandle focus, std::chrono::milliseconds wait);

inline HWND ToHwnd(WindowHandle h) { return reinterpret_cast<HWND>(h); }
inline WindowHandle FromHwnd(HWND h) { return reinterpret_cast<WindowHandle>(h); }
inline HKL ToHkl(LayoutHandle h) { return reinterpret_cast<HKL>(h); }

}  // namespace halvex::win
