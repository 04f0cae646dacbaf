// The platform layer: every call into the operating system goes through the
// records and free functions declared here. Which implementation is linked is
// chosen by the build, not by virtual dispatch:
//   *_windows.cpp  the Win32 implementation,
//   *_other.cpp    neutral answers and "not supported" errors elsewhere,
//   tests/sim      a scriptable simulated desktop for the tests.
// The inline parts of this header (event sequences, key geometry, card
// arithmetic) are the same on every platform; only the functions declared
// without a body differ.
//
// Handles (windows, keyboard layouts, modules) are pointer-sized integers.
// Every error of this layer has the kind HookError (the single-instance guard:
// AlreadyRunning; refused synthetic input: InjectionError) and a text that
// starts with "win: ", except system error texts passed on as they are.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/error.hpp"
#include "correct/correct.hpp"
#include "text/utf8.hpp"
#include "win/probe.hpp"

namespace halvex::win {

using WindowHandle = std::uintptr_t;
using LayoutHandle = std::uintptr_t;
using ModuleHandle = std::uintptr_t;

// ============================================================== errors

// An error of the platform layer: "win: " + msg, kind HookError.
inline Error HookError(std::string_view msg) {
  return Error("win: " + std::string(msg), ErrorKind::HookError);
}

// Another process holds the single-instance guard.
inline Error AlreadyRunning(std::string_view name) {
  return Error("win: another instance already holds " + std::string(name), ErrorKind::AlreadyRunning);
}

// The system accepted only sent of n synthetic events.
inline Error InjectionError(int n, int sent) {
  return Error("win: SendInput accepted " + std::to_string(sent) + "/" + std::to_string(n) + " events",
               ErrorKind::InjectionError);
}

// What a platform without the facility answers: "win: <what> not supported on this platform".
inline Error NotSupported(std::string_view what) {
  return HookError(std::string(what) + " not supported on this platform");
}

// ============================================================== low-level hooks

inline constexpr int kWhKeyboardLL = 13;
inline constexpr int kWhMouseLL = 14;
inline constexpr int kHcAction = 0;

// Keyboard messages (the hook's wParam).
inline constexpr std::uint32_t kWmKeyDown = 0x0100;
inline constexpr std::uint32_t kWmKeyUp = 0x0101;
inline constexpr std::uint32_t kWmSysKeyDown = 0x0104;
inline constexpr std::uint32_t kWmSysKeyUp = 0x0105;

// Bits of the low-level keyboard flags.
inline constexpr std::uint32_t kLlkhfExtended = 0x01;
inline constexpr std::uint32_t kLlkhfInjected = 0x10;
inline constexpr std::uint32_t kLlkhfAltDown = 0x20;
inline constexpr std::uint32_t kLlkhfUp = 0x80;

// Window messages used by the hook threads and the card.
inline constexpr std::uint32_t kWmDestroy = 0x0002;
inline constexpr std::uint32_t kWmPaint = 0x000F;
inline constexpr std::uint32_t kWmClose = 0x0010;
inline constexpr std::uint32_t kWmQuit = 0x0012;
inline constexpr std::uint32_t kWmEraseBkgnd = 0x0014;
inline constexpr std::uint32_t kWmNcHitTest = 0x0084;

// Mouse messages (the hook's wParam).
inline constexpr std::uint32_t kWmNcRButtonDown = 0x00A4;
inline constexpr std::uint32_t kWmNcRButtonUp = 0x00A5;
inline constexpr std::uint32_t kWmMouseMove = 0x0200;
inline constexpr std::uint32_t kWmLButtonDown = 0x0201;
inline constexpr std::uint32_t kWmLButtonUp = 0x0202;
inline constexpr std::uint32_t kWmLButtonDblClk = 0x0203;
inline constexpr std::uint32_t kWmRButtonDown = 0x0204;
inline constexpr std::uint32_t kWmRButtonUp = 0x0205;
inline constexpr std::uint32_t kWmRButtonDblClk = 0x0206;
inline constexpr std::uint32_t kWmMButtonDown = 0x0207;
inline constexpr std::uint32_t kWmMButtonUp = 0x0208;
inline constexpr std::uint32_t kWmMButtonDblClk = 0x0209;
inline constexpr std::uint32_t kWmMouseWheel = 0x020A;

// The mouse messages that reach the mouse handler; every other one passes unseen.
constexpr bool mouseRelevant(std::uint32_t msg) {
  switch (msg) {
    case kWmNcRButtonDown: case kWmNcRButtonUp: case kWmLButtonDown: case kWmLButtonDblClk:
    case kWmRButtonDown: case kWmRButtonDblClk: case kWmMButtonDown: case kWmMButtonDblClk:
    case kWmMouseWheel:
      return true;
    default:
      return false;
  }
}

// One low-level keyboard event.
struct KeyEvent {
  std::uint32_t VK = 0;     // virtual-key code
  std::uint32_t Scan = 0;   // hardware scan code
  std::uint32_t Flags = 0;  // raw low-level flags
  std::uint32_t Time = 0;   // time stamp, milliseconds
  bool Down = false;        // WM_KEYDOWN or WM_SYSKEYDOWN
  bool Injected = false;    // kLlkhfInjected
  bool Extended = false;    // kLlkhfExtended
  bool AltDown = false;     // kLlkhfAltDown
  std::uint32_t Msg = 0;    // the keyboard message
  std::uintptr_t Extra = 0; // the sender's tag (dwExtraInfo); see ownTag

