// Read-only questions about the foreground window, the focused control, the
// caret and the screen. Every answer is neutral (zero, false, "") when the
// system cannot tell.
#include "text/text.hpp"
#include "base/win32.hpp"
#include "win/api_windows.hpp"

namespace halvex::win {

static_assert(sizeof(GUITHREADINFO) == 72, "the GUI thread record on 64-bit Windows");

FocusInfo Foreground() {
  HWND h = GetForegroundWindow();
  if (h == nullptr) return FocusInfo{};
  DWORD pid = 0;
  const DWORD tid = GetWindowThreadProcessId(h, &pid);
  return FocusInfo{fromHwnd(h), tid, pid};
}

std::string FocusInfo::ProcessName() const {
  if (PID == 0) return {};
  HANDLE p = OpenProcess(kProcessQueryLimitedInformation, FALSE, PID);
  if (p == nullptr) return {};
  wchar_t buf[1024];
  DWORD size = 1024;
  const BOOL ok = QueryFullProcessImageNameW(p, 0, buf, &size);
  CloseHandle(p);
  if (!ok || size == 0) return {};
  std::size_t start = 0;
  for (std::size_t i = 0; i < size; ++i) {
    if (buf[i] == L'\\' || buf[i] == L'/') start = i + 1;
  }
  return text::ToLower(win32::Narrow(std::wstring_view(buf + start, size - start)));
}

std::optional<GuiThreadInfo> ThreadInfo(std::uint32_t thread) {
  GUITHREADINFO gi{};
  gi.cbSize = sizeof(GUITHREADINFO);
  if (!GetGUIThreadInfo(thread, &gi)) return std::nullopt;
  GuiThreadInfo out;
  out.CbSize = gi.cbSize;
  out.Flags = gi.flags;
  out.HwndActive = fromHwnd(gi.hwndActive);
  out.HwndFocus = fromHwnd(gi.hwndFocus);
  out.HwndCapture = fromHwnd(gi.hwndCapture);
  out.HwndMenuOwner = fromHwnd(gi.hwndMenuOwner);
  out.HwndMoveSize = fromHwnd(gi.hwndMoveSize);
  out.HwndCaret = fromHwnd(gi.hwndCaret);
  out.RcCaret = Rect{gi.rcCaret.left, gi.rcCaret.top, gi.rcCaret.right, gi.rcCaret.bottom};
  return out;
}

WindowHandle FocusWindow(std::uint32_t thread) {
  const std::optional<GuiThreadInfo> gi = ThreadInfo(thread);
  if (!gi) return 0;
  return gi->HwndFocus != 0 ? gi->HwndFocus : gi->HwndCaret;
}

// How long the hook thread waits for UI Automation or MSAA.
constexpr std::chrono::milliseconds kAutomationWait{40};

CaretPos Caret(std::uint32_t thread) {
  const std::optional<GuiThreadInfo> gi = ThreadInfo(thread);
  if (gi && gi->HwndCaret != 0 && (gi->RcCaret.Bottom > 0 || gi->RcCaret.Right > 0)) {
    POINT pt{gi->RcCaret.Left, gi->RcCaret.Bottom};
    if (ClientToScreen(toHwnd(gi->HwndCaret), &pt) && (pt.x != 0 || pt.y != 0)) {
      return CaretPos{pt.x, pt.y, true};
    }
  }
  // Browsers, Electron, WPF and UWP programs draw their own caret: ask
  // accessibility for it (or the focused field) before the mouse pointer.
  const WindowHandle focus = gi ? (gi->HwndFocus != 0 ? gi->HwndFocus : gi->HwndActive) : 0;
  if (std::optional<Rect> r = focusedCaretRect(focus, kAutomationWait); r && (r->Left != 0 || r->Bottom != 0)) {
    return CaretPos{r->Left, r->Bottom, true};
  }
  POINT cur{};
  if (GetCursorPos(&cur)) return CaretPos{cur.x, cur.y + kCursorCaretDrop, true};
  return CaretPos{};
}

std::string ClassName(WindowHandle hwnd) {
  if (hwnd == 0) return {};
  wchar_t buf[256];
  const int n = GetClassNameW(toHwnd(hwnd), buf, 256);
  if (n <= 0) return {};
  return text::ToLower(win32::Narrow(std::wstring_view(buf, static_cast<std::size_t>(n))));
}

bool IsPassword(WindowHandle hwnd) {
  if (hwnd == 0) return false;
  HWND h = toHwnd(hwnd);
  DWORD pid = 0;
  GetWindowThreadProcessId(h, &pid);
  const std::string process = FocusInfo{0, 0, pid}.ProcessName();
  const std::string control = ClassName(hwnd);
  const std::string top = ClassName(fromHwnd(GetAncestor(h, GA_ROOT)));
  const auto style = static_cast<std::uint32_t>(GetWindowLongPtrW(h, kGwlStyle));
  FocusFacts facts{process, control, style, top, UiaPassword::Unknown};
  // The cheap tests first; UI Automation only when they let the control pass.
  if (PasswordFocus(facts)) return true;
  facts.uia = uiaFocusedPassword(kAutomationWait);
  return PasswordFocus(facts);
}

bool HasSecureStyle(WindowHandle hwnd) {
  if (hwnd == 0) return false;
  return secureClass(ClassName(hwnd));
}

ScreenRect VirtualScreen() {
  return ScreenRect{GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN),
                    GetSystemMetrics(SM_CXVIRTUALSCREEN), GetSystemMetrics(SM_CYVIRTUALSCREEN)};
}

int Dpi(WindowHandle hwnd) {
  if (GetDpiForWindowFn fn = getDpiForWindow()) {
    const UINT d = fn(toHwnd(hwnd));
    if (d != 0) return static_cast<int>(d);
  }
  HDC dc = GetDC(nullptr);
  if (dc == nullptr) return kDefaultDpi;
  const int d = GetDeviceCaps(dc, LOGPIXELSY);
  ReleaseDC(nullptr, dc);
  return d != 0 ? d : kDefaultDpi;
}

}  // namespace halvex::win
