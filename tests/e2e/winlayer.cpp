// The Win32 platform layer against the real system (run under Wine by
// tests/wine/check_winlayer.sh). Each check prints a line only when it fails;
// the exit status is 1 when any failed.
//
//   halvex_winlayer [EXE]      run every check; with EXE, also check the
//                              resources of that HalvexAutoCorrect.exe
//   halvex_winlayer guard NAME [HOLD_MS]
//                              child mode: take the guard NAME, print
//                              "taken" or the error, hold it HOLD_MS, release
//   halvex_winlayer hold PATH HOLD_MS
//                              child mode: open PATH as a scanner does (no
//                              one else may delete it), print "held", keep
//                              it HOLD_MS, close it
#include "app/keyboard.hpp"
#include "base/win32.hpp"
#include "config/config.hpp"
#include "halvex_version.h"
#include "win/api_windows.hpp"
#include "win/card.hpp"
#include "win/focus.hpp"
#include "win/hook.hpp"
#include "win/input.hpp"
#include "win/process.hpp"
#include "win/watch.hpp"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace halvex;
using namespace halvex::win;

namespace {

// Raised by check() alone and read at the end of wmain, where it decides the exit status. A plain
// int is enough because check() runs on the main thread only: the hook and watch handlers just
// record what they saw, under a lock or in atomics, and the test does the checking afterwards.
int failures = 0;

// A failed check is counted and printed but does not stop the test, so a caller that cannot go on
// without the result tests it again and returns. The flush gets the line out even if a later step
// crashes or hangs.
void check(bool ok, const std::string& what) {
  if (ok) return;
  ++failures;
  std::printf("FAIL %s\n", what.c_str());
  std::fflush(stdout);
}

template <typename T>
std::string show(const T& v) {
  // Anything that converts to a string is quoted, so an empty text or a trailing space shows up in
  // the failure line. Other values go through std::to_string and appear in decimal: a key scan of
  // 0x141 is printed as 321.
  if constexpr (std::is_convertible_v<T, std::string>) {
    return "\"" + std::string(v) + "\"";
  } else {
    return std::to_string(v);
  }
}

template <typename A, typename B>
void checkEq(const A& got, const B& want, const std::string& what) {
  // The two sides may differ in type, as long as they compare with == and show() can print both.
  // The message is built even when the check passes.
  check(got == want, what + ": got " + show(got) + ", want " + show(want));
}

// Runs this thread's messages until the condition holds or the time is up.
bool pumpUntil(const std::function<bool()>& done, int ms = 3000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    MSG m;
    // The test windows belong to this thread, so injected keys reach the edit only while messages
    // are dispatched here. The queue is emptied before the condition is asked, so the condition
    // sees the effect of all that had arrived.
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&m);
      DispatchMessageW(&m);
    }
    if (done()) return true;
    // The time is looked at after the condition, so even a limit of 0 ms gives one round of
    // messages and one test. A condition that is always false turns the function into a wait that
    // keeps the windows responsive.
    if (std::chrono::steady_clock::now() > end) return false;
    Sleep(5);
  }
}

// Reads at most 511 characters, since the buffer also holds the terminator; a longer text is cut.
// An empty window or a failed read both give an empty string.
std::string textOf(HWND h) {
  wchar_t buf[512];
  const int n = GetWindowTextW(h, buf, 512);
  return halvex::win32::Narrow(std::wstring_view(buf, static_cast<std::size_t>(n > 0 ? n : 0)));
}

// A top-level window holding an edit control, focused.
struct Editor {
  HWND top = nullptr;
  HWND edit = nullptr;

  // The top window uses the system's STATIC class, so no window class has to be registered.
  // Injected keys go to the focused window of the foreground thread, hence the wait for both. Its
  // result is dropped here; a test that depends on the foreground checks it itself.
  explicit Editor(DWORD editStyle) {
    top = CreateWindowExW(0, L"STATIC", L"winlayer", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 500, 300, nullptr,
                          nullptr, GetModuleHandleW(nullptr), nullptr);
    edit = CreateWindowExW(0, L"EDIT", L"", WS_CHILD | WS_VISIBLE | editStyle, 0, 0, 480, 260, top, nullptr,
                           GetModuleHandleW(nullptr), nullptr);
    SetForegroundWindow(top);
    SetFocus(edit);
    pumpUntil([&] { return GetForegroundWindow() == top && GetFocus() == edit; }, 2000);
  }
  // Destroying the top window takes the edit with it. The single round of pumping then handles the
  // messages this leaves behind, before the next test makes its own window.
  ~Editor() {
    DestroyWindow(top);
    pumpUntil([] { return true; }, 0);
  }
  void set(const std::string& s) {
    SetWindowTextW(edit, halvex::win32::Widen(s).c_str());
    const LRESULT end = GetWindowTextLengthW(edit);
    // Setting the text leaves the caret at the start, where a Backspace would erase nothing. The
    // jobs erase what stands before the caret, so it has to be at the end.
    SendMessageW(edit, EM_SETSEL, static_cast<WPARAM>(end), end);  // caret at the end
  }
  // Types the job and waits until the edit shows the wanted text.
  std::string type(const Replacement& r, const std::string& want) {
    // A failed send comes back as text in place of the edit's content, so the caller's checkEq
    // prints the error as the value it got. After a timeout the edit is read once more, and the
    // failure line shows what was really typed.
    if (Status st = Send(r); !st) return "send failed: " + st.error().message();
    pumpUntil([&] { return textOf(edit) == want; });
    return textOf(edit);
  }
};

// Takes whatever layout the calling thread has; no layout is loaded here. The keys and characters
// expected in testLayout therefore hold only when that layout is a US one.
LayoutHandle usLayout() { return reinterpret_cast<LayoutHandle>(GetKeyboardLayout(0)); }

// The rectangle that covers all monitors.
ScreenRect virtualScreen() {
  // The left and top edges can be negative, when a monitor stands left of or above the primary
  // one, so callers add them to the width and height and do not assume an origin of 0,0.
  return ScreenRect{GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN),
                    GetSystemMetrics(SM_CXVIRTUALSCREEN), GetSystemMetrics(SM_CYVIRTUALSCREEN)};
}