  // An injected event without a virtual key: passed on untouched, never replayed.
  constexpr bool Synthetic() const { return Injected && VK == 0; }
  bool operator==(const KeyEvent&) const = default;
};

// The KeyEvent of a hook call: the hook structure's fields and the message.
constexpr KeyEvent keyEventOf(std::uint32_t vk, std::uint32_t scan, std::uint32_t flags, std::uint32_t time,
                              std::uint64_t wParam, std::uintptr_t extra = 0) {
  KeyEvent e;
  e.Extra = extra;
  e.VK = vk;
  e.Scan = scan;
  e.Flags = flags;
  e.Time = time;
  e.Msg = static_cast<std::uint32_t>(wParam);
  e.Down = e.Msg == kWmKeyDown || e.Msg == kWmSysKeyDown;
  e.Injected = (flags & kLlkhfInjected) != 0;
  e.Extended = (flags & kLlkhfExtended) != 0;
  e.AltDown = (flags & kLlkhfAltDown) != 0;
  return e;
}

// One relevant mouse event, in screen coordinates.
struct MouseEvent {
  std::int32_t X = 0;
  std::int32_t Y = 0;
  std::uint32_t Msg = 0;
  bool operator==(const MouseEvent&) const = default;
};

// Bits of Modifiers::Held: the side keys that are down, and the Caps Lock key itself.
inline constexpr std::uint8_t kHeldLShift = 0x01;
inline constexpr std::uint8_t kHeldRShift = 0x02;
inline constexpr std::uint8_t kHeldLCtrl = 0x04;
inline constexpr std::uint8_t kHeldRCtrl = 0x08;
inline constexpr std::uint8_t kHeldLAlt = 0x10;
inline constexpr std::uint8_t kHeldRAlt = 0x20;
inline constexpr std::uint8_t kHeldCapsKey = 0x40;  // the key is down: its auto-repeat toggles nothing
inline constexpr std::uint8_t kHeldShift = kHeldLShift | kHeldRShift;
inline constexpr std::uint8_t kHeldCtrl = kHeldLCtrl | kHeldRCtrl;
inline constexpr std::uint8_t kHeldAlt = kHeldLAlt | kHeldRAlt;

// The modifier state that goes with a key or a replacement. Shift, Ctrl and
// Alt say whether either key of the pair is down; Held says which ones. A
// record with a modifier set but no side in Held (built by hand) means the
// left-hand key, which is what the generic key acts on.
struct Modifiers {
  bool Shift = false;
  bool Ctrl = false;
  bool Alt = false;
  std::uint8_t Held = 0;  // kHeld* bits
  bool CapsLock = false;  // the Caps Lock toggle is on
  bool operator==(const Modifiers&) const = default;

  // Records a key going down or up: a side key (see modifierSide) sets its
  // bit and the modifier that follows from the pair; Caps Lock flips the
  // toggle when it goes down from up. True when the key was one of those.
  constexpr bool Track(std::uint32_t vk, std::uint32_t scan, bool extended, bool down);
};

// The kHeld* side bit of a key event, 0 for every other key. The side keys
// name their side; the generic keys act on the left-hand key unless they
// carry the right key's mark: the extended flag for Ctrl and Alt, the right
// Shift scan code (0x36) for Shift.
constexpr std::uint8_t modifierSide(std::uint32_t vk, std::uint32_t scan, bool extended) {
  switch (vk) {
    case 0x10: return (scan & 0xFF) == 0x36 ? kHeldRShift : kHeldLShift;
    case 0x11: return extended ? kHeldRCtrl : kHeldLCtrl;
    case 0x12: return extended ? kHeldRAlt : kHeldLAlt;
    case 0xA0: return kHeldLShift;
    case 0xA1: return kHeldRShift;
    case 0xA2: return kHeldLCtrl;
    case 0xA3: return kHeldRCtrl;
    case 0xA4: return kHeldLAlt;
    case 0xA5: return kHeldRAlt;
    default: return 0;
  }
}

constexpr bool Modifiers::Track(std::uint32_t vk, std::uint32_t scan, bool extended, bool down) {
  if (vk == 0x14) {
    if (down && (Held & kHeldCapsKey) == 0) CapsLock = !CapsLock;
    Held = static_cast<std::uint8_t>(down ? Held | kHeldCapsKey : Held & ~kHeldCapsKey);
    return true;
  }
  const std::uint8_t side = modifierSide(vk, scan, extended);
  if (side == 0) return false;
  Held = static_cast<std::uint8_t>(down ? Held | side : Held & ~side);
  Shift = (Held & kHeldShift) != 0;
  Ctrl = (Held & kHeldCtrl) != 0;
  Alt = (Held & kHeldAlt) != 0;
  return true;
}

// A true answer swallows the event.
using HookHandler = std::function<bool(const KeyEvent&)>;
using MouseHandler = std::function<bool(const MouseEvent&)>;

// One installed hook, shared by pointer between its starter and its thread.
struct Hook {
  std::atomic<std::uintptr_t> h{0};         // hook handle; 0 while not installed
  std::atomic<std::uint32_t> threadID{0};   // system id of the hook thread
  bool isMouse = false;                     // which handler slot detach clears
  std::once_flag once;                      // Close does its work once
  std::shared_ptr<void> impl;               // the implementation's own state

