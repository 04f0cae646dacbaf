// The suggestion card: a layered, non-activating, top-most tool window that
// lives on a thread of its own. Callers on other threads change its rows
// under the card's lock and move, show and repaint the window directly; the
// system routes the resulting messages to the card thread, which paints from
// a snapshot taken under the lock.
#include <usp10.h>

#include <algorithm>
#include <future>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "base/win32.hpp"
#include "win/api_windows.hpp"
#include "win/card.hpp"

namespace halvex::win {

// What the card keeps beside its rows: the window procedure finds it in the
// window's user data.
struct Popup::Impl {
  Popup* card = nullptr;
  int lineH = 0;  // row height of the current items; under card->mu
  // Where Show put the card and the DPI it was measured at; the card thread
  // paints at that DPI and puts the card back there after a DPI change.
  std::mutex placeMu;
  Rect placed;
  std::atomic<int> dpi{kDefaultDpi};
  std::atomic<DWORD> threadID{0};
  std::mutex joinMu;     // one caller at a time waits for the thread
  std::jthread thread;   // last: it ends before the rest goes
};

namespace {

constexpr const wchar_t* kClassName = L"HalvexAutoCorrectPopup";
constexpr const wchar_t* kTitle = L"Halvex autocorrect";
constexpr DWORD kExStyle = WS_EX_NOACTIVATE | WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TOPMOST;
constexpr BYTE kAlpha = 235;
constexpr WORD kArrowCursor = 32512;  // IDC_ARROW

constexpr const wchar_t* kFontFace = L"Segoe UI";
constexpr int kNumberX = 10;
constexpr int kTextX = 30;
constexpr int kClipW = 420;
constexpr int kClipH = 200;

// Colours, 0x00BBGGRR.
constexpr COLORREF kBackground = 0x201C1A;
constexpr COLORREF kBand = 0x3A3028;
constexpr COLORREF kNumberColour = 0x8A8F98;
constexpr COLORREF kSelectedColour = 0x3DA3E8;
constexpr COLORREF kTextColour = 0xEAF1FA;

// Posted by callers on other threads: repaint on the card thread.
constexpr UINT kMsgRepaint = WM_APP + 1;
constexpr UINT kWmDpiChanged = 0x02E0;

// Top of row i's text.
constexpr int rowTop(int i, int lineH) { return 7 + i * (lineH + kPopupRowGap); }

// A Uniscribe string analysis, freed once.
struct ScriptStringTraits {
  using Type = SCRIPT_STRING_ANALYSIS;
  static constexpr Type kNone = nullptr;
  static bool Live(Type h) { return h != nullptr; }
  static void Close(Type h) { ScriptStringFree(&h); }
};
using ScriptString = win32::Handle<ScriptStringTraits>;

// GetDpiForMonitor (Windows 8.1 and later), looked up once; its library stays
// loaded for the life of the process.
using GetDpiForMonitorFn = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
GetDpiForMonitorFn getDpiForMonitor() {
  static const GetDpiForMonitorFn kFn = [] {
    HMODULE shcore = LoadLibraryW(L"shcore.dll");
    return shcore != nullptr ? reinterpret_cast<GetDpiForMonitorFn>(
                                   reinterpret_cast<void*>(GetProcAddress(shcore, "GetDpiForMonitor")))
                             : nullptr;
  }();
  return kFn;
}

BOOL CALLBACK addMonitor(HMONITOR m, HDC, LPRECT, LPARAM data) {
  auto* out = reinterpret_cast<std::vector<Monitor>*>(data);
  MONITORINFO mi{};
  mi.cbSize = sizeof mi;
  if (!GetMonitorInfoW(m, &mi)) return TRUE;
  Monitor mon;
  mon.area = Rect{mi.rcMonitor.left, mi.rcMonitor.top, mi.rcMonitor.right, mi.rcMonitor.bottom};
  mon.work = Rect{mi.rcWork.left, mi.rcWork.top, mi.rcWork.right, mi.rcWork.bottom};
  UINT dx = 0, dy = 0;
  if (GetDpiForMonitorFn fn = getDpiForMonitor(); fn != nullptr && fn(m, 0 /* MDT_EFFECTIVE_DPI */, &dx, &dy) == S_OK &&
                                                   dy != 0) {
    mon.dpi = static_cast<int>(dy);
  } else {
    mon.dpi = ScreenDpi();
  }
  out->push_back(mon);
  return TRUE;
}

// Every monitor with its work area and DPI.
std::vector<Monitor> monitors() {
  std::vector<Monitor> out;
  EnumDisplayMonitors(nullptr, nullptr, addMonitor, reinterpret_cast<LPARAM>(&out));
  return out;
}

// The card's text is shaped on two threads: measured by whoever calls Show,
// drawn by the card thread. Uniscribe allows that when each analysis has a
// cache of its own, but Wine hands every analysis in one font the same cache
// and fills it without a lock, so two threads shaping in the card's font at
// once corrupt the heap (a page fault in a later, unrelated allocation). All
// text measuring and drawing in this file takes turns through this lock, the
// plain GDI fallbacks too (they may shape with Uniscribe themselves).
std::mutex& shapingMu() {
  static std::mutex mu;
  return mu;
}

// Uniscribe analysis flags. Drawing needs the glyphs; font fallback lets a
// Persian row pick a font that has its letters when the card font lacks them.
constexpr DWORD kShapeFlags = SSA_GLYPHS | SSA_FALLBACK;

win32::Font popupFont(int dpi) {
  return win32::Font(CreateFontW(-PopupFontSize(dpi), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, 0, 0,
                                 CLEARTYPE_QUALITY, 0, kFontFace));
}

int glyphBuffer(int units) { return units + units / 2 + 16; }

// Lays out and draws one line with Uniscribe, clipped to the box; false when
// the analysis or the drawing fails.
bool shapeLine(HDC dc, int x, int y, const std::wstring& w, bool rtl, const RECT& clip) {
  if (dc == nullptr) return false;
  const int len = static_cast<int>(w.size());
  SCRIPT_STATE state{};
  state.uBidiLevel = rtl ? 1 : 0;  // right-to-left base direction for Persian rows
  ScriptString ssa;
  const HRESULT hr = ScriptStringAnalyse(dc, w.data(), len, glyphBuffer(len), -1, kShapeFlags, 0, nullptr, &state,
                                         nullptr, nullptr, nullptr, ssa.Put());
  if (hr != S_OK || !ssa) return false;
  return ScriptStringOut(ssa.get(), x, y, ETO_CLIPPED, &clip, 1, -1, TRUE) == S_OK;
}

// The shaped width of a line, or nothing.
std::optional<int> measureUnits(HDC dc, const std::wstring& w) {
  if (dc == nullptr) return std::nullopt;
  const int len = static_cast<int>(w.size());
  ScriptString ssa;
  const HRESULT hr = ScriptStringAnalyse(dc, w.data(), len, glyphBuffer(len), -1, kShapeFlags, 0, nullptr, nullptr,
                                         nullptr, nullptr, nullptr, ssa.Put());
  if (hr != S_OK || !ssa) return std::nullopt;
  const SIZE* size = ScriptString_pSize(ssa.get());
  if (size != nullptr && size->cx > 0) return size->cx;
  return std::nullopt;
}

int textWidth(HDC dc, const std::string& text, int size) {
  const std::wstring w = win32::Widen(text);
  if (w.empty()) return 0;
  const std::lock_guard lk(shapingMu());
  if (std::optional<int> shaped = measureUnits(dc, w)) return *shaped;
  SIZE sz{};
  if (dc != nullptr && GetTextExtentPoint32W(dc, w.data(), static_cast<int>(w.size()), &sz)) return sz.cx;
  return EstimateTextWidth(size, static_cast<int>(w.size()));
}

struct Measured {
  int w = 0;
  int h = 0;
  int lineH = 0;
};

Measured measurePopup(const std::vector<std::string>& texts, int dpi) {
  const win32::Font font = popupFont(dpi);
  const win32::MemoryDc dc(CreateCompatibleDC(nullptr));
  const win32::Selected sel(dc.get(), font.get());
  const int l = PopupFontSize(dpi);
  int w = 0;
  for (const std::string& t : texts) w = std::max(w, textWidth(dc.get(), t, 2 * l) + kPopupPadding);
  w = std::min(w, kPopupMaxWidth);
  return Measured{w, PopupHeight(static_cast<int>(texts.size()), dpi), 2 * l};
}

void fill(HDC dc, const RECT& r, COLORREF colour) {
  const win32::Brush b(CreateSolidBrush(colour));
  FillRect(dc, &r, b.get());
}

void drawText(HDC dc, int x, int y, const std::string& text, bool rtl, COLORREF colour) {
  const std::wstring w = win32::Widen(text);
  if (w.empty()) return;
  SetTextColor(dc, colour);
  const RECT clip{x, y, x + kClipW, y + kClipH};
  const std::lock_guard lk(shapingMu());
  if (shapeLine(dc, x, y, w, rtl, clip)) return;
  TextOutW(dc, x, y, w.data(), static_cast<int>(w.size()));
}

Popup::Impl* implOf(HWND hwnd) { return reinterpret_cast<Popup::Impl*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA)); }

