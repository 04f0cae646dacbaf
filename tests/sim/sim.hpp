// The simulated desktop: a scriptable stand-in for the platform layer that
// the tests link instead of the real one. It implements every function that
// the headers of src/win declare and adds the controls below.
//
// How it behaves, as the real desktop does:
// - Every input event, typed here or injected through win::SendInputs, goes
//   through one input thread in order. The input thread hands key events to
//   the installed keyboard hooks (most recent first), each on its own hook
//   thread, and waits for the answer; a true answer swallows the event.
//   Events that pass update the key state and reach the focused window's
//   text field.
// - Injected events carry the injected flag; a Unicode event reaches the hook
//   as VK_PACKET (0xE7) with the UTF-16 unit as its scan code. Physical Shift,
//   Ctrl and Alt are the left-hand keys (0xA0, 0xA2, 0xA4).
// - The key state keeps each side key on its own. A generic Shift, Ctrl or
//   Alt (0x10, 0x11, 0x12) acts on the left-hand key only (the right-hand one
//   when it carries the extended flag, or for Shift the scan code 0x36), so a
//   right-hand key held down stays down through a generic release. Caps Lock
//   toggles when its key goes down and inverts the case of letter keys typed
//   as keys, never of Unicode events. Ctrl+Backspace erases the word before
//   the caret (and the spaces after it).
// - Mouse events go through the same input thread; a button press that
//   passes the mouse hooks at a text place's point (ClickText) moves that
//   field's caret. win::SendMouse injects button events (injected flag, tag
//   in Extra) as win::SendInputs does keys; the cursor is not moved.
// - win::SendInputs returns once the input thread has processed its events
//   (so a job's own keys reach the hook before the caller goes on), except
//   when it is called on a hook thread, where it only queues them.
// - win::RuneOf answers as the system's key-to-character conversion does:
//   Backspace gives U+0008, Enter U+000D, Tab U+0009, Esc U+001B; a dead key
//   gives the dead flag; VK_PACKET gives nothing. Layout 0 is the US layout.
// - AltGr: on a layout with AltGr characters (US-International, German,
//   Polish programmers, Persian Standard) the physical right Alt key reaches
//   the hooks as left Ctrl (scan code 0x21D) then right Alt going down, and
//   left Ctrl then right Alt going up; Ctrl+Alt types the AltGr characters.
// - The secure desktop (Ctrl+Alt+Del, the lock screen, a consent prompt):
//   while it is up no hook hears a physical key and no field gets one, but
//   the system's key state follows the keys (win::ReadKeyboard answers
//   unknown until it goes); win::SendInputs is refused ("Access is
//   denied.") with nothing accepted. Coming and going, it tells every
//   win::InputWatch of the desktop switch (and of the lock and unlock).
// - A window of higher integrity than the program (Window::integrity above
//   kMediumIntegrity, or above kHighIntegrity when the program is elevated):
//   while it has the focus its physical keys reach its field and the key
//   state but no hook, and injected events vanish (no error); the watches
//   hear of the focus moving to and from it.
// - win::InputWatch notices are told on the thread of the control that caused
//   them (a test's thread), never on a hook thread.
//
// The state is process-wide: call Reset() in each test's SetUp and TearDown.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "base/error.hpp"
#include "win/hook.hpp"
#include "win/input.hpp"
#include "win/layout.hpp"
#include "win/screen.hpp"