  // Removes the hook, clears its handler slot and ends its thread. Safe to call
  // more than once, from any thread, and on a hook that failed to install.
  // Does not wait for the thread to end.
  void Close();
  std::uint32_t ThreadID() const { return threadID.load(std::memory_order_acquire); }
};

// The result of starting a hook: the hook is returned even when installing
// it failed, so the caller may always Close it.
struct HookStart {
  std::shared_ptr<Hook> hook;
  Status err;
};

// Told (on a hook thread) when the hook watchdog reinstalled a hook that the
// system had dropped: the message says which and why. Set before the hooks start.
inline std::mutex hookNoticeMu;
inline std::function<void(const std::string&)> hookNotice;
inline void SetHookNotice(std::function<void(const std::string&)> fn) {
  std::lock_guard lk(hookNoticeMu);
  hookNotice = std::move(fn);
}
inline void tellHookNotice(const std::string& msg) {
  std::function<void(const std::string&)> fn;
  {
    std::lock_guard lk(hookNoticeMu);
    fn = hookNotice;
  }
  if (fn) fn(msg);
}

// Stores the handler in the process-wide key slot, installs the keyboard hook
// on a new hook thread and returns once that has succeeded or failed. The
// handler runs on the hook thread, one event at a time.
HookStart StartKeyHook(HookHandler handler);
// The same for the mouse hook and the mouse slot.
HookStart StartMouseHook(MouseHandler handler);

// ============================================================== input injection

inline constexpr std::uint32_t kVkBack = 0x08;
inline constexpr std::uint32_t kVkTab = 0x09;
inline constexpr std::uint32_t kVkReturn = 0x0D;
inline constexpr std::uint32_t kVkShift = 0x10;
inline constexpr std::uint32_t kVkControl = 0x11;
inline constexpr std::uint32_t kVkMenu = 0x12;  // Alt
inline constexpr std::uint32_t kVkCapital = 0x14;
inline constexpr std::uint32_t kVkEscape = 0x1B;
inline constexpr std::uint32_t kVkSpace = 0x20;
inline constexpr std::uint32_t kVkPrior = 0x21;
inline constexpr std::uint32_t kVkNext = 0x22;
inline constexpr std::uint32_t kVkEnd = 0x23;
inline constexpr std::uint32_t kVkHome = 0x24;
inline constexpr std::uint32_t kVkLeft = 0x25;
inline constexpr std::uint32_t kVkUp = 0x26;
inline constexpr std::uint32_t kVkRight = 0x27;
inline constexpr std::uint32_t kVkDown = 0x28;
inline constexpr std::uint32_t kVkDelete = 0x2E;
inline constexpr std::uint32_t kVkLWin = 0x5B;
inline constexpr std::uint32_t kVkRWin = 0x5C;
inline constexpr std::uint32_t kVkApps = 0x5D;
inline constexpr std::uint32_t kVkNumLock = 0x90;
inline constexpr std::uint32_t kVkLShift = 0xA0;
inline constexpr std::uint32_t kVkRShift = 0xA1;
inline constexpr std::uint32_t kVkLControl = 0xA2;
inline constexpr std::uint32_t kVkRControl = 0xA3;
inline constexpr std::uint32_t kVkLMenu = 0xA4;
inline constexpr std::uint32_t kVkRMenu = 0xA5;
inline constexpr std::uint32_t kVkPacket = 0xE7;  // what a hook sees for a Unicode event

// Flags of a keyboard input record.
inline constexpr std::uint32_t kKeyEventExtendedKey = 0x0001;
inline constexpr std::uint32_t kKeyEventKeyUp = 0x0002;
inline constexpr std::uint32_t kKeyEventUnicode = 0x0004;

// Size of the system's input record on 64-bit Windows.
inline constexpr int kInputSize = 40;

// One injection job: erase, type the text, then the delimiter.
struct Replacement {
  std::int64_t Erase = 0;        // backspaces to type first
  std::string Text;              // text to type after them; may be empty
  std::uint32_t DelimVK = 0;     // delimiter key pressed after the text, 0 for none
  char32_t DelimChar = 0;        // delimiter character typed after that, 0 for none
  bool ExtDelim = false;         // DelimVK is an extended key
  Modifiers DelimMods;           // modifiers held when the delimiter was typed
  LayoutHandle Layout = 0;       // layout to type with; 0 types everything as Unicode events
};

// The program's own injected events carry a tag in their extra information
// (dwExtraInfo), so that the hook tells them from typed keys and from other
// programs' input without guessing: the magic in the high half, then the
// batch's kind, an end mark on its last event and its sequence number.
inline constexpr std::uintptr_t kTagMagic = 0x48560000;
inline constexpr std::uintptr_t kTagMagicMask = 0xFFFF0000;
inline constexpr std::uintptr_t kTagPass = 0x1;    // typed by a job: passes, never fed to the word buffer
inline constexpr std::uintptr_t kTagReplay = 0x2;  // a held key sent again: handled like a typed key
inline constexpr std::uintptr_t kTagEnd = 0x4;     // the last event of its batch
constexpr std::uintptr_t makeTag(std::uintptr_t kind, std::uint32_t seq) {
  return kTagMagic | kind | (static_cast<std::uintptr_t>(seq & 0xFFF) << 4);
}
constexpr bool ownTag(std::uintptr_t x) { return (x & kTagMagicMask) == kTagMagic; }
constexpr std::uint32_t tagSeq(std::uintptr_t x) { return static_cast<std::uint32_t>((x >> 4) & 0xFFF); }

// The keyboard body of one input record (time 0).
struct KeyInput {
  std::uint16_t Vk = 0;       // virtual key, 0 for Unicode events
  std::uint16_t Scan = 0;     // 0, the UTF-16 unit of a Unicode event, or a replayed scan code
  std::uint32_t Flags = 0;    // kKeyEvent* bits
  std::uintptr_t Extra = 0;   // the tag (dwExtraInfo); not part of what the event types
  bool operator==(const KeyInput& o) const { return Vk == o.Vk && Scan == o.Scan && Flags == o.Flags; }
};

// Tags every record of a batch with kind and seq, and its last one with the end mark.
inline void tagBatch(std::vector<KeyInput>& in, std::uintptr_t kind, std::uint32_t seq) {
  for (KeyInput& k : in) k.Extra = makeTag(kind, seq);
  if (!in.empty()) in.back().Extra |= kTagEnd;
}

constexpr KeyInput vkInput(std::uint32_t vk, std::uint32_t flags) {
  return KeyInput{static_cast<std::uint16_t>(vk), 0, flags, 0};
}
constexpr KeyInput keyInput(std::uint32_t vk, std::uint32_t scan, std::uint32_t flags) {
  return KeyInput{static_cast<std::uint16_t>(vk), static_cast<std::uint16_t>(scan), flags, 0};
}

// One character resolved to a key of a layout: the key and the shift-state
// bits of the layout's answer (bit 0 Shift, bit 1 Ctrl, bit 2 Alt).
struct resolved {
  std::uint32_t vk = 0;
  std::uint16_t state = 0;
};

// The virtual keys of the held modifiers, in the order Shift, Ctrl, Alt.
struct ModKeys {
  std::array<std::uint32_t, 3> vk{};
  int n = 0;
};
constexpr ModKeys keys(const Modifiers& m) {
  ModKeys k;
  if (m.Shift) k.vk[k.n++] = kVkShift;
  if (m.Ctrl) k.vk[k.n++] = kVkControl;
  if (m.Alt) k.vk[k.n++] = kVkMenu;
  return k;
}

// The keys of the held modifiers as input records, in the order Shift, Ctrl,
// Alt and left before right: the side keys Held names (right Ctrl and right
// Alt with the extended flag), or the generic key of a modifier set without a
// side.
struct HeldKeys {
  std::array<KeyInput, 6> k{};
  int n = 0;
};
inline HeldKeys heldKeys(const Modifiers& m) {
  HeldKeys h;
  auto pair = [&](bool on, std::uint8_t left, std::uint8_t right, std::uint32_t generic, std::uint32_t lvk,
                  std::uint32_t rvk, std::uint32_t rflags) {
    if (!on && (m.Held & (left | right)) == 0) return;
    if ((m.Held & (left | right)) == 0) {
      h.k[h.n++] = vkInput(generic, 0);
      return;
    }
    if (m.Held & left) h.k[h.n++] = vkInput(lvk, 0);
    if (m.Held & right) h.k[h.n++] = vkInput(rvk, rflags);
  };
  pair(m.Shift, kHeldLShift, kHeldRShift, kVkShift, kVkLShift, kVkRShift, 0);
  pair(m.Ctrl, kHeldLCtrl, kHeldRCtrl, kVkControl, kVkLControl, kVkRControl, kKeyEventExtendedKey);
  pair(m.Alt, kHeldLAlt, kHeldRAlt, kVkMenu, kVkLMenu, kVkRMenu, kKeyEventExtendedKey);
  return h;
}

// The 256-byte keyboard state of the modifiers: 0x80 on the generic key of
// each one held and on its held sides (the left key when no side is known);
// 0x01 on Caps Lock when its toggle is on; every other key off.
inline std::array<std::uint8_t, 256> keyboardState(const Modifiers& m) {
  std::array<std::uint8_t, 256> s{};
  auto set = [&](bool on, std::uint8_t left, std::uint8_t right, std::uint32_t generic, std::uint32_t lvk,
                 std::uint32_t rvk) {
    const std::uint8_t sides = m.Held & (left | right);
    if (!on && sides == 0) return;
    s[generic] = 0x80;
    if (sides == 0 || (sides & left)) s[lvk] = 0x80;
    if (sides & right) s[rvk] = 0x80;
  };
  set(m.Shift, kHeldLShift, kHeldRShift, kVkShift, kVkLShift, kVkRShift);
  set(m.Ctrl, kHeldLCtrl, kHeldRCtrl, kVkControl, kVkLControl, kVkRControl);
  set(m.Alt, kHeldLAlt, kHeldRAlt, kVkMenu, kVkLMenu, kVkRMenu);
  if (m.CapsLock) s[kVkCapital] = 0x01;
  return s;
}

// The layout's key for a character, as the system's key scan answers it: the
// virtual key in the low byte and the shift state in the high byte, 0xFFFF
// when the layout has no key for it.
std::uint16_t KeyScan(char32_t c, LayoutHandle layout);

// The key is a dead key (it waits for the next key to make an accented
// character) in that shift state (bit 0 Shift, bit 1 Ctrl, bit 2 Alt) under
// the layout. Asking leaves alone an accent the user is composing.
bool IsDeadKey(std::uint32_t vk, std::uint16_t state, LayoutHandle layout);

// The Caps Lock toggle as the system has it now; false where there is none.
bool CapsLockOn();

// Hands the records to the system in one submission. An empty list returns
// no error without calling the system; fewer events accepted than given is
// the system's error, or an InjectionError when it names none.
Status SendInputs(std::span<const KeyInput> inputs);

// A string as Unicode events: each UTF-16 unit down, then up.
inline void unicodeInputs(std::string_view s, std::vector<KeyInput>& out) {
  auto unit = [&](std::uint16_t u) {
    out.push_back(keyInput(0, u, kKeyEventUnicode));
    out.push_back(keyInput(0, u, kKeyEventUnicode | kKeyEventKeyUp));
  };
  for (char32_t r : text::Runes(s)) {
    if (r >= 0x10000) {
      const char32_t v = r - 0x10000;
      unit(static_cast<std::uint16_t>(0xD800 + (v >> 10)));
      unit(static_cast<std::uint16_t>(0xDC00 + (v & 0x3FF)));
    } else {
      unit(static_cast<std::uint16_t>(r));
    }
  }
}

// A string as keys of the layout, with the modifiers each character needs;
// false (nothing appended) when one character has no key, is a dead key, or
// needs a shift state beyond Shift, Ctrl and Alt (Kana, layout-defined ones).
inline bool keyInputsForLayout(std::string_view s, LayoutHandle layout, std::vector<KeyInput>& out) {
  std::vector<resolved> keysOf;
  for (char32_t r : text::Runes(s)) {
    const std::uint16_t k = KeyScan(r, layout);
    if (k == 0xFFFF) return false;
    const resolved key{static_cast<std::uint32_t>(k & 0xFF), static_cast<std::uint16_t>(k >> 8)};
    if (key.state > 7 || IsDeadKey(key.vk, key.state, layout)) return false;
    keysOf.push_back(key);
  }
  for (const resolved& k : keysOf) {
    const Modifiers m{(k.state & 1) != 0, (k.state & 2) != 0, (k.state & 4) != 0};
    const ModKeys mk = keys(m);
    for (int i = 0; i < mk.n; ++i) out.push_back(vkInput(mk.vk[i], 0));
    out.push_back(vkInput(k.vk, 0));
    out.push_back(vkInput(k.vk, kKeyEventKeyUp));
    for (int i = mk.n - 1; i >= 0; --i) out.push_back(vkInput(mk.vk[i], kKeyEventKeyUp));
  }
  return true;
}

// A whole string either as keys of the layout or, failing that or without a
// layout, entirely as Unicode events.
inline void textInputs(std::string_view s, LayoutHandle layout, std::vector<KeyInput>& out) {
  if (s.empty()) return;
  if (layout != 0 && keyInputsForLayout(s, layout, out)) return;
  unicodeInputs(s, out);
}

// The event sequence of a job: release the modifier keys that are down (each
// side that is, so a held right-hand key cannot turn the erasing into
// Shift+Backspace or Ctrl+Backspace), erase, type the text, press the
// delimiter key with the modifiers down again, type the delimiter character,
// and end with every modifier key that was down pressed again, as the user
// still holds it. With Caps Lock on, the text and the delimiter character go
// as Unicode events, whose case Caps Lock does not change.
inline std::vector<KeyInput> replacementInputs(const Replacement& r) {
  std::vector<KeyInput> out;
  const HeldKeys m = heldKeys(r.DelimMods);
  auto modifiers = [&](std::uint32_t up) {
    for (int i = 0; i < m.n; ++i) out.push_back(KeyInput{m.k[i].Vk, 0, m.k[i].Flags | up});
  };
  const LayoutHandle layout = r.DelimMods.CapsLock ? 0 : r.Layout;
  modifiers(kKeyEventKeyUp);
  for (std::int64_t i = 0; i < r.Erase; ++i) {
    out.push_back(vkInput(kVkBack, 0));
    out.push_back(vkInput(kVkBack, kKeyEventKeyUp));
  }
  textInputs(r.Text, layout, out);
  bool down = false;
  if (r.DelimVK != 0) {
    const std::uint32_t ext = r.ExtDelim ? kKeyEventExtendedKey : 0;
    modifiers(0);
    down = true;
    out.push_back(vkInput(r.DelimVK & 0xFFFF, ext));
    out.push_back(vkInput(r.DelimVK & 0xFFFF, ext | kKeyEventKeyUp));
  }
  if (r.DelimChar != 0) {
    if (down) modifiers(kKeyEventKeyUp);
    down = false;
    textInputs(text::EncodeRune(r.DelimChar), layout, out);
  }
  if (!down) modifiers(0);
  return out;
}

// The records that replay key events: every non-synthetic one, in order.
inline std::vector<KeyInput> replayInputs(std::span<const KeyEvent> events) {
  std::vector<KeyInput> out;
  out.reserve(events.size());
  for (const KeyEvent& e : events) {
    if (e.Synthetic()) continue;
    std::uint32_t flags = 0;
    if (e.Extended) flags |= kKeyEventExtendedKey;
    if (!e.Down) flags |= kKeyEventKeyUp;
    out.push_back(keyInput(e.VK & 0xFFFF, e.Scan & 0xFFFF, flags));
  }
  return out;
}

// Types a job in one submission; a non-zero kind tags the batch (tagBatch).
inline Status Send(const Replacement& r, std::uintptr_t kind = 0, std::uint32_t seq = 0) {
  std::vector<KeyInput> in = replacementInputs(r);
  if (kind != 0) tagBatch(in, kind, seq);
  return SendInputs(in);
}

// Re-sends key events in order in one submission, skipping synthetic ones.
inline Status ReplayAll(std::span<const KeyEvent> events, std::uintptr_t kind = 0, std::uint32_t seq = 0) {
  std::vector<KeyInput> in = replayInputs(events);
  if (kind != 0) tagBatch(in, kind, seq);
  return SendInputs(in);
}

// ProbeInjection (win/probe.hpp): one Shift key-up through the same path.

// The characters a key types.
struct Runes {
  std::array<char32_t, 4> R{};
  int N = 0;          // how many of R are set
  bool Dead = false;  // the key is a dead key (and N is 0)
  const char32_t* begin() const { return R.data(); }
  const char32_t* end() const { return R.data() + N; }
};

// The characters this key types with these modifiers and this Caps Lock
// toggle under the layout. None for VK 0 and for any key but the space bar
// while Ctrl is held.
Runes RuneOf(const KeyEvent& e, Modifiers mods, LayoutHandle layout);

// ============================================================== keyboard geometry

// The layout of that thread (the focused program's GUI thread).
LayoutHandle LayoutOfThread(std::uint32_t thread);

// A key's place on the grid in half-key units.
struct keyPos {
  int x = 0;
  int y = 0;
  bool operator==(const keyPos&) const = default;
};

// The four key rows (US labels) and their offsets.
inline constexpr std::array<std::uint8_t, 12> kGridRow0 = {0x31, 0x32, 0x33, 0x34, 0x35, 0x36,
                                                           0x37, 0x38, 0x39, 0x30, 0xBD, 0xBB};
inline constexpr std::array<std::uint8_t, 13> kGridRow1 = {0x51, 0x57, 0x45, 0x52, 0x54, 0x59, 0x55,
                                                           0x49, 0x4F, 0x50, 0xDB, 0xDD, 0xDC};
inline constexpr std::array<std::uint8_t, 11> kGridRow2 = {0x41, 0x53, 0x44, 0x46, 0x47, 0x48,
                                                           0x4A, 0x4B, 0x4C, 0xBA, 0xDE};
inline constexpr std::array<std::uint8_t, 10> kGridRow3 = {0x5A, 0x58, 0x43, 0x56, 0x42,
                                                           0x4E, 0x4D, 0xBC, 0xBE, 0xBF};
inline constexpr std::array<int, 4> kGridOffsets = {2, 0, 2, 4};

// The place of a virtual key, rows searched top to bottom.
constexpr std::optional<keyPos> posOf(std::uint32_t vk) {
  auto find = [vk](const auto& row, int y) -> std::optional<keyPos> {
    for (std::size_t col = 0; col < row.size(); ++col) {
      if (row[col] == vk) return keyPos{2 * static_cast<int>(col) + kGridOffsets[y], 2 * y};
    }
    return std::nullopt;
  };
  if (auto p = find(kGridRow0, 0)) return p;
  if (auto p = find(kGridRow1, 1)) return p;
  if (auto p = find(kGridRow2, 2)) return p;
  return find(kGridRow3, 3);
}

constexpr int absInt(int v) { return v < 0 ? -v : v; }

// Key geometry of the active layout: the engine's keyboard. No lock: used on
// one thread (the keyboard hook thread).
class Keyboard final : public correct::Keyboard {
 public:
  // Switches to a layout; a different handle empties the caches.
  void SetLayout(LayoutHandle l) {
    if (l == layout_) return;
    layout_ = l;
    cache_.clear();
    miss_.clear();
  }
  LayoutHandle Layout() const { return layout_; }

