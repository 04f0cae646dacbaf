// What the hooks cannot hear: the keyboard as the system has it now, the
// windows whose keys never reach a low-level hook, and the moments when
// key-ups may have been missed (a desktop switch, the session locked or
// unlocked, the foreground moving to or from such a window).
//
// The hooks see a key-up only when it happens on this desktop, for a window
// of this program's integrity level or lower, while the hook is installed.
// Ctrl+Alt+Del, Win+L and a consent prompt switch to the secure desktop, where
// the user lets go of the keys; an elevated window takes its keys past the
// hook. A key tracked from hook events alone then stays "held" for good.
// Whoever tracks keys reads them again with ReadKeyboard when told so here.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "base/error.hpp"
#include "win/keys.hpp"

namespace halvex::win {

// The keyboard as the system has it at the moment of the call.
struct KeyboardNow {
  Modifiers Mods;        // both sides of Shift, Ctrl and Alt (Held and the pair flags), the Caps Lock toggle
  bool LWin = false;     // the left Windows key is down
  bool RWin = false;     // the right Windows key is down
  bool Known = false;    // false where the system cannot tell (no desktop of ours has the input)
  bool operator==(const KeyboardNow&) const = default;
};

// Reads the keys from the system, not from any thread's message queue: a
// key held or let go anywhere on this desktop counts, also one the hooks
// never heard. Inside a hook call the key being handled is not yet part of
// the answer. While another desktop has the input (the secure desktop) the
// answer is not Known and every key reads up.
KeyboardNow ReadKeyboard();

// The process runs at a higher integrity level than this one (an elevated
// program seen from a program that is not): the hooks never hear the keys
// typed into its windows, nor the key-ups of keys let go while it has the
// foreground. False for 0, for this process and where the system cannot tell.
bool InputUnseen(std::uint32_t pid);

// Why key-ups may have been missed.
enum class InputNotice : std::uint8_t {
  DesktopSwitch,     // the input desktop changed: the secure desktop came up or went away
  SessionLock,       // the session was locked (Win+L, the lock screen)
  SessionUnlock,     // and unlocked again
  ForegroundUnseen,  // the foreground moved to a window whose keys the hooks never hear
  ForegroundSeen,    // and away from it to one they hear
};

// Told on the watch's own thread, one notice at a time; a handler must not
// wait for the hook threads (they may be waiting for it) and must not close
// its own watch.
using InputNoticeHandler = std::function<void(InputNotice)>;

// The thread that listens for the notices: a hidden window registered for
// session notifications, and event hooks for the desktop switch and the
// foreground.
class InputWatch {
 public:
  struct Impl;  // each implementation's own state
  explicit InputWatch(std::unique_ptr<Impl> impl);
  // Stops the watch and waits for its thread; never on that thread.
  ~InputWatch();
  InputWatch(const InputWatch&) = delete;
  InputWatch& operator=(const InputWatch&) = delete;

 private:
  std::unique_ptr<Impl> impl_;
};

// Starts the watch and returns once it listens; an error when nothing can be
// listened for on this platform (the caller then re-reads the keys on its
// own timer). Some notices may be missing without an error: a system without
// session notifications still reports desktop switches.
Result<std::unique_ptr<InputWatch>> StartInputWatch(InputNoticeHandler handler);

}  // namespace halvex::win