// ------------------------------------------------------------ injection

void testInjection() {
  Editor ed(ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN);
  check(GetForegroundWindow() == ed.top, "the test editor has the foreground");
  const LayoutHandle us = usLayout();
  struct Case {
    const char* what;
    std::string before;
    Replacement job;
    std::string want;
  };
  const Case cases[] = {
      {"keys of the layout", "I saw teh", {3, "the", 0, U' ', false, {}, us}, "I saw the "},
      {"unicode events", "I saw teh", {3, "the", 0, U' ', false, {}, 0}, "I saw the "},
      {"shifted keys and punctuation", "x", {1, "Hello, World!", 0, 0, false, {}, us}, "Hello, World!"},
      {"persian text falls back to unicode", "ab", {2, "می\u200cروم", 0, U'.', false, {}, us}, "می\u200cروم."},
      {"outside the basic plane", "", {0, "ok \U0001F600", 0, 0, false, {}, us}, "ok \U0001F600"},
      {"erase only", "abc", {2, "", 0, 0, false, {}, us}, "a"},
  };
  for (const Case& c : cases) {
    // Each case sets its own starting text, so a failure in one does not spoil the next.
    ed.set(c.before);
    checkEq(ed.type(c.job, c.want), c.want, std::string("inject: ") + c.what);
  }
  // The top bit of GetAsyncKeyState tells whether the key is down now. The shifted case above
  // needs Shift for its capitals and '!', so a press without its release would show here.
  checkEq(GetAsyncKeyState(VK_SHIFT) & 0x8000, 0, "inject: no modifier left down by a job without one");

  // A Shift key the user holds (an injected press stands in for it) is let go
  // for the erasing and the text, and is down again after the job.
  const struct {
    const char* what;
    std::uint32_t vk;
    std::uint32_t scan;
    Replacement job;
    std::string want;
  } held[] = {
      {"enter with left shift held", kVkLShift, 0x2A, {0, "", kVkReturn, 0, false, {}, us}, "line\r\n"},
      {"'!' with right shift held", kVkRShift, 0x36, {4, "the", 0, U'!', false, {}, us}, "the!"},
  };
  for (const auto& h : held) {
    // Both lists are built from the same virtual key, so what is pressed before the job is exactly
    // what is released after it.
    const std::vector<KeyInput> press = {VkInput(h.vk, 0)}, release = {VkInput(h.vk, kKeyEventKeyUp)};
    Replacement job = h.job;
    // The table leaves DelimMods empty. The Shift about to be pressed is entered here, on a copy
    // of the job, with the same key and scan code.
    job.DelimMods.Track(h.vk, h.scan, false, true);
    // The starting text follows the key. With left Shift nothing is erased and Enter adds a break,
    // so "line" becomes "line\r\n", the form in which an edit control returns it. With right Shift
    // the 4 characters of "teh " are erased, then "the" and "!" are typed.
    ed.set(h.vk == kVkLShift ? "line" : "teh ");
    check(static_cast<bool>(SendInputs(press)), std::string("inject: press for ") + h.what);
    checkEq(ed.type(job, h.want), h.want, std::string("inject: ") + h.what);
    // Asked as Shift: Wine records an injected right Shift as the left one.
    check((GetAsyncKeyState(VK_SHIFT) & 0x8000) != 0, std::string("inject: still down after ") + h.what);
    // The test has to let go of the key itself, because the job puts it back down. A Shift left
    // down would change the keys typed by the tests that follow.
    check(static_cast<bool>(SendInputs(release)), std::string("inject: release for ") + h.what);
    checkEq(GetAsyncKeyState(VK_SHIFT) & 0x8000, 0, std::string("inject: released after ") + h.what);
  }

  check(static_cast<bool>(SendInputs({})), "inject: an empty list is no error");
  check(static_cast<bool>(ProbeInjection()), "inject: the probe is accepted");
}

// ------------------------------------------------------------ hooks

struct Seen {
  // The hook threads append to the lists while the test thread reads them, so every access takes
  // this lock. copyKeys() hands out a copy that can be examined at leisure without holding up a
  // handler.
  std::mutex mu;
  std::vector<KeyEvent> keys;
  std::vector<MouseEvent> mice;
  std::vector<KeyEvent> copyKeys() {
    std::lock_guard lk(mu);
    return keys;
  }
};