  // True when both characters have a place and the places are neighbours.
  bool Adjacent(char32_t a, char32_t b) override {
    if (a == b) return false;
    const std::optional<keyPos> pa = pos(a);
    if (!pa) return false;
    const std::optional<keyPos> pb = pos(b);
    if (!pb) return false;
    return absInt(pa->x - pb->x) <= 2 && absInt(pa->y - pb->y) <= 2;
  }

  // The place of a character under the current layout, asked of the system
  // once per character per layout.
  std::optional<keyPos> pos(char32_t c) {
    if (auto it = cache_.find(c); it != cache_.end()) return it->second;
    if (miss_.contains(c)) return std::nullopt;
    const std::uint16_t k = KeyScan(c, layout_);
    std::optional<keyPos> p;
    if (k != 0xFFFF) p = posOf(k & 0xFF);
    if (!p) {
      miss_.emplace(c, true);
      return std::nullopt;
    }
    cache_.emplace(c, *p);
    return p;
  }

 private:
  LayoutHandle layout_ = 0;
  std::unordered_map<char32_t, keyPos> cache_;
  std::unordered_map<char32_t, bool> miss_;
};

// A fresh geometry: layout 0, empty caches.
inline std::shared_ptr<Keyboard> NewKeyboard() { return std::make_shared<Keyboard>(); }

// ============================================================== focus and windows

// The foreground window, its GUI thread and its process; all zero without one.
struct FocusInfo {
  WindowHandle Hwnd = 0;
  std::uint32_t Thread = 0;
  std::uint32_t PID = 0;