void paint(HWND hwnd, Popup::Impl* impl) {
  std::vector<std::string> items;
  bool rtl = false;
  int lineH = 0;
  int sel = 0;
  if (impl != nullptr) {
    std::lock_guard lk(impl->card->mu);
    items = impl->card->items;
    rtl = impl->card->rtl;
    lineH = impl->lineH;
    sel = impl->card->sel;
  }
  const win32::Painting p(hwnd);
  const HDC dc = p.Dc();
  if (dc == nullptr || impl == nullptr) return;
  const RECT area{0, 0, p.Ps().rcPaint.right, p.Ps().rcPaint.bottom};
  fill(dc, area, kBackground);
  const win32::Font font = popupFont(impl->dpi.load());
  const win32::Selected selected(dc, font.get());
  SetBkMode(dc, TRANSPARENT);
  const int n = static_cast<int>(items.size());
  if (sel >= 0 && sel < n) {
    const int pitch = lineH + kPopupRowGap;
    fill(dc, RECT{2, pitch * sel + 5, area.right - 2, pitch * sel + lineH + 10}, kBand);
  }
  for (int i = 0; i < n; ++i) {
    const int top = rowTop(i, lineH);
    drawText(dc, kNumberX, top, std::to_string(i + 1), false, kNumberColour);
    drawText(dc, kTextX, top, items[static_cast<std::size_t>(i)], rtl, i == sel ? kSelectedColour : kTextColour);
  }
}

