// The tray facility on Windows.
//
// A hidden top-level window of class "HalvexAutoCorrectTray" owns the
// notification-area icon (Shell_NotifyIconW) and a popup menu that mirrors
// the facility's entries: entry i is the menu item at position i with the
// command id kFirstCommand + i. Changes made by the menu's tasks on other
// threads reach the window as one posted kMsgSync; everything that touches
// the icon, the menu and the tip window happens on the loop's thread.
//
// Messages of the hidden window:
//   kMsgIcon (WM_APP+1)  the icon's callback; a left or right button release
//                        opens the menu at the cursor
//   kMsgSync (WM_APP+2)  the view changed; redraw icon, tooltip and menu
//   kMsgQuit (WM_APP+3)  Quit was asked for: remove the icon, end the loop
//   WM_COMMAND           a menu item was chosen (id kFirstCommand + entry)
//   WM_CLOSE             treated as a request to quit
#include "tray/facility.hpp"

#ifndef UNICODE
#define UNICODE
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <shellapi.h>

#include "base/win32.hpp"

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace halvex::tray {

namespace {

constexpr wchar_t kClass[] = L"HalvexAutoCorrectTray";
constexpr wchar_t kTipClass[] = L"HalvexAutoCorrectTrayTip";
constexpr UINT kMsgIcon = WM_APP + 1;
constexpr UINT kMsgSync = WM_APP + 2;
constexpr UINT kMsgQuit = WM_APP + 3;
constexpr UINT kIconId = 1;
constexpr UINT kFirstCommand = 100;
constexpr UINT_PTR kRetryTimer = 1;
constexpr UINT kRetryMs = 2000;
// How long opening the menu waits for the titles to be refreshed.
constexpr auto kOpenWait = std::chrono::milliseconds(150);
// Widest tip, in pixels at 96 DPI.
constexpr int kTipWidth = 340;

std::string lastError(std::string_view what) {
  return std::string("tray: ") + std::string(what) + ": error " + std::to_string(GetLastError());
}

// Menu text shows "&" as a mnemonic marker unless doubled.
std::wstring menuText(std::string_view title) {
  std::wstring w = win32::Widen(title);
  std::wstring out;
  out.reserve(w.size());
  for (wchar_t c : w) {
    if (c == L'&') out.push_back(L'&');
    out.push_back(c);
  }
  return out;
}

// What the facility's handlers share with the loop; they may run on any
// thread, and a copy taken just before the loop ends may still run after it.
struct Link {
  std::atomic<HWND> hwnd{nullptr};
  std::atomic<bool> syncPosted{false};
};

struct Tray {
  Facility* f = nullptr;
  const std::function<void()>* ready = nullptr;
  std::shared_ptr<Link> link;
  HINSTANCE inst = nullptr;
  HWND hwnd = nullptr;
  HMENU menu = nullptr;
  HICON icon = nullptr;
  bool ownIcon = false;
  std::vector<unsigned char> iconBytes;
  std::wstring tip;
  bool drawnAny = false;
  std::uint64_t drawn = 0;
  int menuItems = 0;
  std::vector<std::wstring> tooltips;  // per entry
  bool added = false;
  bool readyDone = false;
  UINT taskbarCreated = 0;
  HWND tipWnd = nullptr;
  HFONT tipFont = nullptr;
  std::wstring tipText;
};

NOTIFYICONDATAW iconData(const Tray& t) {
  NOTIFYICONDATAW nid{};
  nid.cbSize = sizeof nid;
  nid.hWnd = t.hwnd;
  nid.uID = kIconId;
  nid.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
  nid.uCallbackMessage = kMsgIcon;
  nid.hIcon = t.icon;
  const std::size_t n = std::min(t.tip.size(), std::size(nid.szTip) - 1);
  std::copy_n(t.tip.data(), n, nid.szTip);
  nid.szTip[n] = L'\0';
  return nid;
}

// An icon from decoded pixels: a 32-bit colour bitmap with its alpha, and an
// all-opaque mask.
HICON iconFromPixels(const Pixels& px) {
  BITMAPV5HEADER bh{};
  bh.bV5Size = sizeof bh;
  bh.bV5Width = px.width;
  bh.bV5Height = -px.height;  // top-down rows
  bh.bV5Planes = 1;
  bh.bV5BitCount = 32;
  bh.bV5Compression = BI_BITFIELDS;
  bh.bV5RedMask = 0x00FF0000;
  bh.bV5GreenMask = 0x0000FF00;
  bh.bV5BlueMask = 0x000000FF;
  bh.bV5AlphaMask = 0xFF000000;
  void* bits = nullptr;
  HDC dc = GetDC(nullptr);
  HBITMAP colour = CreateDIBSection(dc, reinterpret_cast<BITMAPINFO*>(&bh), DIB_RGB_COLORS, &bits, nullptr, 0);
  ReleaseDC(nullptr, dc);
  if (colour == nullptr) return nullptr;
  auto* out = static_cast<unsigned char*>(bits);
  for (std::size_t i = 0; i < px.rgba.size(); i += 4) {
    // Stored as blue, green, red, alpha.
    out[i + 0] = px.rgba[i + 2];
    out[i + 1] = px.rgba[i + 1];
    out[i + 2] = px.rgba[i + 0];
    out[i + 3] = px.rgba[i + 3];
  }
  const std::vector<unsigned char> zeros(static_cast<std::size_t>((px.width + 15) / 16 * 2 * px.height), 0);
  HBITMAP mask = CreateBitmap(px.width, px.height, 1, 1, zeros.data());
  ICONINFO ii{};
  ii.fIcon = TRUE;
  ii.hbmColor = colour;
  ii.hbmMask = mask;
  HICON h = mask != nullptr ? CreateIconIndirect(&ii) : nullptr;
  DeleteObject(colour);
  if (mask != nullptr) DeleteObject(mask);
  return h;
}

// The icon drawn from .ico bytes at the small-icon size; null when the bytes
// hold no usable image. PNG images are decoded here, so every system draws
// them alike; anything else goes to the system's own reader.
HICON iconFromBytes(const std::vector<unsigned char>& ico) {
  auto images = ParseIco(ico);
  if (!images) return nullptr;
  const int cx = GetSystemMetrics(SM_CXSMICON);
  const int cy = GetSystemMetrics(SM_CYSMICON);
  const IconImage* im = PickIcon(*images, cx);
  if (im == nullptr) return nullptr;
  const std::span<const unsigned char> data(ico.data() + im->offset, im->length);
  if (im->png) {
    if (auto px = DecodePng(data)) {
      if (HICON h = iconFromPixels(*px)) return h;
    }
  }
  return CreateIconFromResourceEx(const_cast<PBYTE>(data.data()), static_cast<DWORD>(data.size()), TRUE, 0x00030000,
                                  cx, cy, LR_DEFAULTCOLOR);
}

void setIcon(Tray& t, HICON h, bool own) {
  if (t.ownIcon && t.icon != nullptr) DestroyIcon(t.icon);
  t.icon = h;
  t.ownIcon = own;
}

// The executable's own icon, else the system's application icon, until the
// menu hands over its bytes.
void fallbackIcon(Tray& t) {
  const int cx = GetSystemMetrics(SM_CXSMICON);
  const int cy = GetSystemMetrics(SM_CYSMICON);
  HICON h = static_cast<HICON>(LoadImageW(t.inst, MAKEINTRESOURCEW(1), IMAGE_ICON, cx, cy, LR_DEFAULTCOLOR));
  if (h != nullptr) {
    setIcon(t, h, true);
  } else {
    setIcon(t, LoadIconW(nullptr, IDI_APPLICATION), false);
  }
}

void sync(Tray& t);

// Adds the icon; once it exists the first time, the menu is built.
void addIcon(Tray& t) {
  if (t.added) return;
  NOTIFYICONDATAW nid = iconData(t);
  // At sign-in a busy shell can time out on the add although it adds the
  // icon; another add of the same icon then fails for ever. If a modify
  // succeeds, the icon is there.
  if (!Shell_NotifyIconW(NIM_ADD, &nid) && !Shell_NotifyIconW(NIM_MODIFY, &nid)) {
    // No notification area yet (the shell is still starting): try again.
    SetTimer(t.hwnd, kRetryTimer, kRetryMs, nullptr);
    return;
  }
  t.added = true;
  KillTimer(t.hwnd, kRetryTimer);
  if (!t.readyDone) {
    t.readyDone = true;
    (*t.ready)();
  }
  t.drawnAny = false;
  sync(t);
}

void removeIcon(Tray& t) {
  if (!t.added) return;
  NOTIFYICONDATAW nid{};
  nid.cbSize = sizeof nid;
  nid.hWnd = t.hwnd;
  nid.uID = kIconId;
  Shell_NotifyIconW(NIM_DELETE, &nid);
  t.added = false;
}

// Brings icon, tooltip and menu up to the facility's view.
void sync(Tray& t) {
  t.link->syncPosted.store(false);
  View v = t.f->Snapshot();
  if (t.drawnAny && v.version == t.drawn) return;

  bool iconChanged = false;
  if (v.icon != t.iconBytes) {
    t.iconBytes = v.icon;
    if (HICON h = iconFromBytes(t.iconBytes)) {
      setIcon(t, h, true);
      iconChanged = true;
    }
  }
  std::wstring tip = win32::Widen(v.tooltip);
  if (tip != t.tip) {
    t.tip = std::move(tip);
    iconChanged = true;
  }
  if (t.added && (iconChanged || !t.drawnAny)) {
    NOTIFYICONDATAW nid = iconData(t);
    Shell_NotifyIconW(NIM_MODIFY, &nid);
  }

  t.tooltips.resize(v.entries.size());
  for (std::size_t i = 0; i < v.entries.size(); ++i) {
    const Entry& e = v.entries[i];
    MENUITEMINFOW mi{};
    mi.cbSize = sizeof mi;
    mi.wID = kFirstCommand + static_cast<UINT>(i);
    std::wstring text;
    if (e.kind == Entry::Kind::Separator) {
      mi.fMask = MIIM_FTYPE | MIIM_ID;
      mi.fType = MFT_SEPARATOR;
    } else {
      text = menuText(e.title);
      mi.fMask = MIIM_FTYPE | MIIM_ID | MIIM_STATE | MIIM_STRING;
      mi.fType = MFT_STRING;
      mi.fState = (e.checked ? MFS_CHECKED : MFS_UNCHECKED) | (e.enabled ? MFS_ENABLED : MFS_DISABLED);
      mi.dwTypeData = text.data();
      mi.cch = static_cast<UINT>(text.size());
    }
    if (static_cast<int>(i) < t.menuItems) {
      SetMenuItemInfoW(t.menu, static_cast<UINT>(i), TRUE, &mi);
    } else if (InsertMenuItemW(t.menu, static_cast<UINT>(i), TRUE, &mi)) {
      ++t.menuItems;
    }
    t.tooltips[i] = win32::Widen(e.tooltip);
  }
  t.drawn = v.version;
  t.drawnAny = true;
}

// ------------------------------------------------------------------ item tips

void hideTip(Tray& t) {
  if (t.tipWnd != nullptr) ShowWindow(t.tipWnd, SW_HIDE);
}

// Shows text beside the menu item whose screen rectangle is item.
void showTip(Tray& t, const std::wstring& text, const RECT& item) {
  if (t.tipWnd == nullptr) return;
  t.tipText = text;
  HDC dc = GetDC(t.tipWnd);
  const int dpi = GetDeviceCaps(dc, LOGPIXELSX);
  const int pad = MulDiv(4, dpi, 96);
  HGDIOBJ old = SelectObject(dc, t.tipFont);
  RECT r{0, 0, MulDiv(kTipWidth, dpi, 96), 0};
  DrawTextW(dc, t.tipText.c_str(), static_cast<int>(t.tipText.size()), &r, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
  SelectObject(dc, old);
  ReleaseDC(t.tipWnd, dc);
  const int w = (r.right - r.left) + 2 * pad + 2;
  const int h = (r.bottom - r.top) + 2 * pad + 2;

  MONITORINFO mi{};
  mi.cbSize = sizeof mi;
  GetMonitorInfoW(MonitorFromRect(&item, MONITOR_DEFAULTTONEAREST), &mi);
  const RECT& area = mi.rcWork;
  int x = item.right + pad;
  if (x + w > area.right) x = item.left - pad - w;
  x = std::max<int>(x, area.left);
  int y = std::clamp<int>(item.top, area.top, std::max<int>(area.top, area.bottom - h));
  SetWindowPos(t.tipWnd, HWND_TOPMOST, x, y, w, h, SWP_NOACTIVATE | SWP_SHOWWINDOW);
  InvalidateRect(t.tipWnd, nullptr, TRUE);
}

LRESULT CALLBACK tipProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_NCCREATE) {
    auto* cs = reinterpret_cast<CREATESTRUCTW*>(lp);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
  }
  auto* t = reinterpret_cast<Tray*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (msg == WM_MOUSEACTIVATE) return MA_NOACTIVATE;
  if (msg == WM_PAINT && t != nullptr) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT r;
    GetClientRect(hwnd, &r);
    FillRect(dc, &r, GetSysColorBrush(COLOR_INFOBK));
    const int pad = MulDiv(4, GetDeviceCaps(dc, LOGPIXELSX), 96);
    InflateRect(&r, -pad, -pad);
    HGDIOBJ old = SelectObject(dc, t->tipFont);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_INFOTEXT));
    DrawTextW(dc, t->tipText.c_str(), static_cast<int>(t->tipText.size()), &r, DT_WORDBREAK | DT_NOPREFIX);
    SelectObject(dc, old);
    EndPaint(hwnd, &ps);
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

