// Read-only questions about the foreground window, the focused control, the
// caret and the screen. Every answer is neutral (zero, false, "") when the
// system cannot tell.
#include "base/win32.hpp"
#include "text/text.hpp"
#include "win/api_windows.hpp"
#include "win/card.hpp"
#include "win/focus.hpp"

namespace halvex::win {
namespace {

// The GUI state of a thread, or nothing when the system refuses.
std::optional<GUITHREADINFO> guiThread(std::uint32_t thread) {
  GUITHREADINFO gi{};
  gi.cbSize = sizeof(GUITHREADINFO);
  if (!GetGUIThreadInfo(thread, &gi)) return std::nullopt;
  return gi;
}

// How long the hook thread waits for UI Automation or MSAA.
constexpr std::chrono::milliseconds kAutomationWait{40};

// The DPI awareness calls of Windows 10 (1607 and later), looked up at run time.
using DpiContext = HANDLE;  // DPI_AWARENESS_CONTEXT
struct DpiCalls {
  DpiContext(WINAPI* windowContext)(HWND) = nullptr;          // GetWindowDpiAwarenessContext
  int(WINAPI* awarenessOf)(DpiContext) = nullptr;              // GetAwarenessFromDpiAwarenessContext
  DpiContext(WINAPI* setThreadContext)(DpiContext) = nullptr;  // SetThreadDpiAwarenessContext
};
const DpiCalls& dpiCalls() {
  static const DpiCalls kCalls = [] {
    DpiCalls c;
    if (HMODULE user = GetModuleHandleW(L"user32.dll")) {
      c.windowContext = reinterpret_cast<decltype(c.windowContext)>(
          reinterpret_cast<void*>(GetProcAddress(user, "GetWindowDpiAwarenessContext")));
      c.awarenessOf = reinterpret_cast<decltype(c.awarenessOf)>(
          reinterpret_cast<void*>(GetProcAddress(user, "GetAwarenessFromDpiAwarenessContext")));
      c.setThreadContext = reinterpret_cast<decltype(c.setThreadContext)>(
          reinterpret_cast<void*>(GetProcAddress(user, "SetThreadDpiAwarenessContext")));
    }
    return c;
  }();
  return kCalls;
}
constexpr int kDpiAwarenessPerMonitor = 2;  // DPI_AWARENESS_PER_MONITOR_AWARE

// A point in the window's client area, on the screen in physical pixels. A
// window that is not per-monitor aware gives its caret in its own logical
// pixels, which the system scales: the point is converted under the window's
// own awareness and scaled by the window's logical and physical rectangles.
bool clientToPhysical(HWND hwnd, POINT& pt) {
  const DpiCalls& c = dpiCalls();
  const DpiContext ctx = c.windowContext != nullptr ? c.windowContext(hwnd) : nullptr;
  if (ctx == nullptr || c.awarenessOf == nullptr || c.setThreadContext == nullptr ||
      c.awarenessOf(ctx) == kDpiAwarenessPerMonitor) {
    return ClientToScreen(hwnd, &pt) != FALSE;
  }
  RECT logical{}, physical{};
  const DpiContext mine = c.setThreadContext(ctx);
  const bool ok = ClientToScreen(hwnd, &pt) && GetWindowRect(hwnd, &logical);
  if (mine != nullptr) c.setThreadContext(mine);
  if (!ok) return false;
  if (!GetWindowRect(hwnd, &physical)) return true;
  const CaretPos p = PhysicalPoint(pt.x, pt.y, Rect{logical.left, logical.top, logical.right, logical.bottom},
                                   Rect{physical.left, physical.top, physical.right, physical.bottom});
  pt = POINT{p.X, p.Y};
  return true;
}

}  // namespace

FocusInfo Foreground() {
  HWND h = GetForegroundWindow();
  if (h == nullptr) return FocusInfo{};
  DWORD pid = 0;
  const DWORD tid = GetWindowThreadProcessId(h, &pid);
  return FocusInfo{FromHwnd(h), tid, pid};
}

std::string FocusInfo::ProcessName() const {
  if (PID == 0) return {};
  const win32::Kernel p(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, PID));
  if (!p) return {};
  wchar_t buf[1024];
  DWORD size = 1024;
  if (!QueryFullProcessImageNameW(p.get(), 0, buf, &size) || size == 0) return {};
  std::size_t start = 0;
  for (std::size_t i = 0; i < size; ++i) {
    if (buf[i] == L'\\' || buf[i] == L'/') start = i + 1;
  }
  return text::ToLower(win32::Narrow(std::wstring_view(buf + start, size - start)));
}

WindowHandle FocusWindow(std::uint32_t thread) {
  const std::optional<GUITHREADINFO> gi = guiThread(thread);
  if (!gi) return 0;
  return FromHwnd(gi->hwndFocus != nullptr ? gi->hwndFocus : gi->hwndCaret);
}

CaretPos Caret(std::uint32_t thread) {
  const std::optional<GUITHREADINFO> gi = guiThread(thread);
  if (gi && gi->hwndCaret != nullptr && (gi->rcCaret.bottom > 0 || gi->rcCaret.right > 0)) {
    POINT pt{gi->rcCaret.left, gi->rcCaret.bottom};
    if (clientToPhysical(gi->hwndCaret, pt) && (pt.x != 0 || pt.y != 0)) return CaretPos{pt.x, pt.y, true};
  }
  // Browsers, Electron, WPF and UWP programs draw their own caret: ask
  // accessibility for it (or the focused field) before the mouse pointer.
  const WindowHandle focus = gi ? FromHwnd(gi->hwndFocus != nullptr ? gi->hwndFocus : gi->hwndActive) : 0;
  if (std::optional<Rect> r = FocusedCaretRect(focus, kAutomationWait); r && (r->Left != 0 || r->Bottom != 0)) {
    return CaretPos{r->Left, r->Bottom, true};
  }
  POINT cur{};
  if (GetCursorPos(&cur)) return CaretPos{cur.x, cur.y + kCursorCaretDrop, true};
  return CaretPos{};
}

std::string ClassName(WindowHandle hwnd) {
  if (hwnd == 0) return {};
  wchar_t buf[256];
  const int n = GetClassNameW(ToHwnd(hwnd), buf, 256);
  if (n <= 0) return {};
  return text::ToLower(win32::Narrow(std::wstring_view(buf, static_cast<std::size_t>(n))));
}

bool IsPassword(WindowHandle hwnd) {
  if (hwnd == 0) return false;
  HWND h = ToHwnd(hwnd);
  DWORD pid = 0;
  GetWindowThreadProcessId(h, &pid);
  const std::string process = FocusInfo{0, 0, pid}.ProcessName();
  const std::string control = ClassName(hwnd);
  const std::string top = ClassName(FromHwnd(GetAncestor(h, GA_ROOT)));
  const auto style = static_cast<std::uint32_t>(GetWindowLongPtrW(h, GWL_STYLE));
  FocusFacts facts{process, control, style, top, UiaPassword::Unknown};
  // The cheap tests first; UI Automation only when they let the control pass.
  if (PasswordFocus(facts)) return true;
  facts.uia = UiaFocusedPassword(kAutomationWait);
  return PasswordFocus(facts);
}

bool HasSecureStyle(WindowHandle hwnd) {
  if (hwnd == 0) return false;
  return SecureClass(ClassName(hwnd));
}

int ScreenDpi() {
  const win32::WindowDc dc(nullptr);
  if (!dc) return kDefaultDpi;
  const int d = GetDeviceCaps(dc.get(), LOGPIXELSY);
  return d != 0 ? d : kDefaultDpi;
}

}  // namespace halvex::win
