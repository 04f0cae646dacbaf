// The tray on Windows.
//
// A hidden top-level window of class "HalvexAutoCorrectTray" owns the
// notification-area icon (Shell_NotifyIconW, the executable's icon resource 1)
// and the popup menu. The menu is built from Menu::Entries each time it
// opens: entry i is the item at position i with the command id
// kFirstCommand + i, and a chosen item's action runs when its WM_COMMAND
// arrives; the items of submenus are numbered from kFirstSubCommand in the
// order they are drawn. Once the icon is first in place, the menu is asked
// whether the first-start notification is due, and the balloon is shown if
// so. Everything runs on the loop's thread.
//
// Messages of the hidden window:
//   kMsgIcon (WM_APP+1)  the icon's callback; a left or right button release
//                        opens the menu at the cursor
//   WM_COMMAND           a menu item was chosen (id kFirstCommand + entry)
//   WM_TIMER             kRetryTimer: add the icon again; kPollTimer: while
//                        the dictionaries load, bring the tooltip and an
//                        open menu up to date
//   WM_CLOSE             ends the loop, as "Quit" does
#include "tray/platform.hpp"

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
#include <objbase.h>
#include <shellapi.h>

#include "base/win32.hpp"
#include "tray/menu.hpp"
#include "tray/welcome.hpp"

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace halvex::tray {

namespace {

using namespace std::chrono_literals;

constexpr wchar_t kClass[] = L"HalvexAutoCorrectTray";
constexpr wchar_t kTipClass[] = L"HalvexAutoCorrectTrayTip";
constexpr UINT kMsgIcon = WM_APP + 1;
// The registered message by which a second start asks for the settings window.
constexpr wchar_t kShowSettingsMessage[] = L"HalvexAutoCorrectShowSettings";
constexpr UINT kIconId = 1;
constexpr UINT kFirstCommand = 100;
// Items of submenus: kFirstSubCommand + their place in Tray::subActions.
constexpr UINT kFirstSubCommand = 5000;
constexpr UINT_PTR kRetryTimer = 1;
constexpr UINT_PTR kPollTimer = 2;
// How often adding the icon is tried again while the shell has no
// notification area, and how often the menu is looked at while loading.
constexpr std::chrono::steady_clock::duration kRetryEvery = 2s;
constexpr std::chrono::steady_clock::duration kPollEvery = 500ms;
// Widest tip, in pixels at 96 DPI.
constexpr int kTipWidth = 340;

UINT millis(std::chrono::steady_clock::duration d) {
  return static_cast<UINT>(std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
}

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

struct Tray {
  Menu* m = nullptr;
  HINSTANCE inst = nullptr;
  win32::Window window;  // given up in its WM_DESTROY
  win32::Icon icon;  // the executable's; empty: the system's application icon
  std::wstring tip;
  bool added = false;
  UINT taskbarCreated = 0;
  UINT showSettings = 0;  // kShowSettingsMessage
  win32::Menu popup;           // while the menu is open
  std::vector<Entry> entries;  // as the menu last showed them
  std::vector<std::function<void()>> subActions;  // the submenus' items, by command id
  bool welcomed = false;       // the first-start notification was asked for
  win32::Window tipWnd;
  win32::Font tipFont;  // empty: the stock GUI font
  int tipFontDpi = 0;   // the DPI tipFont was made for
  int tipDpi = 96;      // the DPI of the monitor the tip is on
  std::wstring tipText;

  HWND Hwnd() const { return window.get(); }
  HICON ShownIcon() const { return icon ? icon.get() : LoadIconW(nullptr, IDI_APPLICATION); }
  HFONT TextFont() const { return tipFont ? tipFont.get() : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)); }
};

NOTIFYICONDATAW iconData(const Tray& t) {
  NOTIFYICONDATAW nid{};
  nid.cbSize = sizeof nid;
  nid.hWnd = t.Hwnd();
  nid.uID = kIconId;
  nid.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
  nid.uCallbackMessage = kMsgIcon;
  nid.hIcon = t.ShownIcon();
  const std::size_t n = std::min(t.tip.size(), std::size(nid.szTip) - 1);
  std::copy_n(t.tip.data(), n, nid.szTip);
  nid.szTip[n] = L'\0';
  return nid;
}

void addIcon(Tray& t) {
  if (t.added) return;
  t.tip = win32::Widen(t.m->Tooltip());
  NOTIFYICONDATAW nid = iconData(t);
  // At sign-in a busy shell can time out on the add although it adds the
  // icon; another add of the same icon then fails for ever. If a modify
  // succeeds, the icon is there.
  if (!Shell_NotifyIconW(NIM_ADD, &nid) && !Shell_NotifyIconW(NIM_MODIFY, &nid)) {
    // No notification area yet (the shell is still starting): try again.
    SetTimer(t.Hwnd(), kRetryTimer, millis(kRetryEvery), nullptr);
    return;
  }
  t.added = true;
  KillTimer(t.Hwnd(), kRetryTimer);
  // The first-start notification, once the icon it points at is there.
  if (!t.welcomed) {
    t.welcomed = true;
    if (t.m->welcome && t.m->welcome()) {
      NOTIFYICONDATAW info{};
      info.cbSize = sizeof info;
      info.hWnd = t.Hwnd();
      info.uID = kIconId;
      info.uFlags = NIF_INFO;
      info.dwInfoFlags = NIIF_INFO | NIIF_RESPECT_QUIET_TIME;
      const std::wstring title = win32::Widen(kWelcomeTitle);
      const std::wstring text = win32::Widen(kWelcomeText);
      std::copy_n(title.c_str(), std::min(title.size(), std::size(info.szInfoTitle) - 1), info.szInfoTitle);
      std::copy_n(text.c_str(), std::min(text.size(), std::size(info.szInfo) - 1), info.szInfo);
      Shell_NotifyIconW(NIM_MODIFY, &info);
    }
  }
}

void removeIcon(Tray& t, HWND hwnd) {
  if (!t.added) return;
  NOTIFYICONDATAW nid{};
  nid.cbSize = sizeof nid;
  nid.hWnd = hwnd;
  nid.uID = kIconId;
  Shell_NotifyIconW(NIM_DELETE, &nid);
  t.added = false;
}

// Brings the icon's tooltip up to the menu's.
void updateTooltip(Tray& t) {
  std::wstring tip = win32::Widen(t.m->Tooltip());
  if (tip == t.tip) return;
  t.tip = std::move(tip);
  if (!t.added) return;
  NOTIFYICONDATAW nid = iconData(t);
  Shell_NotifyIconW(NIM_MODIFY, &nid);
}

// A submenu of entries; its items' actions join t.subActions.
HMENU buildSubmenu(Tray& t, const std::vector<Entry>& items) {
  HMENU sub = CreatePopupMenu();
  if (sub == nullptr) return nullptr;
  for (const Entry& e : items) {
    if (e.kind == Entry::Kind::Separator) {
      AppendMenuW(sub, MF_SEPARATOR, 0, nullptr);
      continue;
    }
    const std::wstring text = menuText(e.title);
    if (e.kind == Entry::Kind::Submenu) {
      AppendMenuW(sub, MF_STRING | MF_POPUP | (e.enabled ? MF_ENABLED : MF_GRAYED),
                  reinterpret_cast<UINT_PTR>(buildSubmenu(t, e.items)), text.c_str());
      continue;
    }
    const UINT id = kFirstSubCommand + static_cast<UINT>(t.subActions.size());
    t.subActions.push_back(e.action);
    AppendMenuW(sub, MF_STRING | (e.checked ? MF_CHECKED : MF_UNCHECKED) | (e.enabled ? MF_ENABLED : MF_GRAYED), id,
                text.c_str());
  }
  return sub;
}

// Writes the entries into the open menu: inserted when it is new, else over
// the items already there.
void drawEntries(Tray& t, bool insert) {
  t.subActions.clear();
  for (std::size_t i = 0; i < t.entries.size(); ++i) {
    const Entry& e = t.entries[i];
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
      if (e.kind == Entry::Kind::Submenu) {
        // A submenu written over an old one replaces it.
        if (!insert) {
          if (HMENU old = GetSubMenu(t.popup.get(), static_cast<int>(i)); old != nullptr) DestroyMenu(old);
        }
        mi.fMask |= MIIM_SUBMENU;
        mi.hSubMenu = buildSubmenu(t, e.items);
      }
    }
    if (insert) {
      InsertMenuItemW(t.popup.get(), static_cast<UINT>(i), TRUE, &mi);
    } else {
      SetMenuItemInfoW(t.popup.get(), static_cast<UINT>(i), TRUE, &mi);
    }
  }
}