// ---------------------------------------------------------------- the window

void showMenu(Tray& t) {
  // Give the menu's refresh a moment so the titles are current when drawn.
  t.f->OpeningSync(kOpenWait);
  sync(t);
  POINT pt{};
  GetCursorPos(&pt);
  SetForegroundWindow(t.hwnd);
  UINT flags = TPM_RIGHTBUTTON | TPM_BOTTOMALIGN;
  flags |= GetSystemMetrics(SM_MENUDROPALIGNMENT) != 0 ? TPM_RIGHTALIGN : TPM_LEFTALIGN;
  TrackPopupMenuEx(t.menu, flags, pt.x, pt.y, t.hwnd, nullptr);
  hideTip(t);
  // Lets the menu close when the user clicks elsewhere next time.
  PostMessageW(t.hwnd, WM_NULL, 0, 0);
}

LRESULT CALLBACK trayProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_NCCREATE) {
    auto* cs = reinterpret_cast<CREATESTRUCTW*>(lp);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
  }
  auto* t = reinterpret_cast<Tray*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (t == nullptr) return DefWindowProcW(hwnd, msg, wp, lp);

  if (t->taskbarCreated != 0 && msg == t->taskbarCreated) {
    // The shell restarted and forgot every icon.
    t->added = false;
    addIcon(*t);
    return 0;
  }
  switch (msg) {
    case kMsgIcon:
      if (LOWORD(lp) == WM_RBUTTONUP || LOWORD(lp) == WM_LBUTTONUP || LOWORD(lp) == WM_CONTEXTMENU) showMenu(*t);
      return 0;
    case kMsgSync:
      sync(*t);
      return 0;
    case kMsgQuit:
      DestroyWindow(hwnd);
      return 0;
    case WM_COMMAND: {
      const UINT id = LOWORD(wp);
      if (id >= kFirstCommand) t->f->Click(static_cast<Item>(id - kFirstCommand));
      return 0;
    }
    case WM_MENUSELECT: {
      const UINT id = LOWORD(wp);
      const UINT flags = HIWORD(wp);
      auto* menu = reinterpret_cast<HMENU>(lp);
      if ((flags == 0xFFFF && menu == nullptr) || (flags & (MF_POPUP | MF_SEPARATOR)) != 0 || id < kFirstCommand) {
        hideTip(*t);
        return 0;
      }
      const std::size_t i = id - kFirstCommand;
      RECT r{};
      if (i >= t->tooltips.size() || t->tooltips[i].empty() ||
          !GetMenuItemRect(nullptr, menu, static_cast<UINT>(i), &r)) {
        hideTip(*t);
        return 0;
      }
      showTip(*t, t->tooltips[i], r);
      return 0;
    }
    case WM_EXITMENULOOP:
      hideTip(*t);
      return 0;
    case WM_TIMER:
      if (wp == kRetryTimer) addIcon(*t);
      return 0;
    case WM_CLOSE:
      t->f->Quit();
      return 0;
    case WM_DESTROY:
      KillTimer(hwnd, kRetryTimer);
      removeIcon(*t);
      if (t->tipWnd != nullptr) DestroyWindow(t->tipWnd);
      t->tipWnd = nullptr;
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(hwnd, msg, wp, lp);
  }
}