  // Lower-case file name of the process image (e.g. notepad.exe), or "".
  std::string ProcessName() const;
  bool operator==(const FocusInfo&) const = default;
};

struct Rect {
  std::int32_t Left = 0;
  std::int32_t Top = 0;
  std::int32_t Right = 0;
  std::int32_t Bottom = 0;
  bool operator==(const Rect&) const = default;
};

// The GUI state of a thread (the system's GUITHREADINFO, 72 bytes on x64).
struct GuiThreadInfo {
  std::uint32_t CbSize = 72;
  std::uint32_t Flags = 0;
  WindowHandle HwndActive = 0;
  WindowHandle HwndFocus = 0;
  WindowHandle HwndCapture = 0;
  WindowHandle HwndMenuOwner = 0;
  WindowHandle HwndMoveSize = 0;
  WindowHandle HwndCaret = 0;
  Rect RcCaret;  // in the caret window's client coordinates
};

// A point on the screen and whether it is known.
struct CaretPos {
  std::int32_t X = 0;
  std::int32_t Y = 0;
  bool OK = false;
};

// The rectangle that covers all monitors.
struct ScreenRect {
  std::int32_t Left = 0;
  std::int32_t Top = 0;
  std::int32_t Width = 0;
  std::int32_t Height = 0;
};

inline constexpr std::uint32_t kEmGetPasswordChar = 0x00D2;
inline constexpr std::uint32_t kEsPassword = 0x0020;
inline constexpr int kGwlStyle = -16;
inline constexpr std::uint32_t kProcessQueryLimitedInformation = 0x1000;
inline constexpr int kCursorCaretDrop = 24;  // a caret from the mouse cursor sits this far below it
inline constexpr int kDefaultDpi = 96;

// Lower-case substrings that mark a window class as a password or credential control.
inline constexpr std::array<std::string_view, 5> kPasswordClasses = {
    "credentialedit", "credential ui", "passwordbox", "directui_", "edgeui_"};

// Comparisons of window class and program names, ASCII letters in any case.
constexpr char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
constexpr bool equalFold(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (asciiLower(a[i]) != asciiLower(b[i])) return false;
  }
  return true;
}
constexpr bool startsFold(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && equalFold(s.substr(0, prefix.size()), prefix);
}
constexpr bool containsFold(std::string_view s, std::string_view part) {
  for (std::size_t i = 0; i + part.size() <= s.size(); ++i) {
    if (equalFold(s.substr(i, part.size()), part)) return true;
  }
  return false;
}

