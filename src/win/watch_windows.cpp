// What the hooks cannot hear, asked of user32 and the process tokens; the
// notices come from a hidden window (session changes) and out-of-context
// event hooks (desktop switch, foreground) on a thread of their own.
#include <atomic>
#include <future>
#include <thread>
#include <vector>

#include "base/win32.hpp"
#include "win/api_windows.hpp"
#include "win/error.hpp"
#include "win/watch.hpp"

namespace halvex::win {
namespace {

// Session notifications (winuser.h / wtsapi32.h).
constexpr UINT kWmWtsSessionChange = 0x02B1;
constexpr WPARAM kWtsConsoleConnect = 0x1;
constexpr WPARAM kWtsRemoteConnect = 0x3;
constexpr WPARAM kWtsSessionLock = 0x7;
constexpr WPARAM kWtsSessionUnlock = 0x8;
constexpr DWORD kNotifyForThisSession = 0;
constexpr DWORD kEventSystemForeground = 0x0003;
constexpr DWORD kEventSystemDesktopSwitch = 0x0020;

constexpr wchar_t kWatchClass[] = L"HalvexAutoCorrectInputWatch";

// The integrity level of a token (a SECURITY_MANDATORY_*_RID), or nothing.
std::optional<DWORD> integrityOf(HANDLE token) {
  DWORD size = 0;
  GetTokenInformation(token, TokenIntegrityLevel, nullptr, 0, &size);
  if (size == 0) return std::nullopt;
  std::vector<BYTE> buf(size);
  if (!GetTokenInformation(token, TokenIntegrityLevel, buf.data(), size, &size)) return std::nullopt;
  const auto* label = reinterpret_cast<const TOKEN_MANDATORY_LABEL*>(buf.data());
  const PSID sid = label->Label.Sid;
  if (sid == nullptr || !IsValidSid(sid)) return std::nullopt;
  const UCHAR n = *GetSidSubAuthorityCount(sid);
  if (n == 0) return std::nullopt;
  return *GetSidSubAuthority(sid, n - 1u);
}

std::optional<DWORD> ownIntegrity() {
  static const std::optional<DWORD> kLevel = [] {
    HANDLE t = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &t)) return std::optional<DWORD>();
    const win32::Kernel token(t);
    return integrityOf(token.get());
  }();
  return kLevel;
}

bool held(int vk) { return (GetAsyncKeyState(vk) & 0x8000) != 0; }

}  // namespace

// Held keys come from GetAsyncKeyState: the system's own state, which every
// key on this desktop moves, also one that went to an elevated window or
// that a hook never saw. GetKeyState would answer from this thread's copy,
// which follows only the keyboard messages the thread has read: a low-level
// hook thread reads none, so its copy lags the system. The Caps Lock toggle
// exists only in that per-thread copy; GetKeyState(VK_CAPITAL) is read from
// it (a thread outside the foreground's input queue is brought up to the
// system's state when it asks).
KeyboardNow ReadKeyboard() {
  KeyboardNow k;
  // The secure desktop refuses to be opened: its keys are not ours to read.
  HDESK input = OpenInputDesktop(0, FALSE, DESKTOP_READOBJECTS);
  if (input == nullptr) return k;
  CloseDesktop(input);
  k.Known = true;
  std::uint8_t h = 0;
  if (held(VK_LSHIFT)) h |= kHeldLShift;
  if (held(VK_RSHIFT)) h |= kHeldRShift;
  if (held(VK_LCONTROL)) h |= kHeldLCtrl;
  if (held(VK_RCONTROL)) h |= kHeldRCtrl;
  if (held(VK_LMENU)) h |= kHeldLAlt;
  if (held(VK_RMENU)) h |= kHeldRAlt;
  if (held(VK_CAPITAL)) h |= kHeldCapsKey;
  k.Mods.Held = h;
  k.Mods.Shift = (h & kHeldShift) != 0;
  k.Mods.Ctrl = (h & kHeldCtrl) != 0;
  k.Mods.Alt = (h & kHeldAlt) != 0;
  k.Mods.CapsLock = (GetKeyState(VK_CAPITAL) & 1) != 0;
  k.LWin = held(VK_LWIN);
  k.RWin = held(VK_RWIN);
  return k;
}

bool InputUnseen(std::uint32_t pid) {
  if (pid == 0 || pid == GetCurrentProcessId()) return false;
  const std::optional<DWORD> mine = ownIntegrity();
  if (!mine) return false;
  const win32::Kernel process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
  if (!process) return false;
  HANDLE t = nullptr;
  if (!OpenProcessToken(process.get(), TOKEN_QUERY, &t)) {
    // An elevated program's token may refuse a program that is not: a token
    // this program cannot read belongs to one above it, unless it is high itself.
    return GetLastError() == ERROR_ACCESS_DENIED && *mine < SECURITY_MANDATORY_HIGH_RID;
  }
  const win32::Kernel token(t);
  const std::optional<DWORD> theirs = integrityOf(token.get());
  return theirs && *theirs > *mine;
}

struct InputWatch::Impl {
  InputNoticeHandler handler;
  std::atomic<DWORD> threadId{0};
  bool unseen = false;  // the foreground's keys are out of the hooks' reach (watch thread only)
  std::jthread thread;  // last: it ends before the rest goes
};

