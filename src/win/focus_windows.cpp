// Read-only questions about the foreground window, the focused control, the
// caret and the screen. Every answer is neutral (zero, false, "") when the
// system cannot tell.
#include "text/text.hpp"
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
  return text::ToLower(narrow(buf + start, size - start));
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

CaretPos Caret(std::uint32_t thread) {
  const std::optional<GuiThreadInfo> gi = ThreadInfo(thread);
  if (gi && gi->HwndCaret != 0 && (gi->RcCaret.Bottom > 0 || gi->RcCaret.Right > 0)) {
    POINT pt{gi->RcCaret.Left, gi->RcCaret.Bottom};
    if (ClientToScreen(toHwnd(gi->HwndCaret), &pt) && (pt.x != 0 || pt.y != 0)) {
      return CaretPos{pt.x, pt.y, true};
    }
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
  return text::ToLower(narrow(buf, static_cast<std::size_t>(n)));
}

bool IsPassword(WindowHandle hwnd) {
  if (hwnd == 0) return false;
  DWORD_PTR ch = 0;
  if (SendMessageTimeoutW(toHwnd(hwnd), kEmGetPasswordChar, 0, 0, SMTO_BLOCK | SMTO_ABORTIFHUNG,
                          kPasswordProbeTimeoutMs, &ch) != 0 &&
      ch != 0) {
    return true;
  }
  const LONG_PTR style = GetWindowLongPtrW(toHwnd(hwnd), kGwlStyle);
  if ((static_cast<std::uint64_t>(style) & kEsPassword) != 0) return true;
  return passwordClass(ClassName(hwnd));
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