// The class test of IsPassword, in any letter case.
constexpr bool passwordClass(std::string_view cls) {
  for (std::string_view p : kPasswordClasses) {
    if (containsFold(cls, p)) return true;
  }
  return false;
}

// The class test of HasSecureStyle, on a lower-cased class name.
constexpr bool secureClass(std::string_view lowerClass) {
  return lowerClass.starts_with("#32770") || lowerClass.find("credential") != std::string_view::npos;
}

// What UI Automation says of the element that has the keyboard focus.
enum class UiaPassword : std::uint8_t { Unknown, No, Yes };

// Everything the password decision looks at, for the focused control.
struct FocusFacts {
  std::string_view process;     // image name of the control's program
  std::string_view control;     // class of the focused control
  std::uint32_t style = 0;      // the control's window style bits
  std::string_view top;         // class of its top-level window
  UiaPassword uia = UiaPassword::Unknown;
};

// Programs whose every window is a credential prompt: the Windows credential
// dialog (XAML without a password window class) and the elevation prompt.
inline constexpr std::array<std::string_view, 2> kSecurePrograms = {"credentialuibroker.exe", "consent.exe"};

// Window classes of edit controls, the only ones whose ES_PASSWORD bit means
// a password (the same bit is an unrelated style of other classes).
constexpr bool editClass(std::string_view cls) {
  return equalFold(cls, "edit") || startsFold(cls, "richedit") || startsFold(cls, "riched") ||
         startsFold(cls, "windowsforms10.edit.") || startsFold(cls, "windowsforms10.richedit") ||
         equalFold(cls, "tedit") || equalFold(cls, "tmaskedit");
}

