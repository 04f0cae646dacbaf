// The suggestion card: a layered, non-activating, top-most tool window that
// lives on a thread of its own. Callers on other threads change its rows
// under the card's lock and move, show and repaint the window directly; the
// system routes the resulting messages to the card thread, which paints from
// a snapshot taken under the lock.
#include <usp10.h>

#include <algorithm>
#include <future>
#include <thread>
#include <utility>
#include <vector>

#include "base/win32.hpp"
#include "win/api_windows.hpp"

namespace halvex::win {
namespace {

struct popupImpl {
  std::promise<void> quit;  // set when the card thread has ended
  std::shared_future<void> ended;
  std::atomic<DWORD> threadID{0};
  // Where Show put the card and the DPI it was measured at; the card thread
  // paints at that DPI and puts the card back there after a DPI change.
  std::mutex placeMu;
  Rect placed;
  std::atomic<int> dpi{kDefaultDpi};
};

// Posted by callers on other threads: repaint on the card thread.
constexpr UINT kMsgRepaint = WM_APP + 1;
constexpr UINT kWmDpiChanged = 0x02E0;

popupImpl* implOf(Popup* p) { return p != nullptr ? static_cast<popupImpl*>(p->impl.get()) : nullptr; }

// GetDpiForMonitor (Windows 8.1 and later), looked up once.
using GetDpiForMonitorFn = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
GetDpiForMonitorFn getDpiForMonitor() {
  static const GetDpiForMonitorFn fn = [] {
    HMODULE shcore = LoadLibraryW(L"shcore.dll");
    return shcore != nullptr ? reinterpret_cast<GetDpiForMonitorFn>(
                                   reinterpret_cast<void*>(GetProcAddress(shcore, "GetDpiForMonitor")))
                             : nullptr;
  }();
  return fn;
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
    mon.dpi = Dpi(0);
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

// The card whose window exists; the window procedure paints through it.
std::atomic<Popup*> current{nullptr};

// Uniscribe analysis flags. Drawing needs the glyphs; font fallback lets a
// Persian row pick a font that has its letters when the card font lacks them.
constexpr DWORD kShapeFlags = SSA_GLYPHS | SSA_FALLBACK;

HFONT popupFont(int dpi) {
  static const std::wstring face = win32::Widen(kPopupFont);
  return CreateFontW(-popupFontSize(dpi), 0, 0, 0, kPopupFontWeight, FALSE, FALSE, FALSE, kPopupCharset, 0, 0,
                     kPopupFontQuality, 0, face.c_str());
}

int glyphBuffer(int units) { return units + units / 2 + 16; }

// Lays out and draws one line with Uniscribe, clipped to the box; false when
// the analysis or the drawing fails.
bool shapeLine(HDC dc, int x, int y, const std::wstring& w, bool rtl, const RECT& clip) {
  if (dc == nullptr) return false;
  const int len = static_cast<int>(w.size());
  SCRIPT_STATE state{};
  state.uBidiLevel = rtl ? 1 : 0;  // right-to-left base direction for Persian rows
  SCRIPT_STRING_ANALYSIS ssa = nullptr;
  const HRESULT hr = ScriptStringAnalyse(dc, w.data(), len, glyphBuffer(len), -1, kShapeFlags, 0, nullptr, &state,
                                         nullptr, nullptr, nullptr, &ssa);
  if (hr != S_OK || ssa == nullptr) {
    if (ssa != nullptr) ScriptStringFree(&ssa);
    return false;
  }
  const HRESULT out = ScriptStringOut(ssa, x, y, ETO_CLIPPED, &clip, 1, -1, TRUE);
  ScriptStringFree(&ssa);
  return out == S_OK;
}

// The shaped width of a line, or nothing.
std::optional<int> measureUnits(HDC dc, const std::wstring& w) {
  if (dc == nullptr) return std::nullopt;
  const int len = static_cast<int>(w.size());
  SCRIPT_STRING_ANALYSIS ssa = nullptr;
  const HRESULT hr = ScriptStringAnalyse(dc, w.data(), len, glyphBuffer(len), -1, kShapeFlags, 0, nullptr, nullptr,
                                         nullptr, nullptr, nullptr, &ssa);
  if (hr != S_OK || ssa == nullptr) {
    if (ssa != nullptr) ScriptStringFree(&ssa);
    return std::nullopt;
  }
  std::optional<int> width;
  const SIZE* size = ScriptString_pSize(ssa);
  if (size != nullptr && size->cx > 0) width = size->cx;
  ScriptStringFree(&ssa);
  return width;
}

int textWidth(HDC dc, const std::string& text, int size) {
  const std::wstring w = win32::Widen(text);
  if (w.empty()) return 0;
  if (std::optional<int> shaped = measureUnits(dc, w)) return *shaped;
  SIZE sz{};
  if (dc != nullptr && GetTextExtentPoint32W(dc, w.data(), static_cast<int>(w.size()), &sz)) return sz.cx;
  return estimateTextWidth(size, static_cast<int>(w.size()));
}

struct measured {
  int w = 0;
  int h = 0;
  int lineH = 0;
};

measured measurePopup(const std::vector<std::string>& texts, int dpi) {
  HFONT font = popupFont(dpi);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = nullptr;
  if (dc != nullptr && font != nullptr) old = SelectObject(dc, font);
  const int l = popupFontSize(dpi);
  int w = 0;
  for (const std::string& t : texts) w = std::max(w, textWidth(dc, t, 2 * l) + kPopupPadding);
  w = std::min(w, kPopupMaxWidth);
  if (dc != nullptr) {
    if (old != nullptr) SelectObject(dc, old);
    DeleteDC(dc);
  }
  if (font != nullptr) DeleteObject(font);
  return measured{w, popupHeight(static_cast<int>(texts.size()), dpi), 2 * l};
}

void fill(HDC dc, const RECT& r, std::uint32_t colour) {
  HBRUSH b = CreateSolidBrush(colour);
  FillRect(dc, &r, b);
  DeleteObject(b);
}

void drawText(HDC dc, int x, int y, const std::string& text, bool rtl, std::uint32_t colour) {
  const std::wstring w = win32::Widen(text);
  if (w.empty()) return;
  SetTextColor(dc, colour);
  const RECT clip{x, y, x + kPopupClipW, y + kPopupClipH};
  if (shapeLine(dc, x, y, w, rtl, clip)) return;
  TextOutW(dc, x, y, w.data(), static_cast<int>(w.size()));
}

void paint(HWND hwnd, Popup* p) {
  std::vector<std::string> items;
  bool rtl = false;
  int lineH = 0;
  int sel = 0;
  if (p != nullptr) {
    std::lock_guard lk(p->mu);
    items = p->items;
    rtl = p->rtl;
    lineH = p->lineH;
    sel = p->sel;
  }
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  if (dc == nullptr) return;
  if (p == nullptr) {
    EndPaint(hwnd, &ps);
    return;
  }
  const RECT area{0, 0, ps.rcPaint.right, ps.rcPaint.bottom};
  fill(dc, area, kPopupBackground);
  popupImpl* impl = implOf(p);
  HFONT font = popupFont(impl != nullptr ? impl->dpi.load() : Dpi(fromHwnd(hwnd)));
  HGDIOBJ old = font != nullptr ? SelectObject(dc, font) : nullptr;
  SetBkMode(dc, TRANSPARENT);
  const int n = static_cast<int>(items.size());
  if (sel >= 0 && sel < n) {
    const int pitch = lineH + kPopupRowGap;
    fill(dc, RECT{2, pitch * sel + 5, area.right - 2, pitch * sel + lineH + 10}, kPopupBand);
  }
  for (int i = 0; i < n; ++i) {
    const int top = popupRowTop(i, lineH);
    drawText(dc, kPopupNumberX, top, std::to_string(i + 1), false, kPopupNumberColour);
    drawText(dc, kPopupTextX, top, items[static_cast<std::size_t>(i)], rtl,
             i == sel ? kPopupSelectedColour : kPopupTextColour);
  }
  if (old != nullptr) SelectObject(dc, old);
  if (font != nullptr) DeleteObject(font);
  EndPaint(hwnd, &ps);
}

LRESULT CALLBACK popupProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case kWmDestroy:
      PostQuitMessage(0);
      return 0;
    case kWmPaint:
      paint(hwnd, current.load(std::memory_order_acquire));
      return 0;
    case kWmClose:
      DestroyWindow(hwnd);
      return 0;
    case kWmEraseBkgnd:
      return 1;
    case kWmNcHitTest:
      return HTCLIENT;
    case kMsgRepaint:
      InvalidateRect(hwnd, nullptr, TRUE);
      UpdateWindow(hwnd);
      return 0;
    case kWmDpiChanged:
      // The card crossed onto a monitor of another DPI. Show already sized
      // it for the monitor it was placed on: keep that place and size.
      if (popupImpl* impl = implOf(current.load(std::memory_order_acquire))) {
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
  static const std::wstring name = win32::Widen(kPopupClass);
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(WNDCLASSEXW);
  wc.style = kPopupClassStyle;
  wc.lpfnWndProc = popupProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(kIdcArrow));
  wc.lpszClassName = name.c_str();
  SetLastError(0);
  if (RegisterClassExW(&wc) != 0) return {};
  const DWORD err = GetLastError();
  if (err == kErrorClassAlreadyExists) return {};
  return std::unexpected(sysError("popup class: ", err));
}

void run(std::shared_ptr<Popup> p, std::promise<Status> ready) {
  auto* impl = static_cast<popupImpl*>(p->impl.get());
  impl->threadID.store(GetCurrentThreadId(), std::memory_order_release);
  if (Status st = registerPopupClass(); !st) {
    ready.set_value(std::move(st));
    impl->quit.set_value();
    return;
  }
  static const std::wstring cls = win32::Widen(kPopupClass);
  static const std::wstring title = win32::Widen(kPopupTitle);
  SetLastError(0);
  HWND hwnd = CreateWindowExW(kPopupExStyle, cls.c_str(), title.c_str(), kPopupStyle, 0, 0, 0, 0, nullptr, nullptr,
                              GetModuleHandleW(nullptr), nullptr);
  if (hwnd == nullptr) {
    ready.set_value(std::unexpected(sysError("popup window: ", GetLastError())));
    impl->quit.set_value();
    return;
  }
  p->hwnd = fromHwnd(hwnd);
  current.store(p.get(), std::memory_order_release);
  SetLayeredWindowAttributes(hwnd, 0, kPopupAlpha, kLwaAlpha);
  ready.set_value(Status{});

  MSG msg;
  while (static_cast<int>(GetMessageW(&msg, nullptr, 0, 0)) > 0) DispatchMessageW(&msg);

  Popup* mine = p.get();
  current.compare_exchange_strong(mine, nullptr, std::memory_order_acq_rel);
  DestroyWindow(hwnd);
  impl->quit.set_value();
}

}  // namespace

PopupStart StartPopup() {
  auto p = std::make_shared<Popup>();
  auto impl = std::make_shared<popupImpl>();
  impl->ended = impl->quit.get_future().share();
  p->impl = impl;
  std::promise<Status> ready;
  std::future<Status> started = ready.get_future();
  std::thread(run, p, std::move(ready)).detach();
  return PopupStart{p, started.get()};
}

void Popup::Show(const std::vector<std::string>& texts, bool rightToLeft, std::int32_t x, std::int32_t y) {
  if (texts.empty() || hwnd == 0) return;
  // Inside the work area of the caret's monitor, measured at its DPI.
  const std::vector<Monitor> mons = monitors();
  int rowH = 0;
  const CardPlace place = placeCard(x, y, mons, [&](int dpi) {
    const measured m = measurePopup(texts, dpi);
    rowH = m.lineH;
    return std::pair<int, int>{m.w, m.h};
  });
  const measured m{place.rect.Right - place.rect.Left, place.rect.Bottom - place.rect.Top, rowH};
  const CaretPos at{place.rect.Left, place.rect.Top, true};
  if (popupImpl* impl = implOf(this)) {
    std::lock_guard lk(impl->placeMu);
    impl->placed = place.rect;
    impl->dpi.store(place.dpi);
  }
  {
    std::lock_guard lk(mu);
    items = texts;
    rtl = rightToLeft;
    visible = true;
    lineH = m.lineH;
    sel = 0;
  }
  SetWindowPos(toHwnd(hwnd), HWND_TOPMOST, at.X, at.Y, m.w, m.h, kSwpShowNoActivate);
  InvalidateRect(toHwnd(hwnd), nullptr, TRUE);
  UpdateWindow(toHwnd(hwnd));
}

void Popup::Hide() {
  {
    std::lock_guard lk(mu);
    visible = false;
  }
  if (hwnd != 0) ShowWindow(toHwnd(hwnd), kSwHide);
}

void Popup::Move(int step) {
  {
    std::lock_guard lk(mu);
    const int n = static_cast<int>(items.size());
    if (!visible || n == 0) return;
    sel = moveSelection(sel, step, n);
  }
  // Called from the keyboard hook: never wait for the card thread to paint.
  if (hwnd != 0) PostMessageW(toHwnd(hwnd), kMsgRepaint, 0, 0);
}

void Popup::Close() {
  if (hwnd == 0) return;
  auto* impl = static_cast<popupImpl*>(this->impl.get());
  PostMessageW(toHwnd(hwnd), kWmClose, 0, 0);
  // Waiting on the card thread itself would never end.
  if (impl == nullptr || impl->threadID.load(std::memory_order_acquire) == GetCurrentThreadId()) return;
  impl->ended.wait();
}

}  // namespace halvex::win
