// The key step: what one key does to the controller, decided without threads
// or calls into the system.
//
// The keyboard hook thread first asks the system what the step needs (the
// focused window, its layout, the card on offer, the engine) and gathers it
// into a KeySnapshot; StepKey then changes the hook thread's KeyState and
// returns the actions, which App carries out in order. The characters a key
// types are asked for only when the step needs them (asking a layout changes
// its dead-key state), so the step comes in two halves: StepKey says whether
// the key types text, and StepText takes the characters. The way PlanWord
// serves both the tray and `sentence`, the step serves the hook and the
// tables of tests/app/step_test.cpp.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/card.hpp"
#include "app/clock.hpp"
#include "capture/buffer.hpp"
#include "config/config.hpp"
#include "correct/correct.hpp"
#include "win/input.hpp"
#include "win/keys.hpp"
#include "win/layout.hpp"
#include "win/watch.hpp"

namespace halvex::app {

// What the key handler knows about the focused window.
struct FocusCache {
  std::uintptr_t hwnd = 0;
  std::uintptr_t control = 0;  // the focused control of that window
  std::uint64_t serial = 0;    // win::FocusSerial() when the cache was filled
  std::uint32_t thread = 0;
  std::uintptr_t layout = 0;
  bool altGr = false;  // the layout types characters in the AltGr shift state
  bool blocked = false;
  Time at;  // when the cache was filled
  std::string name;
};

// What refreshing the focus cache found for one key.
struct FocusCheck {
  bool blocked = false;       // the focused window may not be watched (or there is none)
  std::uintptr_t layout = 0;  // the keyboard layout of its thread
  bool altGr = false;         // that layout has AltGr characters
  bool moved = false;         // the focus moved to another window or control since the last key
  bool refilled = false;      // the cache was filled again
  bool turned = false;        // with refilled: blocked differs from the last fill
  std::uintptr_t hwnd = 0;    // with turned: the window
};

// The last automatic fix while Backspace may still undo it, when active: the
// fix and its delimiter are on screen, and nothing was typed, clicked or
// focused since.
struct UndoChance {
  bool active = false;
  std::int64_t erase = 0;  // characters the fix typed, its delimiter included
  std::string restore;     // what the fix erased, as it was typed
  std::string fixed;       // what the fix typed in its place, without the delimiter
  capture::Closed closed;  // the word the fix closed
  int seen = 0;            // characters the buffer had watched before the delimiter
  std::uint32_t seq = 0;   // the fix's job
};

// What the keyboard hook thread keeps from one key to the next.
struct KeyState {
  win::Modifiers mods;
  capture::Buffer buf;
  FocusCache focus;
  UndoChance undo;
  bool winKey = false;       // a Windows key is down
  bool layoutDirty = false;  // the layout may have been switched: the focus cache is filled again
  Time keysAt;               // when a modifier or Windows key event was last seen
  // A made-up AltGr key went down (Wine's 0xE3/0xE4): the character of the
  // next key that types is not the one its layout gives, and stays unknown.
  bool altGrUnknown = false;
  // How often each fix was undone in this run, by what it restored and what
  // it had typed; a fix undone twice teaches its word.
  std::map<std::pair<std::string, std::string>, int> undoneFixes;
};

// What the system was asked for one key.
struct KeySnapshot {
  const config::Config* cfg = nullptr;
  correct::Engine* engine = nullptr;  // null while none is live
  bool watch = false;                       // watch mode: observe and log only
  bool logging = false;                     // the diagnostics log is on
  Time now;
  FocusCheck focus;
  const Suggestion* card = nullptr;  // the card on offer; null for none
  std::uint64_t cardShown = 0;       // the id of the card on screen
  int cardSelected = 0;              // the candidate selected on it
  bool hasCard = false;              // there is a card window to offer on
  bool gateRoom = true;              // the gate takes another job
  bool undoLost = false;             // the job of the fix Backspace would undo was not typed
  bool altGrLayout = false;          // the focused layout has AltGr characters: right Alt is no Alt chord
  // The key reached the hook late (the system under load may already have
  // let it pass): no fix is queued for it, so no gate opens and keys keep their order.
  bool late = false;
  std::chrono::milliseconds cardMinShown{0};  // the card takes keys only after this long on screen
};

// One thing App does for a key, in order.
struct Action {
  enum class Kind : std::uint8_t {
    Log,          // text: a line of the diagnostics log
    DismissCard,  // the offer ends and the card hides
    MoveCard,     // n: the card's selection moves
    OfferCard,    // card: offer it beside the caret (when the caret is known); counts an offer
    Submit,       // job: queue it; withKey: it stands in for the key; noteUndo: the undo chance keeps its seq
    Learn,        // text: learn the word on the worker; from: where it was learned
    Flag,         // text: the last word the engine flagged
  };
  Kind kind = Kind::Log;
  std::string text;
  std::string_view from;
  int n = 0;
  win::Replacement job;
  bool withKey = false;
  bool noteUndo = false;
  // With Submit: the word the job fixes and what it types for it, for the
  // recent corrections; typed is empty for a job that fixes no word.
  struct { std::string typed, fixed; } fix;
  Suggestion card;
  bool rtl = false;
};

// What a step adds to the statistics counters.
struct Tally {
  int words = 0;
  int fixes = 0;
  int accepted = 0;
  int held = 0;
  int skipped = 0;
  bool Empty() const { return (words | fixes | accepted | held | skipped) == 0; }
};

struct KeyStep {
  bool swallow = false;       // the key never reaches the program
  bool typesText = false;     // StepKey only: the key may type text; StepText decides it
  bool cardOffered = false;   // StepKey only: the card is still on offer after it
  std::vector<Action> acts;
  Tally tally;
};

// How long a modifier or Windows key may be tracked as held without any
// key event (a held key repeats) before the system is asked again.
inline constexpr std::chrono::milliseconds kHeldUnseen{2000};

// The keys tracked as held may be wrong: a key tracked as held has not been
// seen for kHeldUnseen (its key-up may have gone past the hook).
bool HeldKeysStale(const KeyState& k, Time now);

// Takes the modifiers, the Windows keys and Caps Lock from the keyboard as
// the system has it, when it could tell (Known); read before the key being
// handled is tracked. A log line names what the hook events had wrong.
KeyStep SyncKeyboard(KeyState& k, const win::KeyboardNow& now, Time at);

// Modifiers, the Windows key and the keys that end the word in progress,
// for every key the hook sees; the undo chance ends with any key that types.
void TrackKey(KeyState& k, const win::KeyEvent& e);

// How much of the buffer a drop forgets (capture::Buffer's calls of the same names).
enum class Forget : std::uint8_t {
  Reset,     // the text around the caret, for keys that do not move the caret
  Moved,     // and the start of the next word is unseen: the caret moved within the text
  Clear,     // everything, marks too: another text (the focus moved)
  Selected,  // everything, and the next word starts clean: a selection from a word start
};

// The word in progress is no longer what the screen holds: it is dropped
// (and named in the log in watch mode) and the undo chance ends.
void DropModel(KeyState& k, std::string_view reason, bool watch, bool logging, KeyStep& out,
               Forget how = Forget::Reset);

// The first half of the step, for a key of a watched program with the
// corrector on (after TrackKey).
KeyStep StepKey(KeyState& k, const win::KeyEvent& e, const KeySnapshot& s);
// The second half: the key types runes (for Backspace, none).
KeyStep StepText(KeyState& k, const win::KeyEvent& e, const KeySnapshot& s, const win::Runes& runes);

// Replacement for a closed word: erase count, text and the delimiter of c.
win::Replacement Replacement(const capture::Closed& c, std::string text, std::int64_t erase, win::Modifiers mods);

// Whether a word is written right to left: its first Latin or Persian letter decides.
bool IsRtl(std::string_view s);

}  // namespace halvex::app