// Whether the focused control must not be watched: a password field (by UI
// Automation, by the edit style or by class) or part of a credential prompt.
constexpr bool PasswordFocus(const FocusFacts& f) {
  for (std::string_view p : kSecurePrograms) {
    if (equalFold(f.process, p)) return true;
  }
  if (f.uia == UiaPassword::Yes) return true;
  if (editClass(f.control) && (f.style & kEsPassword) != 0) return true;
  if (passwordClass(f.control)) return true;
  return containsFold(f.top, "credential");
}

// Grows each time the system reports that the keyboard focus moved to another
// element, also inside one window (a browser page's fields share one window).
// Stays 0 where nothing reports focus changes.
inline std::atomic<std::uint64_t> focusSerial{0};
inline std::uint64_t FocusSerial() { return focusSerial.load(std::memory_order_acquire); }

FocusInfo Foreground();
// The GUI state of that thread, or nothing when the system refuses.
std::optional<GuiThreadInfo> ThreadInfo(std::uint32_t thread);
// The control with the keyboard focus in that thread, else the caret's window, else 0.
WindowHandle FocusWindow(std::uint32_t thread);
// The bottom-left corner of that thread's caret on the screen, else a point
// 24 pixels below the mouse cursor, else not OK.
CaretPos Caret(std::uint32_t thread);
// The lower-case class name, or "".
std::string ClassName(WindowHandle hwnd);
// The control takes a password or belongs to a credential prompt
// (PasswordFocus of its facts; on Windows with UI Automation's answer, asked
// off the calling thread and for a bounded time).
bool IsPassword(WindowHandle hwnd);
// The window is a dialog box or a credential window.
bool HasSecureStyle(WindowHandle hwnd);
ScreenRect VirtualScreen();
// The DPI of that window; 96 when the system gives none.
int Dpi(WindowHandle hwnd);

// ============================================================== process services

inline constexpr std::uint32_t kErrorAlreadyExists = 183;
inline constexpr std::uint32_t kErrorClassAlreadyExists = 1410;
inline constexpr int kTokenElevation = 20;
inline constexpr std::uint32_t kTokenQuery = 0x0008;

// The program's own module.
ModuleHandle Module();
// The process runs elevated (true where the platform has no such notion).
bool IsElevated();
// Asks the system to start the program with administrator rights.
Status RunElevated(const std::string& path, const std::vector<std::string>& args);
// This program's executable file.
Result<std::string> ExecutablePath();

// The release function of the single-instance guard.
using Release = std::function<void()>;
// Takes the named guard, private to the user's logon and released by the
// system when the process ends; AlreadyRunning when another process holds it.
Result<Release> SingleInstance(const std::string& name);

// The parameters of the elevated relaunch: the arguments joined with single
// spaces (no quoting), or none when the list or its first element is empty.
inline std::optional<std::string> elevationParams(const std::vector<std::string>& args) {
  if (args.empty() || args.front().empty()) return std::nullopt;
  std::string s;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (i > 0) s += ' ';
    s += args[i];
  }
  return s;
}

// ============================================================== suggestion card

inline constexpr std::string_view kPopupClass = "HalvexAutoCorrectPopup";
inline constexpr std::string_view kPopupTitle = "Halvex autocorrect";
inline constexpr std::uint32_t kPopupClassStyle = 0x0003;     // CS_VREDRAW | CS_HREDRAW
inline constexpr std::uint32_t kPopupExStyle = 0x08080088;    // no-activate, layered, tool window, top-most
inline constexpr std::uint32_t kPopupStyle = 0x80000000;      // WS_POPUP, not visible
inline constexpr std::uint8_t kPopupAlpha = 235;
inline constexpr std::uint32_t kLwaAlpha = 2;
inline constexpr std::uintptr_t kIdcArrow = 0x7F00;
inline constexpr std::uint32_t kSwpShowNoActivate = 0x0050;   // SWP_NOACTIVATE | SWP_SHOWWINDOW
inline constexpr int kSwHide = 0;
inline constexpr std::string_view kPopupFont = "Segoe UI";
inline constexpr int kPopupFontWeight = 400;
inline constexpr int kPopupFontQuality = 5;                   // CLEARTYPE_QUALITY
inline constexpr int kPopupCharset = 1;                       // DEFAULT_CHARSET
inline constexpr int kPopupMaxWidth = 420;
inline constexpr int kPopupPadding = 40;                      // added to the widest text
inline constexpr int kPopupRowGap = 5;
inline constexpr int kPopupNumberX = 10;
inline constexpr int kPopupTextX = 30;
inline constexpr int kPopupClipW = 420;
inline constexpr int kPopupClipH = 200;
inline constexpr std::uint32_t kPopupBackground = 0x201C1A;   // COLORREF 0x00BBGGRR
inline constexpr std::uint32_t kPopupBand = 0x3A3028;
inline constexpr std::uint32_t kPopupNumberColour = 0x8A8F98;
inline constexpr std::uint32_t kPopupSelectedColour = 0x3DA3E8;
inline constexpr std::uint32_t kPopupTextColour = 0xEAF1FA;
inline constexpr std::uint32_t kScriptDrawFlags = 0x4311;
inline constexpr std::uint32_t kScriptMeasureFlags = 0x14311;