namespace halvex::sim {

using win::LayoutHandle;
using win::WindowHandle;

// Keyboard layouts.
inline constexpr LayoutHandle kUS = 0x04090409;
inline constexpr LayoutHandle kPersian = 0x04290429;
// US-International: ' " ` ~ and Shift+6 (^) are dead keys; AltGr gives
// á é í ó ú ü ñ ß € and the rest of the system's layout.
inline constexpr LayoutHandle kUSIntl = 0xF0010409;
// German (QWERTZ), with @ € { [ ] } \ ~ | on AltGr.
inline constexpr LayoutHandle kGerman = 0x04070407;
// Polish (programmers): the US keys, ą ć ę ł ń ó ś ź ż and € on AltGr.
inline constexpr LayoutHandle kPolishProgrammers = 0x04150415;
// Persian (Standard), ISIRI 9147: the Persian layout's letters, the
// zero-width non-joiner on Shift+Space, and on AltGr ى (D), the zero-width
// joiner (B), LRM and RLM (9, 0), € (E) and punctuation.
inline constexpr LayoutHandle kPersianStandard = 0xF0050429;
// Japanese: the US keys, and half-width katakana (U+FF71 to U+FF75) in the
// layout's Kana shift state (0x08), which the field never enters: a key
// pressed for one of them types its plain character.
inline constexpr LayoutHandle kJapanese = 0x04110411;

// Integrity levels of processes (the system's mandatory label values).
inline constexpr std::uint32_t kMediumIntegrity = 0x2000;
inline constexpr std::uint32_t kHighIntegrity = 0x3000;

// The process id of the program itself: a window with it is one of the
// program's own (its menu, its settings window).
inline constexpr std::uint32_t kOwnPid = 4242;

// A top-level window with its text field. The window is its own focused control.
struct Window {
  WindowHandle hwnd = 0x10010;
  std::uint32_t thread = 101;        // GUI thread
  std::uint32_t pid = 1001;
  std::string process = "notepad.exe";
  std::string className = "Edit";    // as registered; ClassName lower-cases it
  bool password = false;             // the field has the password style
  bool dialog = false;               // the window is a dialog box (class "#32770")
  WindowHandle control = 0;          // the focused control inside it; 0: the window itself
  LayoutHandle layout = kUS;         // the keyboard layout of its thread
  win::CaretPos caret{300, 400, true};  // bottom-left of the caret on the screen; OK false: none
  std::uint32_t integrity = kMediumIntegrity;  // of its process: above the program's, the hooks never hear it
};

// Restores the start state: hooks closed and their threads joined, one window
// (Window{}) focused with an empty field, mouse cursor at (50, 60), screen
// 1920x1080 at (0, 0), 96 DPI, elevated, no guard held, no failures.
void Reset();

// ---------------------------------------------------------------- windows
// Adds the window or updates the one with its handle, and gives it the
// focus. Its field keeps its text.
void Focus(const Window& w);
// Moves the focus to another control of the focused window (0: the window
// itself); the field and its text stay.
void FocusControl(WindowHandle control);
// No foreground window.
void FocusNone();
// The focused window (Window{} with hwnd 0 when none).
Window Focused();
// Switches the focused window's keyboard layout.
void SetLayout(LayoutHandle layout);

// ---------------------------------------------------------------- text field
// The text of the focused window's field, or of the given window's.
std::string Text();
std::string Text(WindowHandle hwnd);
// Replaces the focused field's text; the caret goes to its end.
void SetText(std::string_view text);
// The caret's index in the focused field, in code points.
int CaretIndex();

// ---------------------------------------------------------------- keyboard state
// Sets the Caps Lock toggle without a key event (as it was before a program started).
void SetCapsLock(bool on);
// The key is down in the system's key state; for 0x10, 0x11 and 0x12 either side is.
bool KeyHeld(std::uint32_t vk);

// ---------------------------------------------------------------- screen
void SetCursor(win::CaretPos cursor);  // OK false: the cursor position is unavailable
void SetScreen(win::ScreenRect screen);
void SetDpi(int dpi);

// ---------------------------------------------------------------- typing
// One physical key transition.
struct Stroke {
  std::uint32_t vk = 0;
  bool down = true;
  bool extended = false;  // added to the keys that are extended anyway (arrows, Delete, ...)
};
// A key pressed and released.
std::vector<Stroke> Tap(std::uint32_t vk, bool extended = false);
// A key pressed and released with AltGr (the right Alt key) held, and Shift
// too when asked.
std::vector<Stroke> AltGr(std::uint32_t vk, bool shift = false);
// Modifiers pressed, the key tapped, the modifiers released in reverse order.
std::vector<Stroke> Chord(std::initializer_list<std::uint32_t> mods, std::uint32_t vk);

// Types the text as physical keys of the focused window's layout (Shift
// where the character needs it; '\n' Enter, '\t' Tab, '\b' Backspace),
// waiting `gap` after each character, then waits until everything has been
// processed. An error, before anything is typed, when a character has no key.
Status Type(std::string_view text, std::chrono::milliseconds gap = {});
// Sends the strokes as physical keys, waiting `gap` after each key release,
// then waits until everything has been processed.
void Keys(std::span<const Stroke> strokes, std::chrono::milliseconds gap = {});
inline void Keys(const std::vector<Stroke>& strokes, std::chrono::milliseconds gap = {}) {
  Keys(std::span<const Stroke>(strokes), gap);
}
// A press and release of a mouse button (a wheel turn for WmMouseWheel,
// a single move for WmMouseMove), then waits.
void Click(std::int32_t x, std::int32_t y, std::uint32_t msg = win::WmLButtonDown);
// A left click in a text field (the focused window's, or the given one's)
// at the screen point of that place (each place has its own, the same each
// time): when the press passes the mouse hooks, or a press is sent at that
// point later (win::SendMouse), that window gets the focus and its caret
// goes to code point `index` (the end of the text when past it). Waits.
void ClickText(std::size_t index, WindowHandle hwnd = 0);
// Waits until the input thread has processed every queued event.
void Settle();

// ---------------------------------------------------------------- secure desktop
enum class Secure : std::uint8_t {
  CtrlAltDel,  // the security options screen
  Lock,        // the lock screen (Win+L): the session is locked too
  Consent,     // a consent prompt (UAC)
};
// The secure desktop comes up: a desktop switch (and the session lock).
void EnterSecureDesktop(Secure why);
// It goes again: a desktop switch (and the session unlock after a lock).
void LeaveSecureDesktop();
bool OnSecureDesktop();
// Ctrl+Alt+Del as typed: left Ctrl and left Alt go down (the hooks hear
// them), Delete goes down and brings up the secure desktop, which hears it.
// The keys stay down: release them with Keys, on the secure desktop.
void PressCtrlAltDel();
// Win+L as typed: the left Windows key goes down (heard), L locks the
// session on the secure desktop. The keys stay down.
void PressWinL();
// Polls pred until it holds or the timeout passes; its last answer.
bool WaitUntil(const std::function<bool()>& pred,
               std::chrono::milliseconds timeout = std::chrono::milliseconds(3000));

// ---------------------------------------------------------------- observation
// One event as a hook handler saw it.
struct Delivered {
  win::KeyEvent key;        // for the keyboard hook
  win::MouseEvent mouse;    // for the mouse hook
  bool swallowed = false;   // the handler's answer
  std::thread::id thread;   // where the handler ran
};
std::vector<Delivered> KeyLog();
std::vector<Delivered> MouseLog();
// The thread of the most recently installed keyboard hook (default id if none).
std::thread::id KeyHookThread();
// Every submission that win::SendInputs accepted (in part or whole), in order.
std::vector<std::vector<win::KeyInput>> Injections();

// The card as the last StartPopup made it.
struct Card {
  bool exists = false;   // a card window was made
  bool visible = false;
  bool closed = false;   // Close was called
  std::vector<std::string> items;
  bool rtl = false;
  int sel = 0;
  std::int32_t x = 0, y = 0, w = 0, h = 0;  // placement of the last Show
  int shows = 0;                           // Show calls that showed something
};
Card CardState();

// Programs the process asked to start elevated: path and arguments.
std::vector<std::pair<std::string, std::vector<std::string>>> ElevationRequests();

// ---------------------------------------------------------------- failures
// The next hook installations fail with "SetWindowsHookEx: " + text, or
// "SetWindowsHookEx failed" for an empty text.
void FailKeyHook(std::string systemText = "");
void FailMouseHook(std::string systemText = "");
// StartPopup fails with "popup window: " + text.
void FailPopup(std::string systemText = "The parameter is incorrect.");
// From now on the system accepts only the first `accepted` events of each
// submission: the rest is dropped and the call answers the system error
// text, or an InjectionError when the text is empty. A negative count heals.
void FailInjection(int accepted, std::string systemText = "");
// While on, win::SendInputs waits before it hands anything to the system (a
// machine stalled by load, disk or a scanner); off lets the waiting calls go.
void StallInjection(bool on);
// While on, injected events are accepted but never reach a hook or a field
// (another program's hook swallowed them).
void DropInjected(bool on);
// The win::SendInputs calls after the first `after` ones (counted since the
// reset) each wait `delay` before handing anything to the system, as on a
// machine that slows under load; a negative `after` stops it.
void SlowInjection(int after, std::chrono::milliseconds delay);
// Physical keys reach the hooks stamped `lag` before win::InputTime(), as
// when the system was too busy to hand them over at once; 0 ends it. One
// more than 2 s late reaches the field even when a hook swallows it, as the
// system stops waiting for the hooks by then.
void LateKeys(std::chrono::milliseconds lag);
// How many win::SendInputs calls were made since the reset.
int InjectionCalls();
// How many win::SendMouse calls were made since the reset.
int MouseInjectionCalls();
// How many win::SendInputs calls are waiting in the stall.
int StalledSenders();
// Whether the process runs elevated, and whether a relaunch is declined
// (with "elevation declined or unavailable: " + text).
void SetElevated(bool elevated);
void FailElevation(std::string systemText = "The operation was canceled by the user.");
// Another process holds (or gives back) the named single-instance guard.
void HoldInstance(const std::string& name);
void ReleaseInstance(const std::string& name);

}  // namespace halvex::sim