void testHooks() {
  Editor ed(ES_MULTILINE);
  // Declared before the hooks, whose handlers refer to it. Locals go in reverse order, so on each
  // way out, early returns included, the hooks are gone before the data they write to.
  Seen seen;
  DWORD handlerThread = 0;
  HookStart ks = StartKeyHook([&](const KeyEvent& e) {
    std::lock_guard lk(seen.mu);
    handlerThread = GetCurrentThreadId();
    seen.keys.push_back(e);
    // Returning true keeps the key from the focused window. Letter keys have their capital's code
    // as virtual key, so 'X' matches whatever the Shift state, and both the press and the release
    // are held back.
    return e.VK == 'X';  // swallow X, down and up
  });
  check(ks.hook != nullptr && static_cast<bool>(ks.err), "hook: keyboard hook installs");
  if (!ks.hook || !ks.err) return;
  check(ks.hook->ThreadID() != 0 && ks.hook->ThreadID() != GetCurrentThreadId(), "hook: runs on a thread of its own");

  // Seven events: A down and up, X down and up, U+0628 down and up as Unicode, and the Right
  // arrow. The edit should show "aب", since X is swallowed and the arrow types nothing, while the
  // handler should count all seven.
  const std::vector<KeyInput> in = {VkInput('A', 0), VkInput('A', kKeyEventKeyUp), VkInput('X', 0),
                                    VkInput('X', kKeyEventKeyUp), MakeKeyInput(0, 0x0628, kKeyEventUnicode),
                                    MakeKeyInput(0, 0x0628, kKeyEventUnicode | kKeyEventKeyUp),
                                    VkInput(VK_RIGHT, kKeyEventExtendedKey)};
  check(static_cast<bool>(SendInputs(in)), "hook: events accepted");
  // Both conditions are needed: the hook sees a key before the edit does, so a full count alone
  // could have the text read too early.
  pumpUntil([&] { return seen.copyKeys().size() >= in.size() && textOf(ed.edit) == "aب"; });
  const std::vector<KeyEvent> got = seen.copyKeys();
  checkEq(textOf(ed.edit), std::string("aب"), "hook: swallowed X never reaches the edit, the rest does");
  checkEq(static_cast<int>(got.size()), static_cast<int>(in.size()), "hook: every event reaches the handler");
  // The indexes below follow the order of the list that was sent, up to got[6]. With fewer events
  // they would run past the end, and the count check above has already reported that.
  if (got.size() >= in.size()) {
    checkEq(got[0].VK, 0x41u, "hook: vk of A");
    check(got[0].Down && got[0].Msg == kWmKeyDown && got[0].Injected, "hook: A down, injected");
    check(!got[1].Down && got[1].Msg == kWmKeyUp, "hook: A up");
    // Unicode events reach the hook with the packet key and are taken up/down from the message.
    check(got[4].Down && !got[5].Down, "hook: unicode down and up told apart by the message");
    checkEq(got[4].VK, kVkPacket, "hook: unicode event's virtual key");
    check(!got[4].Synthetic(), "hook: a packet event is not synthetic");
    check(got[6].Extended && got[6].Injected, "hook: extended flag of an arrow key");
  }
  {
    // handlerThread is written by the handler under the same lock, so it is read under it too.
    std::lock_guard lk(seen.mu);
    check(handlerThread == ks.hook->ThreadID(), "hook: handler runs on the hook thread");
  }

  // After Close nothing reaches the handler, and Close twice is harmless.
  ks.hook->Close();
  ks.hook->Close();
  // Counted after Close, so a late event from the first part cannot be mistaken for one seen by a
  // closed hook.
  const std::size_t before = seen.copyKeys().size();
  ed.set("");
  (void)SendInputs(std::vector<KeyInput>{VkInput('X', 0), VkInput('X', kKeyEventKeyUp)});
  // The same X that was swallowed before now arrives as a small "x". Waiting for it shows that the
  // key went all the way through, which gives the unchanged event count its meaning.
  pumpUntil([&] { return textOf(ed.edit) == "x"; });
  checkEq(textOf(ed.edit), std::string("x"), "hook: after Close the key passes");
  checkEq(static_cast<int>(seen.copyKeys().size()), static_cast<int>(before), "hook: after Close no event is seen");

  // Mouse: presses, releases and the wheel reach the handler, moves do not.
  HookStart ms = StartMouseHook([&](const MouseEvent& e) {
    std::lock_guard lk(seen.mu);
    seen.mice.push_back(e);
    return false;
  });
  check(ms.hook != nullptr && static_cast<bool>(ms.err), "hook: mouse hook installs");
  if (!ms.hook || !ms.err) return;
  INPUT mi[4] = {};
  // Four events are sent but three are expected. The move comes first, so if moves were reported
  // it would be in the list before the press.
  const DWORD flags[4] = {MOUSEEVENTF_MOVE, MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP, MOUSEEVENTF_WHEEL};
  for (int i = 0; i < 4; ++i) {
    mi[i].type = INPUT_MOUSE;
    mi[i].mi.dwFlags = flags[i];
    if (flags[i] == MOUSEEVENTF_WHEEL) mi[i].mi.mouseData = WHEEL_DELTA;
  }
  SendInput(4, mi, sizeof(INPUT));
  pumpUntil([&] {
    std::lock_guard lk(seen.mu);
    return seen.mice.size() >= 3;
  });
  pumpUntil([] { return false; }, 200);  // a stray move would arrive by now
  {
    std::lock_guard lk(seen.mu);
    std::vector<std::uint32_t> msgs;
    for (const MouseEvent& e : seen.mice) msgs.push_back(e.Msg);
    check(msgs == std::vector<std::uint32_t>{WmLButtonDown, WmLButtonUp, WmMouseWheel},
          "mouse: the press, the release and the wheel reach the handler (saw " + std::to_string(msgs.size()) + ")");
    // The second half counts from an empty list, so its sizes and indexes refer to the click
    // alone.
    seen.mice.clear();
  }
  // A click sent again at its point reaches the hook there, injected, with
  // its tag, and the cursor goes back where it was.
  POINT cursorBefore{};
  GetCursorPos(&cursorBefore);
  RECT r{};
  GetWindowRect(ed.edit, &r);
  // The middle of the edit in screen coordinates, the same kind that GetCursorPos and the reported
  // events are compared in.
  const std::int32_t cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
  // Both events carry the same tag, and the last one has kTagEnd added. The check below compares
  // the whole values, so a lost or misplaced end mark fails it.
  const std::vector<MouseInput> click = {{cx, cy, WmLButtonDown, MakeTag(kTagReplay, 5)},
                                         {cx, cy, WmLButtonUp, MakeTag(kTagReplay, 5) | kTagEnd}};
  check(static_cast<bool>(SendMouse(click)), "mouse: a click sent again is accepted");
  pumpUntil([&] {
    std::lock_guard lk(seen.mu);
    return seen.mice.size() >= 2;
  });
  {
    std::lock_guard lk(seen.mu);
    // The size is tested first, so the two indexes after it are valid. The position may be off by
    // one pixel on each axis, while the tags have to match exactly.
    check(seen.mice.size() == 2 && seen.mice[0].Msg == WmLButtonDown && seen.mice[0].Injected &&
              std::abs(seen.mice[0].X - cx) <= 1 && std::abs(seen.mice[0].Y - cy) <= 1 &&
              seen.mice[0].Extra == MakeTag(kTagReplay, 5) && seen.mice[1].Extra == (MakeTag(kTagReplay, 5) | kTagEnd),
          "mouse: the click sent again reaches the hook at its point, injected and tagged");
  }
  POINT after{};
  GetCursorPos(&after);
  check(std::abs(after.x - cursorBefore.x) <= 1 && std::abs(after.y - cursorBefore.y) <= 1, "mouse: the cursor goes back after the click");
  ms.hook->Close();

  // A hook that goes while its handler runs waits for the handler: nothing
  // the handler uses may go before it returns.
  std::atomic<bool> inside{false}, finished{false};
  // The two flags are atomic because the hook thread sets them and this thread reads them. The
  // sleep of 300 ms leaves ample time to destroy the hook while the handler is still inside.
  HookStart slow = StartKeyHook([&](const KeyEvent&) {
    inside = true;
    Sleep(300);
    finished = true;
    return false;
  });
  check(slow.hook != nullptr && static_cast<bool>(slow.err), "hook: a second keyboard hook installs");
  if (!slow.hook || !slow.err) return;
  (void)SendInputs(std::vector<KeyInput>{VkInput('A', 0), VkInput('A', kKeyEventKeyUp)});
  check(pumpUntil([&] { return inside.load(); }), "hook: the slow handler runs");
  // Reached within a few milliseconds of the handler's start, while it still sleeps. If the
  // destructor returned without waiting, finished would still be false on the next line.
  slow.hook.reset();
  check(finished.load(), "hook: destroying a hook waits for its running handler");
}