LRESULT CALLBACK popupProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    case WM_PAINT:
      paint(hwnd, implOf(hwnd));
      return 0;
    case WM_CLOSE:
      // The card thread's loop ends, and the window with it.
      PostQuitMessage(0);
      return 0;
    case WM_ERASEBKGND:
      return 1;
    case WM_NCHITTEST:
      return HTCLIENT;
    case kMsgRepaint:
      InvalidateRect(hwnd, nullptr, TRUE);
      UpdateWindow(hwnd);
      return 0;
    case kWmDpiChanged:
      // The card crossed onto a monitor of another DPI. Show already sized
      // it for the monitor it was placed on: keep that place and size.
      if (Popup::Impl* impl = implOf(hwnd)) {
        Rect r;
        {
          std::lock_guard lk(impl->placeMu);
          r = impl->placed;
        }
        if (r.Right > r.Left) {
          SetWindowPos(hwnd, nullptr, r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top,
                       SWP_NOZORDER | SWP_NOACTIVATE);
        }
      }
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    default:
      return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
}

Status registerPopupClass() {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(WNDCLASSEXW);
  wc.style = CS_VREDRAW | CS_HREDRAW;
  wc.lpfnWndProc = popupProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(kArrowCursor));
  wc.lpszClassName = kClassName;
  SetLastError(0);
  if (RegisterClassExW(&wc) != 0) return {};
  const DWORD err = GetLastError();
  if (err == ERROR_CLASS_ALREADY_EXISTS) return {};
  return std::unexpected(SysError("popup class: ", err));
}