// The card font's size in pixels for a DPI (18 at 96).
constexpr int popupFontSize(int dpi) { return 14 * dpi / 72; }
// The card's height for n rows.
constexpr int popupHeight(int n, int dpi) {
  const int l = popupFontSize(dpi);
  return 2 * l * n + kPopupRowGap * (n - 1) + 14;
}
// Top of row i's text.
constexpr int popupRowTop(int i, int lineH) { return 7 + i * (lineH + kPopupRowGap); }
// A text's width when nothing can measure it: half the size per UTF-16 unit.
constexpr int estimateTextWidth(int size, int units) { return size * units / 2; }
// The selection moved by step with wrap-around over n rows.
constexpr int moveSelection(int sel, int step, int n) { return ((step + sel) % n + n) % n; }

// Where a card of w by h goes for the point (x, y): inside the screen's right
// edge by 4, lifted well above the bottom edge, and at least 4 inside the top left.
constexpr CaretPos placePopup(int x, int y, int w, int h, const ScreenRect& s) {
  const int right = s.Left + s.Width;
  const int bottom = s.Top + s.Height;
  if (right - 4 < x + w) x = right - w - 4;
  if (x < s.Left + 4) x = s.Left + 4;
  if (bottom - 4 < y + h) y = bottom - h - 64;
  if (y < s.Top + 4) y = s.Top + 4;
  return CaretPos{x, y, true};
}

// One monitor: its whole rectangle, its work area (without the taskbar and
// docked bars) and its DPI.
struct Monitor {
  Rect area;
  Rect work;
  int dpi = kDefaultDpi;
};

// Where a card goes and the DPI it is drawn at.
struct CardPlace {
  Rect rect;
  int dpi = kDefaultDpi;
};

// The monitor that holds the point, else the nearest one; -1 without monitors.
constexpr int monitorAt(std::int32_t x, std::int32_t y, std::span<const Monitor> monitors) {
  int best = -1;
  std::int64_t bestDist = 0;
  for (std::size_t i = 0; i < monitors.size(); ++i) {
    const Rect& r = monitors[i].area;
    const std::int64_t dx = x < r.Left ? r.Left - x : (x >= r.Right ? x - r.Right + 1 : 0);
    const std::int64_t dy = y < r.Top ? r.Top - y : (y >= r.Bottom ? y - r.Bottom + 1 : 0);
    const std::int64_t dist = dx * dx + dy * dy;
    if (best < 0 || dist < bestDist) {
      best = static_cast<int>(i);
      bestDist = dist;
    }
  }
  return best;
}

// The card for a caret point: measured at the DPI of the monitor that holds
// the caret (measure gives width and height for a DPI) and kept inside that
// monitor's work area: 4 pixels inside its left, top and right edges, and
// lifted above the caret line when it would cross the bottom edge (the
// taskbar). Without monitors the card goes at the point at 96 DPI.
template <typename Measure>
constexpr CardPlace placeCard(std::int32_t x, std::int32_t y, std::span<const Monitor> monitors, Measure measure) {
  const int i = monitorAt(x, y, monitors);
  const int dpi = i < 0 ? kDefaultDpi : monitors[static_cast<std::size_t>(i)].dpi;
  const auto [w, h] = measure(dpi);
  if (i < 0) return CardPlace{Rect{x, y, x + w, y + h}, dpi};
  const Rect& wa = monitors[static_cast<std::size_t>(i)].work;
  const int lift = 64 * dpi / kDefaultDpi;
  if (wa.Right - 4 < x + w) x = wa.Right - w - 4;
  if (x < wa.Left + 4) x = wa.Left + 4;
  if (wa.Bottom - 4 < y + h) y = wa.Bottom - h - lift;
  if (y < wa.Top + 4) y = wa.Top + 4;
  return CardPlace{Rect{x, y, x + w, y + h}, dpi};
}

// The suggestion card: a borderless, top-most, non-activating window on a
// thread of its own. Show, Hide, Move and Selected may be called from any
// thread except the card's; they change the fields below only under mu.
struct Popup {
  WindowHandle hwnd = 0;          // 0 when the window could not be made
  std::mutex mu;                  // guards the five fields below
  std::vector<std::string> items; // candidate texts in display order
  bool rtl = false;               // the candidates are right-to-left text
  bool visible = false;
  int sel = 0;                    // selected row
  std::int32_t lineH = 0;         // row height of the current items
  std::shared_ptr<void> impl;     // the implementation's own state (card thread, quit signal)

  // Sizes the card for the texts, places it at (x, y) inside the virtual
  // screen, selects row 0, shows it without activating it and paints it.
  // Nothing with no texts or no window.
  void Show(const std::vector<std::string>& texts, bool rtl, std::int32_t x, std::int32_t y);
  // Hides the card; items and selection stay.
  void Hide();
  // Moves the selection with wrap-around and repaints; nothing while hidden.
  void Move(int step);
  int Selected() {
    std::lock_guard lk(mu);
    return sel;
  }
  bool Visible() {
    std::lock_guard lk(mu);
    return visible;
  }
  // The window exists (the card may be used).
  bool Exists() const { return hwnd != 0; }
  // Closes the window and waits for the card thread; never on the card thread.
  void Close();
};

// The result of starting the card: the card is returned even on failure, and
// then has no window and must not be used.
struct PopupStart {
  std::shared_ptr<Popup> popup;
  Status err;
};

// Starts the card thread, which registers the class and creates the hidden
// window; returns once that has succeeded or failed.
PopupStart StartPopup();

}  // namespace halvex::win