// While the dictionaries load: the tooltip, and the menu if it is open, as
// the controller stands now; the polling ends once they are loaded.
void poll(Tray& t) {
  if (!t.m->Loading()) KillTimer(t.Hwnd(), kPollTimer);
  updateTooltip(t);
  if (!t.popup) return;
  t.entries = t.m->Entries();
  drawEntries(t, false);
}

// ------------------------------------------------------------------ item tips

// The monitor's DPI (GetDpiForMonitor, Windows 8.1 and later, looked up at
// run time), else the system's.
int monitorDpi(HMONITOR mon) {
  using DpiForMonitor = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
  static const DpiForMonitor kDpiForMonitor = [] {
    HMODULE shcore = LoadLibraryW(L"shcore.dll");
    return shcore == nullptr ? nullptr
                             : reinterpret_cast<DpiForMonitor>(
                                   reinterpret_cast<void*>(GetProcAddress(shcore, "GetDpiForMonitor")));
  }();
  UINT x = 0, y = 0;
  if (kDpiForMonitor != nullptr && mon != nullptr && SUCCEEDED(kDpiForMonitor(mon, 0 /* MDT_EFFECTIVE_DPI */, &x, &y)) &&
      x != 0) {
    return static_cast<int>(x);
  }
  const win32::WindowDc dc(nullptr);
  const int d = dc ? GetDeviceCaps(dc.get(), LOGPIXELSX) : 0;
  return d != 0 ? d : 96;
}