namespace {

// The watch whose thread this is: out-of-context event hooks call back on
// the thread that set them, without a context of their own.
thread_local InputWatch::Impl* gWatch = nullptr;

void tell(InputWatch::Impl& w, InputNotice n) {
  if (!w.handler) return;
  try {
    w.handler(n);
  } catch (...) {
    // nothing may unwind into the system
  }
}

void CALLBACK eventProc(HWINEVENTHOOK, DWORD event, HWND hwnd, LONG, LONG, DWORD, DWORD) {
  InputWatch::Impl* w = gWatch;
  if (w == nullptr) return;
  if (event == kEventSystemDesktopSwitch) {
    tell(*w, InputNotice::DesktopSwitch);
    return;
  }
  if (event != kEventSystemForeground || hwnd == nullptr) return;
  DWORD pid = 0;
  GetWindowThreadProcessId(hwnd, &pid);
  const bool unseen = InputUnseen(pid);
  if (unseen == w->unseen) return;
  w->unseen = unseen;
  tell(*w, unseen ? InputNotice::ForegroundUnseen : InputNotice::ForegroundSeen);
}

LRESULT CALLBACK watchProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == kWmWtsSessionChange && gWatch != nullptr) {
    switch (wp) {
      case kWtsSessionLock: tell(*gWatch, InputNotice::SessionLock); break;
      case kWtsSessionUnlock: tell(*gWatch, InputNotice::SessionUnlock); break;
      case kWtsConsoleConnect:
      case kWtsRemoteConnect: tell(*gWatch, InputNotice::DesktopSwitch); break;
      default: break;
    }
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

using WtsRegister = BOOL(WINAPI*)(HWND, DWORD);
using WtsUnregister = BOOL(WINAPI*)(HWND);

void watchLoop(std::stop_token stop, InputWatch::Impl& w, std::promise<Status> ready) {
  const DWORD self = GetCurrentThreadId();
  w.threadId.store(self, std::memory_order_release);
  gWatch = &w;
  MSG msg;
  PeekMessageW(&msg, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
  const std::stop_callback quit(stop, [self] { PostThreadMessageW(self, WM_QUIT, 0, 0); });

  const HINSTANCE inst = GetModuleHandleW(nullptr);
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = watchProc;
  wc.hInstance = inst;
  wc.lpszClassName = kWatchClass;
  if (RegisterClassExW(&wc) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
    ready.set_value(std::unexpected(SysError("input watch class: ", GetLastError())));
    return;
  }
  // A hidden top-level window: session notifications go to a window.
  win32::Window window(CreateWindowExW(WS_EX_TOOLWINDOW, kWatchClass, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                       inst, nullptr));
  const HWINEVENTHOOK desk = SetWinEventHook(kEventSystemDesktopSwitch, kEventSystemDesktopSwitch, nullptr, eventProc,
                                             0, 0, WINEVENT_OUTOFCONTEXT);
  const HWINEVENTHOOK fore =
      SetWinEventHook(kEventSystemForeground, kEventSystemForeground, nullptr, eventProc, 0, 0, WINEVENT_OUTOFCONTEXT);
  if (desk == nullptr && fore == nullptr && !window) {
    ready.set_value(std::unexpected(SysError("input watch: ", GetLastError())));
    return;
  }
  // wtsapi32 is looked up at run time: only the watch needs it.
  WtsUnregister unregister = nullptr;
  bool registered = false;
  if (window) {
    if (HMODULE wts = LoadLibraryW(L"wtsapi32.dll")) {
      auto reg = reinterpret_cast<WtsRegister>(reinterpret_cast<void*>(GetProcAddress(wts, "WTSRegisterSessionNotification")));
      unregister = reinterpret_cast<WtsUnregister>(
          reinterpret_cast<void*>(GetProcAddress(wts, "WTSUnRegisterSessionNotification")));
      registered = reg != nullptr && reg(window.get(), kNotifyForThisSession) != FALSE;
    }
  }
  {
    DWORD pid = 0;
    if (HWND fg = GetForegroundWindow()) GetWindowThreadProcessId(fg, &pid);
    w.unseen = InputUnseen(pid);
  }
  ready.set_value(Status{});
  while (static_cast<int>(GetMessageW(&msg, nullptr, 0, 0)) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  if (registered && unregister != nullptr) unregister(window.get());
  if (desk != nullptr) UnhookWinEvent(desk);
  if (fore != nullptr) UnhookWinEvent(fore);
  window.reset();
  gWatch = nullptr;
}

}  // namespace

InputWatch::InputWatch(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

InputWatch::~InputWatch() {
  if (!impl_ || !impl_->thread.joinable()) return;
  impl_->thread.request_stop();
  impl_->thread.join();
}

Result<std::unique_ptr<InputWatch>> StartInputWatch(InputNoticeHandler handler) {
  auto impl = std::make_unique<InputWatch::Impl>();
  impl->handler = std::move(handler);
  std::promise<Status> ready;
  std::future<Status> result = ready.get_future();
  InputWatch::Impl& state = *impl;
  state.thread = std::jthread(watchLoop, std::ref(state), std::move(ready));
  auto watch = std::make_unique<InputWatch>(std::move(impl));
  if (Status st = result.get(); !st) return std::unexpected(st.error());
  return watch;
}

}  // namespace halvex::win