// ------------------------------------------------------------ layout

void testLayout() {
  const LayoutHandle us = usLayout();
  struct Case {
    std::uint32_t vk;
    Modifiers mods;
    std::u32string want;
    bool dead;
  };
  // The first flag of the modifiers is Shift and the second is Ctrl. Ctrl+A gives no character but
  // Ctrl+Space still gives a space. Key 0 and the Left arrow type nothing, and no key in the table
  // is a dead one.
  const Case cases[] = {
      {'A', {}, U"a", false},         {'A', {true, false, false}, U"A", false},
      {'A', {false, true, false}, U"", false}, {kVkSpace, {false, true, false}, U" ", false},
      {'1', {true, false, false}, U"!", false}, {0xBA, {}, U";", false},
      {0, {}, U"", false},           {VK_LEFT, {}, U"", false},
  };
  for (const Case& c : cases) {
    KeyEvent e;
    e.VK = c.vk;
    // The event is built by hand, so its scan code is looked up from the virtual key to make the
    // pair agree, as it would for a key really pressed.
    e.Scan = MapVirtualKeyW(c.vk, MAPVK_VK_TO_VSC);
    const Runes r = RuneOf(e, c.mods, us);
    const std::u32string got(r.begin(), r.end());
    check(got == c.want && r.Dead == c.dead, "RuneOf vk " + std::to_string(c.vk) + " shift " +
                                                 std::to_string(c.mods.Shift) + " ctrl " + std::to_string(c.mods.Ctrl));
  }
  // The low byte is the virtual key and the high byte the modifiers it needs: 'a' is 0x41, and 'A'
  // is the same key plus 0x100 for Shift, 0x141. 0xFFFF means that no key types the character.
  checkEq(KeyScan(U'a', us), std::uint16_t{0x41}, "KeyScan a");
  checkEq(KeyScan(U'A', us), std::uint16_t{0x141}, "KeyScan A needs shift");
  checkEq(KeyScan(U'\u0628', us), std::uint16_t{0xFFFF}, "KeyScan of a letter the layout lacks");
  checkEq(KeyScan(U'\U0001F600', us), std::uint16_t{0xFFFF}, "KeyScan outside the basic plane");
  check(LayoutOfThread(GetCurrentThreadId()) == us, "LayoutOfThread of this thread");

  auto kb = std::make_shared<app::LayoutKeyboard>();
  kb->SetLayout(us);
  struct Pair {
    char32_t a, b;
    bool want;
  };
  // Being neighbours goes by keys, with some reach: 'e' and 'a' count, 'r' and 'a' do not, nor do
  // 's' and 'f' with a key between them. A character is not its own neighbour, yet 'a' and 'A',
  // which share a key, are. The space and a letter missing from the layout have no neighbour here.
  const Pair pairs[] = {{U's', U'd', true},  {U's', U'f', false}, {U'q', U'a', true}, {U'e', U'a', true},
                        {U'r', U'a', false}, {U'1', U'q', true},  {U'a', U'a', false}, {U'a', U'A', true},
                        {U' ', U'a', false}, {U'p', U'[', true},  {U'\u0628', U'a', false}};
  for (const Pair& p : pairs) {
    check(kb->Adjacent(p.a, p.b) == p.want, "Adjacent " + text::EncodeRune(p.a) + " " + text::EncodeRune(p.b));
  }
}

// ------------------------------------------------------------ focus