// The tip's font at the DPI: the status font of the system's metrics for that
// DPI (SystemParametersInfoForDpi, Windows 10 1607 and later), else the
// system DPI's one scaled.
void tipFontAt(Tray& t, int dpi) {
  if (t.tipFontDpi == dpi) return;
  using MetricsForDpi = BOOL(WINAPI*)(UINT, UINT, PVOID, UINT, UINT);
  static const MetricsForDpi kForDpi = reinterpret_cast<MetricsForDpi>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "SystemParametersInfoForDpi")));
  NONCLIENTMETRICSW ncm{};
  ncm.cbSize = sizeof ncm;
  bool ok = false;
  if (kForDpi != nullptr) {
    ok = kForDpi(SPI_GETNONCLIENTMETRICS, sizeof ncm, &ncm, 0, static_cast<UINT>(dpi)) != FALSE;
  }
  if (!ok && SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof ncm, &ncm, 0)) {
    const win32::WindowDc dc(nullptr);
    const int system = dc ? GetDeviceCaps(dc.get(), LOGPIXELSY) : 96;
    ncm.lfStatusFont.lfHeight = MulDiv(ncm.lfStatusFont.lfHeight, dpi, system != 0 ? system : 96);
    ok = true;
  }
  if (!ok) return;
  win32::Font f(CreateFontIndirectW(&ncm.lfStatusFont));
  if (!f) return;
  t.tipFont = std::move(f);
  t.tipFontDpi = dpi;
}

void hideTip(Tray& t) {
  if (t.tipWnd) ShowWindow(t.tipWnd.get(), SW_HIDE);
}

