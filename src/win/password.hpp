// Whether a focused control must not be watched: the decision from what the
// system says of the control, without asking the system.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace halvex::win {

// The edit style bit of a password field (ES_PASSWORD).
inline constexpr std::uint32_t kEsPassword = 0x0020;

// Lower-case substrings that mark a window class as a password or credential control.
inline constexpr std::array<std::string_view, 5> kPasswordClasses = {
    "credentialedit", "credential ui", "passwordbox", "directui_", "edgeui_"};

// Comparisons of window class and program names, ASCII letters in any case.
constexpr char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
constexpr bool EqualFold(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  }
  return true;
}
constexpr bool StartsFold(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && EqualFold(s.substr(0, prefix.size()), prefix);
}
constexpr bool ContainsFold(std::string_view s, std::string_view part) {
  for (std::size_t i = 0; i + part.size() <= s.size(); ++i) {
    if (EqualFold(s.substr(i, part.size()), part)) return true;
  }
  return false;
}

// The class test of IsPassword, in any letter case.
constexpr bool PasswordClass(std::string_view cls) {
  for (std::string_view p : kPasswordClasses) {
    if (ContainsFold(cls, p)) return true;
  }
  return false;
}

// The class test of HasSecureStyle, on a lower-cased class name.
constexpr bool SecureClass(std::string_view lowerClass) {
  return lowerClass.starts_with("#32770") || lowerClass.find("credential") != std::string_view::npos;
}

// What UI Automation says of the element that has the keyboard focus.
enum class UiaPassword : std::uint8_t { Unknown, No, Yes };

// Everything the password decision looks at, for the focused control.
struct FocusFacts {
  std::string_view process;     // image name of the control's program
  std::string_view control;     // class of the focused control
  std::uint32_t style = 0;      // the control's window style bits
  std::string_view top;         // class of its top-level window
  UiaPassword uia = UiaPassword::Unknown;
};

// Programs whose every window is a credential prompt: the Windows credential
// dialog (XAML without a password window class) and the elevation prompt.
inline constexpr std::array<std::string_view, 2> kSecurePrograms = {"credentialuibroker.exe", "consent.exe"};

// Window classes of edit controls, the only ones whose ES_PASSWORD bit means
// a password (the same bit is an unrelated style of other classes).
constexpr bool EditClass(std::string_view cls) {
  return EqualFold(cls, "edit") || StartsFold(cls, "richedit") || StartsFold(cls, "riched") ||
         StartsFold(cls, "windowsforms10.edit.") || StartsFold(cls, "windowsforms10.richedit") ||
         EqualFold(cls, "tedit") || EqualFold(cls, "tmaskedit");
}

// Whether the focused control must not be watched: a password field (by UI
// Automation, by the edit style or by class) or part of a credential prompt.
constexpr bool PasswordFocus(const FocusFacts& f) {
  for (std::string_view p : kSecurePrograms) {
    if (EqualFold(f.process, p)) return true;
  }
  if (f.uia == UiaPassword::Yes) return true;
  if (EditClass(f.control) && (f.style & kEsPassword) != 0) return true;
  if (PasswordClass(f.control)) return true;
  return ContainsFold(f.top, "credential");
}

}  // namespace halvex::win