// The card thread: makes the window, then runs its messages until it is closed.
void cardLoop(Popup::Impl& impl, std::promise<Status> ready) {
  impl.threadID.store(GetCurrentThreadId(), std::memory_order_release);
  if (Status st = registerPopupClass(); !st) {
    ready.set_value(std::move(st));
    return;
  }
  SetLastError(0);
  win32::Window window(CreateWindowExW(kExStyle, kClassName, kTitle, WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                       GetModuleHandleW(nullptr), nullptr));
  if (!window) {
    ready.set_value(std::unexpected(SysError("popup window: ", GetLastError())));
    return;
  }
  const HWND hwnd = window.get();
  SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&impl));
  impl.card->hwnd = FromHwnd(hwnd);
  SetLayeredWindowAttributes(hwnd, 0, kAlpha, LWA_ALPHA);
  ready.set_value(Status{});

  MSG msg;
  while (static_cast<int>(GetMessageW(&msg, nullptr, 0, 0)) > 0) DispatchMessageW(&msg);
}

}  // namespace

Popup::Popup(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Popup::~Popup() { Close(); }

PopupStart StartPopup() {
  auto impl = std::make_unique<Popup::Impl>();
  Popup::Impl& state = *impl;
  auto p = std::make_shared<Popup>(std::move(impl));
  state.card = p.get();
  std::promise<Status> ready;
  std::future<Status> started = ready.get_future();
  state.thread = std::jthread(cardLoop, std::ref(state), std::move(ready));
  return PopupStart{p, started.get()};
}

void Popup::Show(const std::vector<std::string>& texts, bool rightToLeft, std::int32_t x, std::int32_t y) {
  if (texts.empty() || hwnd == 0) return;
  // Inside the work area of the caret's monitor, measured at its DPI.
  const std::vector<Monitor> mons = monitors();
  int rowH = 0;
  const CardPlace place = PlaceCard(x, y, mons, [&](int dpi) {
    const Measured m = measurePopup(texts, dpi);
    rowH = m.lineH;
    return std::pair<int, int>{m.w, m.h};
  });
  {
    std::lock_guard lk(impl_->placeMu);
    impl_->placed = place.rect;
    impl_->dpi.store(place.dpi);
  }
  {
    std::lock_guard lk(mu);
    items = texts;
    rtl = rightToLeft;
    visible = true;
    impl_->lineH = rowH;
    sel = 0;
  }
  SetWindowPos(ToHwnd(hwnd), HWND_TOPMOST, place.rect.Left, place.rect.Top, place.rect.Right - place.rect.Left,
               place.rect.Bottom - place.rect.Top, SWP_NOACTIVATE | SWP_SHOWWINDOW);
  InvalidateRect(ToHwnd(hwnd), nullptr, TRUE);
  UpdateWindow(ToHwnd(hwnd));
}

void Popup::Hide() {
  {
    std::lock_guard lk(mu);
    visible = false;
  }
  if (hwnd != 0) ShowWindow(ToHwnd(hwnd), SW_HIDE);
}

void Popup::Move(int step) {
  {
    std::lock_guard lk(mu);
    const int n = static_cast<int>(items.size());
    if (!visible || n == 0) return;
    sel = MoveSelection(sel, step, n);
  }
  // Called from the keyboard hook: never wait for the card thread to paint.
  if (hwnd != 0) PostMessageW(ToHwnd(hwnd), kMsgRepaint, 0, 0);
}

void Popup::Close() {
  if (hwnd != 0) PostMessageW(ToHwnd(hwnd), WM_CLOSE, 0, 0);
  // Waiting on the card thread itself would never end.
  if (impl_->threadID.load(std::memory_order_acquire) == GetCurrentThreadId()) return;
  std::lock_guard lk(impl_->joinMu);
  if (impl_->thread.joinable()) impl_->thread.join();
}

}  // namespace halvex::win