// Shows text beside the menu item whose screen rectangle is item.
void showTip(Tray& t, const std::wstring& text, const RECT& item) {
  if (!t.tipWnd) return;
  t.tipText = text;
  // Sized at the DPI of the monitor the menu is on, not the system's.
  const HMONITOR mon = MonitorFromRect(&item, MONITOR_DEFAULTTONEAREST);
  const int dpi = monitorDpi(mon);
  t.tipDpi = dpi;
  tipFontAt(t, dpi);
  RECT r{};
  {
    win32::WindowDc dc(t.tipWnd.get());
    r.right = MulDiv(kTipWidth, dpi, 96);
    const win32::Selected font(dc.get(), t.TextFont());
    DrawTextW(dc.get(), t.tipText.c_str(), static_cast<int>(t.tipText.size()), &r,
              DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
  }
  const int pad = MulDiv(4, dpi, 96);
  const int w = (r.right - r.left) + 2 * pad + 2;
  const int h = (r.bottom - r.top) + 2 * pad + 2;

  MONITORINFO mi{};
  mi.cbSize = sizeof mi;
  GetMonitorInfoW(mon, &mi);
  const RECT& area = mi.rcWork;
  int x = item.right + pad;
  if (x + w > area.right) x = item.left - pad - w;
  x = std::max<int>(x, area.left);
  int y = std::clamp<int>(item.top, area.top, std::max<int>(area.top, area.bottom - h));
  SetWindowPos(t.tipWnd.get(), HWND_TOPMOST, x, y, w, h, SWP_NOACTIVATE | SWP_SHOWWINDOW);
  InvalidateRect(t.tipWnd.get(), nullptr, TRUE);
}

LRESULT CALLBACK tipProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_NCCREATE) {
    auto* cs = reinterpret_cast<CREATESTRUCTW*>(lp);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
  }
  auto* t = reinterpret_cast<Tray*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (msg == WM_MOUSEACTIVATE) return MA_NOACTIVATE;
  if (msg == WM_PAINT && t != nullptr) {
    const win32::Painting p(hwnd);
    const HDC dc = p.Dc();
    RECT r;
    GetClientRect(hwnd, &r);
    FillRect(dc, &r, GetSysColorBrush(COLOR_INFOBK));
    const int pad = MulDiv(4, t->tipDpi, 96);
    InflateRect(&r, -pad, -pad);
    const win32::Selected font(dc, t->TextFont());
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_INFOTEXT));
    DrawTextW(dc, t->tipText.c_str(), static_cast<int>(t->tipText.size()), &r, DT_WORDBREAK | DT_NOPREFIX);
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

// ---------------------------------------------------------------- the window

void showMenu(Tray& t) {
  if (t.popup) return;  // already open
  t.entries = t.m->Entries();
  updateTooltip(t);
  t.popup.reset(CreatePopupMenu());
  if (!t.popup) return;
  drawEntries(t, true);
  POINT pt{};
  GetCursorPos(&pt);
  SetForegroundWindow(t.Hwnd());
  UINT flags = TPM_RIGHTBUTTON | TPM_BOTTOMALIGN;
  flags |= GetSystemMetrics(SM_MENUDROPALIGNMENT) != 0 ? TPM_RIGHTALIGN : TPM_LEFTALIGN;
  TrackPopupMenuEx(t.popup.get(), flags, pt.x, pt.y, t.Hwnd(), nullptr);
  hideTip(t);
  t.popup.reset();
  // Lets the menu close when the user clicks elsewhere next time.
  PostMessageW(t.Hwnd(), WM_NULL, 0, 0);
}