void testFocus() {
  {
    // Each editor lives in a block of its own, so it is destroyed before the next one takes the
    // foreground and the focus.
    Editor ed(ES_MULTILINE);
    const FocusInfo f = Foreground();
    check(f.Hwnd == FromHwnd(ed.top), "Foreground is the test window");
    checkEq(f.PID, GetCurrentProcessId(), "Foreground's process");
    checkEq(f.Thread, GetCurrentThreadId(), "Foreground's thread");
    // The name is compared with its extension and in lower case, so this check depends on the file
    // name the program is run under.
    checkEq(f.ProcessName(), std::string("halvex_winlayer.exe"), "ProcessName");
    checkEq(FocusInfo{}.ProcessName(), std::string(), "ProcessName without a process");
    check(FocusWindow(f.Thread) == FromHwnd(ed.edit), "FocusWindow is the edit");
    // The window was created as "EDIT". Comparing class names elsewhere relies on the lower-case
    // form returned here.
    checkEq(ClassName(FromHwnd(ed.edit)), std::string("edit"), "ClassName is lower case");
    checkEq(ClassName(0), std::string(), "ClassName of no window");
    check(!IsPassword(FromHwnd(ed.edit)), "a plain edit takes no password");
    check(!HasSecureStyle(FromHwnd(ed.edit)), "a plain edit has no secure style");

    ed.set("some text");
    // set() left the caret behind the last letter of "some text", so a real caret position exists.
    // The check takes a Y on the edit's bottom edge but not one on its top edge.
    const CaretPos c = Caret(f.Thread);
    RECT r;
    GetWindowRect(ed.edit, &r);
    check(c.OK && c.X >= r.left && c.X <= r.right && c.Y > r.top && c.Y <= r.bottom,
          "Caret lies inside the edit (" + std::to_string(c.X) + "," + std::to_string(c.Y) + ")");
  }
  {
    Editor pw(ES_PASSWORD | ES_AUTOHSCROLL);
    check(IsPassword(FromHwnd(pw.edit)), "a password edit takes a password");
    // UI Automation, as far as Wine has it: a password edit is never
    // reported as an ordinary field, and the question comes back in time.
    const auto t0 = std::chrono::steady_clock::now();
    // The question is about whatever has the focus, so it depends on the editor above having
    // received it. The limit passed is 2000 ms, and the check below allows 500 ms more for the
    // call itself.
    const UiaPassword uia = UiaFocusedPassword(std::chrono::milliseconds(2000));
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
    std::fprintf(stderr, "winlayer: UI Automation on a password edit answers %s in %lld ms\n",
                 uia == UiaPassword::Yes ? "password" : uia == UiaPassword::No ? "not a password" : "nothing",
                 static_cast<long long>(ms));
    // No answer is accepted as well as Yes, since the system may not support the question. The
    // plain edit further down is the mirror image: there only Yes is wrong.
    check(uia != UiaPassword::No, "UI Automation never calls a password edit an ordinary field");
    check(ms < 2500, "the UI Automation question is bounded in time");
  }
  {
    Editor plain(ES_AUTOHSCROLL);
    const UiaPassword uia = UiaFocusedPassword(std::chrono::milliseconds(2000));
    check(uia != UiaPassword::Yes, "UI Automation never calls a plain edit a password field");
    check(!IsPassword(FromHwnd(plain.edit)), "a plain edit passes the whole password check");
  }
  {
    // The password bit means something else outside edit controls.
    HWND list = CreateWindowExW(0, L"LISTBOX", L"", WS_POPUP | 0x0020, 0, 0, 10, 10, nullptr, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
    check(list != nullptr && !IsPassword(FromHwnd(list)), "a sorted list box is no password field");
    if (list != nullptr) DestroyWindow(list);
  }
  // 0x8002 is 32770, the atom of the system's dialog class "#32770". The class alone is what is
  // tested: the window is never shown and has no password field.
  HWND dlg = CreateWindowExW(0, MAKEINTRESOURCEW(0x8002), L"dialog", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                             GetModuleHandleW(nullptr), nullptr);
  check(dlg != nullptr && HasSecureStyle(FromHwnd(dlg)), "a dialog-class window has the secure style");
  if (dlg != nullptr) DestroyWindow(dlg);

  const ScreenRect s = virtualScreen();
  check(s.Width > 0 && s.Height > 0, "the virtual screen has a size");
  // 96 dpi is a scale of 100 percent. The pixel sizes expected in testPopup are written for it, so
  // another value here explains failures there.
  checkEq(ScreenDpi(), 96, "Dpi of the screen under the test display");
}

// ------------------------------------------------------------ card

RECT windowRect(const Popup& p) {
  RECT r{};
  GetWindowRect(ToHwnd(p.hwnd), &r);
  return r;
}

void testPopup() {
  // The editor is there to hold the focus, so that the test can tell whether showing the card
  // takes it away.
  Editor ed(ES_MULTILINE);
  PopupStart ps = StartPopup();
  check(static_cast<bool>(ps.err) && ps.popup && ps.popup->Exists(), "StartPopup makes the window");
  if (!ps.err || !ps.popup) return;
  Popup& p = *ps.popup;
  HWND h = ToHwnd(p.hwnd);
  checkEq(ClassName(p.hwnd), std::string("halvexautocorrectpopup"), "card class");
  checkEq(textOf(h), std::string("Halvex autocorrect"), "card title");
  constexpr std::uint32_t exStyle = WS_EX_NOACTIVATE | WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TOPMOST;
  // Masked with the four wanted bits before comparing, so other extended styles may be set, but
  // none of the four may be missing.
  checkEq(static_cast<std::uint32_t>(GetWindowLongPtrW(h, GWL_EXSTYLE)) & exStyle, exStyle, "card extended style");
  check(!IsWindowVisible(h), "card starts hidden");

  const ScreenRect s = virtualScreen();
  p.Show({"their", "there", "they're"}, false, 200, 150);
  RECT r = windowRect(p);
  check(IsWindowVisible(h) && p.Visible(), "Show shows the card");
  checkEq(static_cast<int>(r.bottom - r.top), 132, "three rows at 96 dpi are 132 pixels high");
  check(r.left == 200 && r.top == 150, "card at the caret point");
  check(GetForegroundWindow() == ed.top && GetFocus() == ed.edit, "Show never takes the focus");

  // The selection runs through 0, 2, 0 and 1 here. Hide leaves it at 1, and the Move on the hidden
  // card must not change that; the next Show puts it back to 0.
  p.Move(-1);
  checkEq(p.Selected(), 2, "Move -1 from the first row wraps to the last");
  p.Move(1);
  checkEq(p.Selected(), 0, "Move +1 from the last row wraps to the first");
  p.Move(1);
  p.Hide();
  check(!IsWindowVisible(h) && !p.Visible(), "Hide hides the card");
  checkEq(p.Selected(), 1, "Hide keeps the selection");
  p.Move(1);
  checkEq(p.Selected(), 1, "Move on a hidden card changes nothing");

  // Asked for a point 5 pixels inside the bottom right corner, where the card cannot fit. It is
  // pushed left until 4 pixels remain at the right, and placed 64 pixels clear of the bottom: on a
  // screen 768 high, a card 100 high has its top at 768 - 100 - 64 = 604.
  p.Show({"کتاب", "کتابها"}, true, s.Left + s.Width - 5, s.Top + s.Height - 5);
  r = windowRect(p);
  checkEq(p.Selected(), 0, "Show selects the first row");
  checkEq(static_cast<int>(r.right), s.Left + s.Width - 4, "card kept 4 pixels inside the right edge");
  checkEq(static_cast<int>(r.top), s.Top + s.Height - static_cast<int>(r.bottom - r.top) - 64,
          "card lifted above the bottom edge");

  // The point -50,-50 lies outside a virtual screen that starts at 0,0, so the card should land at
  // 4,4. The 200 wide letters would need more room than kPopupMaxWidth allows.
  p.Show({std::string(200, 'w')}, false, -50, -50);
  r = windowRect(p);
  checkEq(static_cast<int>(r.right - r.left), kPopupMaxWidth, "a wide row caps the card's width");
  check(r.left == s.Left + 4 && r.top == s.Top + 4, "card kept 4 pixels inside the top left");

  p.Show({}, false, 10, 10);
  check(IsWindowVisible(h), "Show with no rows leaves the shown card alone");

  // Each Move repaints on the card thread while the next Show measures on
  // this one: the two shape text in the card's font at the same time, which
  // must neither crash nor corrupt anything.
  for (int i = 0; i < 400; ++i) {
    // The rows alternate between Latin and Persian text, so each Show has something new to measure
    // while the card thread may still be painting the rows before.
    if (i % 2 == 0) {
      p.Show({"their", "there", "they're"}, false, 200, 150);
    } else {
      p.Show({"کتاب", "کتاب‌ها", "می‌روم"}, true, 200, 150);
    }
    p.Move(1);
  }
  pumpUntil([] { return false; }, 50);
  check(IsWindowVisible(h) && p.Visible(), "the card is still up after being shown and moved over and over");

  PopupStart second = StartPopup();
  check(static_cast<bool>(second.err), "a second card starts although the class exists");
  if (second.popup) second.popup->Close();

  p.Close();
  // Uses the handle copied at the start, so the question does not depend on what Close leaves in
  // the popup.
  check(!IsWindow(h), "Close destroys the window");
  p.Close();  // again: nothing left to do
}

// ------------------------------------------------------------ process services

// A copy of this program in child mode, its output read through a pipe.
struct Child {
  // Stays null when the process could not be started. The pipe then has no writer left, so line()
  // and finish() return an empty string at once and the caller's comparison reports it.
  HANDLE process = nullptr;
  HANDLE out = nullptr;

  explicit Child(const std::string& args) {
    const std::wstring self = halvex::win32::ModulePath().value_or(std::wstring());
    // Kept in a string that can be changed, because CreateProcessW may write into its command
    // line. The program's own path is quoted in case it contains spaces.
    std::wstring cmd = L"\"" + self + L"\" " + halvex::win32::Widen(args);
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    HANDLE wr = nullptr;
    CreatePipe(&out, &wr, &sa, 0);
    // Both ends of the pipe are created inheritable, but the child should get the writing end
    // only, so the reading end is taken out again.
    SetHandleInformation(out, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = wr;
    si.hStdError = wr;
    PROCESS_INFORMATION pi{};
    if (CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) {
      process = pi.hProcess;
      CloseHandle(pi.hThread);
    }
    // The child has its own copy of the writing end by now. If this one stayed open, the pipe
    // would never report its end and finish() would wait forever.
    CloseHandle(wr);
  }
  // The next line the child prints, without its line break.
  std::string line() {
    std::string s;
    char c = 0;
    DWORD n = 0;
    // Reads one byte at a time, so nothing beyond the line break is taken from the pipe and
    // finish() still gets the rest. The read blocks until the child prints, and that is how a test
    // waits for "held".
    while (ReadFile(out, &c, 1, &n, nullptr) && n == 1 && c != '\n') {
      if (c != '\r') s += c;
    }
    return s;
  }
  // Everything the child printed, once it has ended.
  std::string finish() {
    std::string s;
    char buf[256];
    DWORD n = 0;
    // The loop ends when the last writing end is closed, normally because the child has exited.
    // The wait below then covers the short time until the process itself is gone.
    while (ReadFile(out, buf, sizeof buf, &n, nullptr) && n > 0) {
      for (DWORD i = 0; i < n; ++i) {
        if (buf[i] != '\r') s += buf[i];
      }
    }
    if (process != nullptr) {
      WaitForSingleObject(process, 10000);
      CloseHandle(process);
    }
    // Both handles are closed at this point, so finish() has to be the last call on a Child.
    CloseHandle(out);
    return s;
  }
};

void testProcess() {
  checkEq(ErrnoText(0), std::string("no error"), "ErrnoText of 0");
  check(!ErrnoText(ERROR_ACCESS_DENIED).empty() && ErrnoText(ERROR_ACCESS_DENIED).back() != '\n',
        "ErrnoText has no trailing line break");
  check(Utf16Ptr("").get() == nullptr, "Utf16Ptr of an empty string is null");
  // The length is given because the literal would otherwise end at the NUL and the string would be
  // just "a".
  check(Utf16Ptr(std::string("a\0b", 3)).get() == nullptr, "Utf16Ptr of a string with a NUL is null");
  auto path = ExecutablePath();
  check(path && path->ends_with("halvex_winlayer.exe"), "ExecutablePath names this program");

  // The process id makes the name this run's own, so another run at the same time does not hold
  // the guard.
  const std::string name = "HalvexWinlayer" + std::to_string(GetCurrentProcessId());
  Result<Release> g = SingleInstance(name);
  check(g.has_value(), "the guard is free at first");
  if (!g) return;
  // The child finds the guard held by this process, prints the error's message and ends. finish()
  // drops carriage returns, which is why the expected text ends in a bare "\n".
  checkEq(Child("guard " + name + " 0").finish(), "win: another instance already holds " + name + "\n",
          "a second process finds the guard taken");

  // Given back, the guard can be taken again at once (a relaunch that did not happen).
  (*g)();
  Result<Release> again = SingleInstance(name);
  check(again.has_value(), "a released guard is taken again");
  // Given back here, since the child at the end must find the guard free.
  if (again) (*again)();
  (*g)();  // twice: harmless
  checkEq(Child("guard " + name + " 0").finish(), std::string("taken\n"),
          "after the holder released, a new copy gets the guard");
}

// ------------------------------------------------------------ keys read back

// The keyboard read from the system follows keys the hook never reported to
// anyone, and the watch of missed key-ups starts and ends.
void testKeyboardNow() {
  check(ReadKeyboard().Known, "ReadKeyboard: the keys of this desktop are known");
  check(!InputUnseen(0) && !InputUnseen(GetCurrentProcessId()), "InputUnseen: this process is heard");
  // No test window is needed: the state is read from the system and not from messages.
  const std::vector<KeyInput> press = {VkInput(kVkLControl, 0)}, release = {VkInput(kVkLControl, kKeyEventKeyUp)};
  check(static_cast<bool>(SendInputs(press)), "ReadKeyboard: press Ctrl");
  const KeyboardNow down = ReadKeyboard();
  check(down.Mods.Ctrl && (down.Mods.Held & kHeldLCtrl) != 0, "ReadKeyboard: the left Ctrl reads down");
  check(static_cast<bool>(SendInputs(release)), "ReadKeyboard: release Ctrl");
  checkEq(ReadKeyboard().Mods.Held & kHeldCtrl, 0, "ReadKeyboard: Ctrl reads up again");
  // Declared before the watch, whose handler refers to it, so it outlives the watch's thread. The
  // count itself is not checked; the test is about starting and stopping.
  std::atomic<int> told{0};
  Result<std::unique_ptr<InputWatch>> w = StartInputWatch([&](InputNotice) { ++told; });
  check(w.has_value(), "StartInputWatch: " + (w ? std::string("started") : w.error().message()));
  if (w) w->reset();  // ends its thread
}

// ------------------------------------------------------------ saving

// A save while another program holds the settings file without sharing its
// deletion: one held for a moment is waited out, one held longer fails with
// the system's error; neither leaves the temporary file, and the old file
// stays whole.
void testSaveWhileHeld() {
  wchar_t tmp[MAX_PATH];
  const DWORD n = GetTempPathW(MAX_PATH, tmp);
  // The directory is not created here, so the first save has to make it as well. The process id in
  // its name keeps runs apart.
  const std::filesystem::path dir =
      std::filesystem::path(std::wstring(tmp, n)) / ("halvex-save-" + std::to_string(GetCurrentProcessId()));
  const std::filesystem::path file = dir / "config.json", temp = dir / "config.json.tmp";
  config::Config c = config::Defaults();
  check(c.Save(dir).has_value(), "the first save");
  const std::string path = halvex::win32::Narrow(file.native());
  {
    Child holder("hold \"" + path + "\" 300");
    // Waiting for this line makes sure the file is open before the save starts. Otherwise the save
    // could be done before the holder had got hold of anything.
    checkEq(holder.line(), std::string("held"), "the holder opened the file");
    // The setting is flipped so that the new content differs from the file. Without that, the load
    // below would succeed even if the save had written nothing.
    c.AutoReplace = !c.AutoReplace;
    const Status st = c.Save(dir);
    check(st.has_value(), "a save waits out a file held for 300 ms: " + (st ? std::string() : st.error().message()));
    // Waits until the holder has ended, so the checks that follow look at a file no longer held.
    holder.finish();
  }
  check(!std::filesystem::exists(temp), "no temporary file after the waited save");
  const config::Loaded back = config::Load(dir);
  check(back.config && *back.config == c, "the waited save is on the disk");
  {
    Child holder("hold \"" + path + "\" 3000");
    checkEq(holder.line(), std::string("held"), "the holder opened the file again");
    // A changed copy is saved, so c still describes what is on the disk and can be compared with
    // it after the failure.
    config::Config other = c;
    other.AutoReplace = !c.AutoReplace;
    const Status st = other.Save(dir);
    check(!st.has_value(), "a save fails while the file is held for 3 s");
    if (!st) {
      check(st.error().message().starts_with("rename "), "the failure names the rename: " + st.error().message());
    }
    check(!std::filesystem::exists(temp), "no temporary file after the failed save");
    // The holder must be gone before the directory is removed, because the file cannot be deleted
    // while it is open this way.
    holder.finish();
  }
  const config::Loaded kept = config::Load(dir);
  check(kept.config && *kept.config == c, "the file held during the failed save is the old one");
  // An error while removing the directory is ignored: it says nothing about saving.
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

int holdChild(const std::wstring& path, int holdMs) {
  // Others may read and write the file, but deletion is not shared, so replacing it by a rename
  // fails while this handle is open.
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    std::printf("open failed %lu\n", static_cast<unsigned long>(GetLastError()));
    return 1;
  }
  std::printf("held\n");
  // Output to a pipe is buffered in full, so without the flush the parent would see the line only
  // when this process ends, after the hold is over.
  std::fflush(stdout);
  Sleep(static_cast<DWORD>(holdMs));
  CloseHandle(h);
  return 0;
}

// ------------------------------------------------------------ resources

std::string versionString(const std::vector<char>& block, const wchar_t* name) {
  // 0409 is US English and 04b0 is code page 1200, Unicode. Strings recorded under another
  // language or code page are not found and come back empty.
  std::wstring key = L"\\StringFileInfo\\040904b0\\" + std::wstring(name);
  wchar_t* value = nullptr;
  UINT len = 0;
  if (!VerQueryValueW(block.data(), key.c_str(), reinterpret_cast<void**>(&value), &len) || len == 0) return {};
  // The length counts the terminator, which is left out: "1.2" is reported with length 4 and gives
  // 3 characters. The value points into the block, so it is converted to a string of its own.
  return halvex::win32::Narrow(std::wstring_view(value, len > 0 && value[len - 1] == L'\0' ? len - 1 : len));
}

// An icon drawn at px by px pixels on black, the pixels row by row as 0xRRGGBB;
// empty when it cannot be drawn.
std::vector<std::uint32_t> drawnIcon(HICON icon, int px) {
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = px;
  bi.bmiHeader.biHeight = -px;  // top-down rows
  bi.bmiHeader.biPlanes = 1;
  // With 32 bits a pixel fills one whole integer and rows need no padding, so pixel x,y is found
  // at y * px + x.
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  win32::MemoryDc dc(CreateCompatibleDC(nullptr));
  win32::Bitmap canvas(CreateDIBSection(dc.get(), &bi, DIB_RGB_COLORS, &bits, nullptr, 0));
  if (!dc || !canvas || bits == nullptr) return {};
  // Declared last, so it is undone first: a bitmap cannot be deleted while it is still selected
  // into a device context.
  const win32::Selected selected(dc.get(), canvas.get());
  const bool drawn = DrawIconEx(dc.get(), 0, 0, icon, px, px, 0, nullptr, DI_NORMAL) != 0;
  // GDI may hold drawing calls back in a batch. They have to be carried out before the bitmap's
  // memory is read directly.
  GdiFlush();
  std::vector<std::uint32_t> out;
  if (drawn) {
    const auto* p = static_cast<const std::uint32_t*>(bits);
    // The top byte is not part of the colour and is masked off, so 0xFFCF0202 and 0x00CF0202
    // compare equal.
    for (int i = 0; i < px * px; ++i) out.push_back(p[i] & 0xFFFFFFu);
  }
  return out;
}

void testResources(const std::wstring& exe) {
  const DWORD size = GetFileVersionInfoSizeW(exe.c_str(), nullptr);
  std::vector<char> block(size);
  check(size > 0 && GetFileVersionInfoW(exe.c_str(), 0, size, block.data()), "the executable has a version record");
  if (size == 0) return;
  const struct {
    const wchar_t* name;
    const char* want;
  } strings[] = {
      {L"FileVersion", HALVEX_VERSION_FILE},
      {L"ProductVersion", HALVEX_VERSION},
      {L"ProductName", "Halvex AutoCorrect"},
      {L"FileDescription", "Halvex AutoCorrect"},
      {L"InternalName", "HalvexAutoCorrect"},
      {L"Comments", "Fixes typos as you type, English and Persian."},
  };
  for (const auto& s : strings) {
    checkEq(versionString(block, s.name), std::string(s.want), "version record " + halvex::win32::Narrow(s.name));
  }

  // Mapped as data only: none of the program's code runs, and its resources can still be looked
  // up.
  HMODULE m = LoadLibraryExW(exe.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  check(m != nullptr, "the executable loads as a resource module");
  if (m == nullptr) return;
  // Type 24 is the manifest, and number 1 is the one the system applies to an executable.
  HRSRC r = FindResourceW(m, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
  std::string manifest;
  if (r != nullptr) {
    HGLOBAL g = LoadResource(m, r);
    const char* p = g != nullptr ? static_cast<const char*>(LockResource(g)) : nullptr;
    // A resource has no terminator, so its size is passed along. If the manifest is not found the
    // string stays empty and each item below is reported as missing.
    if (p != nullptr) manifest.assign(p, SizeofResource(m, r));
  }
  for (const char* item : {"level=\"asInvoker\"", "uiAccess=\"false\"", "8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a",
                           ">true/pm<", ">PerMonitorV2, PerMonitor<",
                           "name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\""}) {
    check(manifest.find(item) != std::string::npos, std::string("manifest carries ") + item);
  }
  // Type 14 is an icon group, the directory from which an image of a suitable size is chosen.
  check(FindResourceW(m, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(14)) != nullptr, "the icon is resource 1");
  // The tray loads resource 1 at the small-icon size: at each size a screen
  // may ask for, drawn it shows the white check mark on red.
  for (int px : {16, 20, 24, 32, 48}) {
    const std::string at = "the icon at " + std::to_string(px) + " pixels";
    win32::Icon icon(static_cast<HICON>(LoadImageW(m, MAKEINTRESOURCEW(1), IMAGE_ICON, px, px, LR_DEFAULTCOLOR)));
    check(static_cast<bool>(icon), at + " loads");
    if (!icon) continue;
    const std::vector<std::uint32_t> rgb = drawnIcon(icon.get(), px);
    if (rgb.empty()) {
      check(false, at + " can be drawn");
      continue;
    }
    auto pixel = [&](int x, int y) { return rgb[static_cast<std::size_t>(y * px + x)]; };
    checkEq(pixel(0, 0), 0xCF0202u, at + ", top left corner");
    checkEq(pixel(px - 1, px - 1), 0xCF0202u, at + ", bottom right corner");
    // The bend of the check mark, about 42% across and 70% down.
    checkEq(pixel(px * 42 / 100, px * 70 / 100), 0xFFFFFFu, at + ", the check mark's bend");
  }
  // Comes after the loop because the icons are loaded from this module.
  FreeLibrary(m);
}

int guardChild(const std::string& name, int holdMs) {
  Result<Release> g = SingleInstance(name);
  if (!g) {
    std::printf("%s\n", g.error().message().c_str());
    return 1;
  }
  std::printf("taken\n");
  // Flushed before the sleep, so a parent reading the pipe learns that the guard is taken while it
  // is still held.
  std::fflush(stdout);
  Sleep(static_cast<DWORD>(holdMs));
  (*g)();
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  // The child modes are told apart before anything else. A child started by testProcess or
  // testSaveWhileHeld must do its one job and end, without running the checks and starting
  // children of its own.
  if (argc >= 3 && std::wstring(argv[1]) == L"guard") {
    return guardChild(halvex::win32::Narrow(argv[2]), argc >= 4 ? _wtoi(argv[3]) : 0);
  }
  if (argc >= 4 && std::wstring(argv[1]) == L"hold") return holdChild(argv[2], _wtoi(argv[3]));
  // Any other first argument is taken as the path of the executable to examine. Without one the
  // resource checks are left out and the rest runs as usual.
  if (argc >= 2) testResources(argv[1]);
  testProcess();
  testSaveWhileHeld();
  testKeyboardNow();
  testLayout();
  testFocus();
  testInjection();
  testHooks();
  testPopup();
  if (failures == 0) std::printf("winlayer: all checks passed\n");
  return failures == 0 ? 0 : 1;
}
