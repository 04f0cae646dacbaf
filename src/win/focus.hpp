// Read-only questions about the foreground window, the focused control and
// the caret. Every answer is neutral (zero, false, "") when the system cannot
// tell.
#pragma once

#include <cstdint>
#include <string>

#include "win/screen.hpp"

namespace halvex::win {

// The foreground window, its GUI thread and its process; all zero without one.
struct FocusInfo {
  WindowHandle Hwnd = 0;
  std::uint32_t Thread = 0;
  std::uint32_t PID = 0;

  // Lower-case file name of the process image (e.g. notepad.exe), or "".
  std::string ProcessName() const;
  bool operator==(const FocusInfo&) const = default;
};

// A caret taken from the mouse cursor sits this far below it.
inline constexpr int kCursorCaretDrop = 24;

FocusInfo Foreground();
// The control with the keyboard focus in that thread, else the caret's window, else 0.
WindowHandle FocusWindow(std::uint32_t thread);
// The bottom-left corner of that thread's caret on the screen, else a point
// kCursorCaretDrop pixels below the mouse cursor, else not OK.
CaretPos Caret(std::uint32_t thread);
// The lower-case class name, or "".
std::string ClassName(WindowHandle hwnd);
// The control takes a password or belongs to a credential prompt
// (PasswordFocus of its facts, win/password.hpp; on Windows with UI
// Automation's answer, asked off the calling thread and for a bounded time).
bool IsPassword(WindowHandle hwnd);
// The window is a dialog box or a credential window.
bool HasSecureStyle(WindowHandle hwnd);

// Grows each time the system reports that the keyboard focus moved to another
// element, also inside one window (a browser page's fields share one window).
// Stays 0 where nothing reports focus changes.
std::uint64_t FocusSerial();

}  // namespace halvex::win