bool registerClass(HINSTANCE inst, const wchar_t* name, WNDPROC proc) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = proc;
  wc.hInstance = inst;
  wc.lpszClassName = name;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  return RegisterClassExW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

}  // namespace

Status Run(Facility& f, const std::function<void()>& ready, const std::function<void()>& exit) {
  Tray t;
  t.f = &f;
  t.ready = &ready;
  t.link = std::make_shared<Link>();
  t.inst = GetModuleHandleW(nullptr);
  if (!registerClass(t.inst, kClass, trayProc)) return Fail(lastError("window class"));
  if (!registerClass(t.inst, kTipClass, tipProc)) return Fail(lastError("tip window class"));
  t.taskbarCreated = RegisterWindowMessageW(L"TaskbarCreated");

  t.menu = CreatePopupMenu();
  if (t.menu == nullptr) return Fail(lastError("menu"));
  t.hwnd = CreateWindowExW(0, kClass, L"Halvex AutoCorrect", WS_OVERLAPPED, 0, 0, 0, 0, nullptr, nullptr, t.inst, &t);
  if (t.hwnd == nullptr) {
    const std::string err = lastError("window");
    DestroyMenu(t.menu);
    return Fail(err);
  }
  // Run elevated, the window would never hear of a restarted Explorer: the
  // system drops messages from a process of lower integrity unless allowed.
  if (t.taskbarCreated != 0) ChangeWindowMessageFilterEx(t.hwnd, t.taskbarCreated, MSGFLT_ALLOW, nullptr);
  t.tipWnd = CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, kTipClass, L"", WS_POPUP | WS_BORDER,
                             0, 0, 0, 0, t.hwnd, nullptr, t.inst, &t);
  NONCLIENTMETRICSW ncm{};
  ncm.cbSize = sizeof ncm;
  if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof ncm, &ncm, 0)) t.tipFont = CreateFontIndirectW(&ncm.lfStatusFont);
  if (t.tipFont == nullptr) t.tipFont = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));

  std::shared_ptr<Link> link = t.link;
  link->hwnd.store(t.hwnd);
  f.Bind(
      [link] {
        if (link->syncPosted.exchange(true)) return;
        HWND h = link->hwnd.load();
        if (h == nullptr || !PostMessageW(h, kMsgSync, 0, 0)) link->syncPosted.store(false);
      },
      [link] {
        if (HWND h = link->hwnd.load()) PostMessageW(h, kMsgQuit, 0, 0);
      });
  if (f.QuitRequested()) PostMessageW(t.hwnd, kMsgQuit, 0, 0);

  fallbackIcon(t);
  addIcon(t);

  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }

  link->hwnd.store(nullptr);
  f.Bind(nullptr, nullptr);
  DestroyMenu(t.menu);
  setIcon(t, nullptr, false);
  if (t.tipFont != nullptr && t.tipFont != GetStockObject(DEFAULT_GUI_FONT)) DeleteObject(t.tipFont);
  exit();
  return {};
}

void Alert(std::string_view title, std::string_view text) {
  const std::wstring t = win32::Widen(title), m = win32::Widen(text);
  MessageBoxW(nullptr, m.c_str(), t.c_str(), MB_OK | MB_ICONERROR | MB_SETFOREGROUND | MB_TOPMOST);
}

Status Browse(const std::filesystem::path& dir) {
  wchar_t win[MAX_PATH];
  const UINT n = GetWindowsDirectoryW(win, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return Fail(lastError("windows folder"));
  const std::wstring exe = std::wstring(win, n) + L"\\explorer.exe";
  std::wstring cmd = L"explorer.exe " + win32::Widen(QuoteArg(win32::Narrow(dir.native())));
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(exe.c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
    return Fail(lastError("explorer.exe"));
  }
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return {};
}

}  // namespace halvex::tray