// Entry i was chosen: its action runs, then the tooltip follows and the loop
// ends if that was "Quit".
void choose(Tray& t, std::size_t i) {
  if (i >= kFirstSubCommand - kFirstCommand) {
    const std::size_t k = i - (kFirstSubCommand - kFirstCommand);
    if (k >= t.subActions.size() || !t.subActions[k]) return;
    const std::function<void()> action = t.subActions[k];
    action();
    updateTooltip(t);
    return;
  }
  if (t.entries.empty()) t.entries = t.m->Entries();  // a command without the menu
  if (i >= t.entries.size() || !t.entries[i].enabled || !t.entries[i].action) return;
  const std::function<void()> action = t.entries[i].action;
  action();
  updateTooltip(t);
  if (t.m->Quitting()) DestroyWindow(t.Hwnd());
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
  if (t->showSettings != 0 && msg == t->showSettings) {
    if (t->m->showSettings) t->m->showSettings();
    return 0;
  }
  switch (msg) {
    case kMsgIcon:
      if (LOWORD(lp) == WM_RBUTTONUP || LOWORD(lp) == WM_LBUTTONUP || LOWORD(lp) == WM_CONTEXTMENU) showMenu(*t);
      return 0;
    case WM_COMMAND: {
      const UINT id = LOWORD(wp);
      if (id >= kFirstCommand) choose(*t, id - kFirstCommand);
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
      if (id >= kFirstSubCommand) {
        hideTip(*t);
        return 0;
      }
      RECT r{};
      if (i >= t->entries.size() || t->entries[i].tooltip.empty() ||
          !GetMenuItemRect(nullptr, menu, static_cast<UINT>(i), &r)) {
        hideTip(*t);
        return 0;
      }
      showTip(*t, win32::Widen(t->entries[i].tooltip), r);
      return 0;
    }
    case WM_EXITMENULOOP:
      hideTip(*t);
      return 0;
    case WM_TIMER:
      if (wp == kRetryTimer) addIcon(*t);
      if (wp == kPollTimer) poll(*t);
      return 0;
    case WM_CLOSE:
      DestroyWindow(hwnd);
      return 0;
    case WM_DESTROY:
      KillTimer(hwnd, kRetryTimer);
      KillTimer(hwnd, kPollTimer);
      removeIcon(*t, hwnd);
      t->tipWnd.reset();
      t->window.release();  // being destroyed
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

Status Run(Menu& m) {
  // The shell's calls made on this thread (ShellExecute among them) expect COM.
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  struct ComEnd {
    bool on;
    ~ComEnd() {
      if (on) CoUninitialize();
    }
  } comEnd{SUCCEEDED(com)};
  Tray t;
  t.m = &m;
  t.inst = GetModuleHandleW(nullptr);
  if (!registerClass(t.inst, kClass, trayProc)) return Fail(lastError("window class"));
  if (!registerClass(t.inst, kTipClass, tipProc)) return Fail(lastError("tip window class"));
  t.taskbarCreated = RegisterWindowMessageW(L"TaskbarCreated");

  t.window.reset(
      CreateWindowExW(0, kClass, L"Halvex AutoCorrect", WS_OVERLAPPED, 0, 0, 0, 0, nullptr, nullptr, t.inst, &t));
  if (!t.window) return Fail(lastError("window"));
  // Run elevated, the window would never hear of a restarted Explorer: the
  // system drops messages from a process of lower integrity unless allowed.
  if (t.taskbarCreated != 0) ChangeWindowMessageFilterEx(t.Hwnd(), t.taskbarCreated, MSGFLT_ALLOW, nullptr);
  // The same for a second start, unelevated, asking for the settings window.
  t.showSettings = RegisterWindowMessageW(kShowSettingsMessage);
  if (t.showSettings != 0) ChangeWindowMessageFilterEx(t.Hwnd(), t.showSettings, MSGFLT_ALLOW, nullptr);
  t.tipWnd.reset(CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, kTipClass, L"",
                                 WS_POPUP | WS_BORDER, 0, 0, 0, 0, t.Hwnd(), nullptr, t.inst, &t));
  NONCLIENTMETRICSW ncm{};
  ncm.cbSize = sizeof ncm;
  if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof ncm, &ncm, 0)) {
    t.tipFont.reset(CreateFontIndirectW(&ncm.lfStatusFont));
  }
  t.icon.reset(static_cast<HICON>(LoadImageW(t.inst, MAKEINTRESOURCEW(1), IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                                             GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR)));

  if (m.Loading()) SetTimer(t.Hwnd(), kPollTimer, millis(kPollEvery), nullptr);
  addIcon(t);

  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  t.window.reset();  // still there only when the loop ended otherwise
  return {};
}

Status AskToShowSettings() {
  const HWND tray = FindWindowW(kClass, nullptr);
  if (tray == nullptr) return Fail("tray: no running copy with a tray");
  const UINT msg = RegisterWindowMessageW(kShowSettingsMessage);
  if (msg == 0) return Fail(lastError("settings message"));
  // The running copy may bring its window to the front.
  DWORD pid = 0;
  GetWindowThreadProcessId(tray, &pid);
  AllowSetForegroundWindow(pid);
  if (!PostMessageW(tray, msg, 0, 0)) return Fail(lastError("settings message"));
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
  win32::Kernel thread(pi.hThread), process(pi.hProcess);
  return {};
}

}  // namespace halvex::tray
