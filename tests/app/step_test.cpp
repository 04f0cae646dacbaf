// The key step on its own: tables of keys, key states and snapshots, and the
// actions each leads to, without threads, hooks or a desktop.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/keyboard.hpp"
#include "app/step.hpp"
#include "config/config.hpp"
#include "fixture.hpp"

namespace halvex::app::testing {
namespace {

using Kind = Action::Kind;

// Only the key code, the down flag and the message are set; every other field of the event keeps
// its default. A test that needs a key release has to change Down and Msg itself.
win::KeyEvent down(std::uint32_t vk) {
  win::KeyEvent e;
  e.VK = vk;
  e.Down = true;
  e.Msg = win::kWmKeyDown;
  return e;
}

// Times are plain offsets from the clock's epoch, so a table can state exact distances between
// events and no result depends on when the test runs.
Time at(int ms) { return Time(std::chrono::milliseconds(ms)); }

// The kinds of a step's actions, in order.
std::vector<Kind> kinds(const KeyStep& st) {
  std::vector<Kind> out;
  for (const Action& a : st.acts) out.push_back(a.kind);
  return out;
}

// Gives the first action of kind k, or null if the step has none. The pointer points into st.acts,
// so it may be followed only while st lives; for a temporary step, compare it with null and
// nothing more.
const Action* find(const KeyStep& st, Kind k) {
  for (const Action& a : st.acts) {
    if (a.kind == k) return &a;
  }
  return nullptr;
}

TEST(CardKeys, WhatEachKeyDoesToTheCard) {
  Suggestion s;
  s.active = true;
  s.id = 7;
  s.at = at(1000);
  const win::Modifiers none;
  win::Modifiers ctrl;
  ctrl.Ctrl = true;
  // shown is the id of the card on screen. A row with 6 against the suggestion's id 7 stands for a
  // suggestion that is not painted yet, where Tab must not accept something the user has not seen.
  // The digit row gives a zero-based index: '3' picks index 2.
  const struct {
    const char* name;
    std::uint32_t vk;
    std::uint64_t shown;
    win::Modifiers mods;
    bool winKey;
    Time now;
    CardMove move;
    int index;
  } cases[] = {
      {"Esc rejects", win::kVkEscape, 7, none, false, at(1100), CardMove::Reject, 0},
      {"Down moves on", win::kVkDown, 7, none, false, at(1100), CardMove::Next, 0},
      {"Up moves back", win::kVkUp, 7, none, false, at(1100), CardMove::Previous, 0},
      {"Tab takes the selected", win::kVkTab, 7, none, false, at(1100), CardMove::AcceptSelected, 0},
      {"Enter takes the selected", win::kVkReturn, 7, none, false, at(1100), CardMove::AcceptSelected, 0},
      {"a digit takes its number", '3', 7, none, false, at(1100), CardMove::AcceptIndex, 2},
      {"Shift leaves the card", win::kVkLShift, 7, none, false, at(1100), CardMove::Pass, 0},
      {"a letter dismisses", 'A', 7, none, false, at(1100), CardMove::Dismiss, 0},
      {"a card not yet shown is dismissed", win::kVkTab, 6, none, false, at(1100), CardMove::Dismiss, 0},
      {"a modifier before it shows passes", win::kVkShift, 6, none, false, at(1100), CardMove::Pass, 0},
      {"Ctrl+Enter is a chord", win::kVkReturn, 7, ctrl, false, at(1100), CardMove::Dismiss, 0},
      {"Win+Tab is a chord", win::kVkTab, 7, none, true, at(1100), CardMove::Dismiss, 0},
      {"after the timeout even Shift dismisses", win::kVkShift, 7, none, false, at(1000) + kCardTimeout + std::chrono::milliseconds(1),
       CardMove::Dismiss, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const CardKey k = DecideCardKey(s, c.shown, down(c.vk), c.mods, c.winKey, c.now);
    EXPECT_EQ(k.move, c.move);
    // Only AcceptIndex carries an index; the 0 in the other rows is filler and is not checked.
    if (c.move == CardMove::AcceptIndex) {
      EXPECT_EQ(k.index, c.index);
    }
  }
}

TEST(CardKeys, KeysBeforeThePersonCouldReadTheCardAreText) {
  Suggestion s;
  s.active = true;
  s.id = 7;
  s.at = at(1000);
  // Shown 20 ms after the suggestion was made, so the table can tell which of the two times the
  // wait counts from. With 300 ms from shownAt, Esc at 1319 is still text and a key at 1320 is the
  // first to act on the card; counted from s.at, the card would already take keys at 1300.
  s.shownAt = at(1020);
  const std::chrono::milliseconds wait{300};
  const struct {
    const char* name;
    std::uint32_t vk;
    Time now;
    CardMove move;
  } cases[] = {
      {"a digit typed on", '2', at(1060), CardMove::Dismiss},
      {"Enter sending a message", win::kVkReturn, at(1100), CardMove::Dismiss},
      {"Tab", win::kVkTab, at(1100), CardMove::Dismiss},
      {"Up in a chat box", win::kVkUp, at(1100), CardMove::Dismiss},
      {"Esc", win::kVkEscape, at(1319), CardMove::Dismiss},
      {"Shift still passes", win::kVkLShift, at(1100), CardMove::Pass},
      {"a digit once it was seen", '2', at(1320), CardMove::AcceptIndex},
      {"Esc once it was seen", win::kVkEscape, at(1400), CardMove::Reject},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The shown id equals s.id and no modifier is held, so the time and the key alone decide the
    // move.
    EXPECT_EQ(DecideCardKey(s, 7, down(c.vk), {}, false, c.now, wait).move, c.move);
  }
}

// A key state, a snapshot over default settings and an engine on the shared
// dictionary, and a way to type into them as the hook thread would.
class Step : public ::testing::Test {
 public:
  void SetUp() override {
    cfg = config::Defaults();
    kb = std::make_shared<LayoutKeyboard>();
    // The engine is given the addresses of two lists inside cfg, so cfg must be filled first and
    // must outlive the engine.
    engine = correct::New(sharedDict(), kb, &cfg.Replacements, &cfg.NeverCorrect, cfg.EngineTuning());
    snap.cfg = &cfg;
    snap.engine = engine.get();
    snap.logging = true;
    // The clock stands still unless a test moves it, so a card made at snap.now does not age
    // between key presses.
    snap.now = at(5000);
    snap.hasCard = true;
  }

  // One key down: both halves of the step, the runes given (none for a key
  // that types none); the actions of both.
  KeyStep press(std::uint32_t vk, std::u32string runes = {}) {
    const win::KeyEvent e = down(vk);
    // The key is tracked before the step is asked, so the step sees a key state that already
    // counts this key as held.
    TrackKey(k, e);
    // Any key but Backspace or a modifier ends the chance to undo the last fix. Modifiers are let
    // through so that Ctrl+Backspace meets an undo that is still active, and the step itself has
    // to turn it down. This must come before StepText, which may set a new undo for this very key.
    if (e.VK != win::kVkBack && !ModifierKey(e.VK)) k.undo.active = false;
    KeyStep first = StepKey(k, e, snap);
    // A key that types no text ends here, so its runes are ignored and the second half does not
    // run.
    if (!first.typesText) return first;
    // The text half works on a copy, so taking the card away for this key leaves the test's own
    // snapshot as it was.
    KeySnapshot s = snap;
    if (!first.cardOffered) s.card = nullptr;
    win::Runes r;
    for (char32_t ch : runes) r.R[static_cast<std::size_t>(r.N++)] = ch;
    KeyStep second = StepText(k, e, s, r);
    // The key half's actions stay in front of the text half's, which is the order that kinds()
    // compares. Tallies are added up, but the text half's swallow replaces the first one.
    first.acts.insert(first.acts.end(), second.acts.begin(), second.acts.end());
    first.swallow = second.swallow;
    first.tally.words += second.tally.words;
    first.tally.fixes += second.tally.fixes;
    first.tally.held += second.tally.held;
    first.tally.skipped += second.tally.skipped;
    return first;
  }
  KeyStep typeChar(char ch) {
    // Letter keys have the code of the capital, so 'a' becomes 'A'. Other characters pass their
    // own code as the key, as '@' does in "me@ho"; the rune carries what is really typed. ch must
    // be ASCII; anything else goes through press with its runes.
    const auto vk = static_cast<std::uint32_t>(ch >= 'a' && ch <= 'z' ? ch - 'a' + 'A' : ch);
    return press(ch == ' ' ? win::kVkSpace : vk, std::u32string(1, static_cast<char32_t>(ch)));
  }
  // Types s; the step of its last character.
  KeyStep type(std::string_view s) {
    // The actions of the earlier characters are lost. An empty s gives a default step.
    KeyStep last;
    for (char ch : s) last = typeChar(ch);
    return last;
  }

  // Declared before engine and so destroyed after it, because the engine holds pointers into cfg.
  // snap points at both, which is why a test can change a setting in cfg after SetUp and have the
  // next key see it.
  config::Config cfg;
  std::shared_ptr<LayoutKeyboard> kb;
  EnginePtr engine;
  KeySnapshot snap;
  KeyState k;
};

// Nothing is judged while a word is open: a letter goes to the application untouched and the
// decision waits for the delimiter.
TEST_F(Step, LettersOfAWordOnlyFeedTheBuffer) {
  for (char ch : std::string("hello")) {
    const KeyStep st = typeChar(ch);
    EXPECT_FALSE(st.swallow);
    EXPECT_TRUE(st.acts.empty()) << ch;
  }
  EXPECT_EQ(k.buf.Word(), "hello");
}

TEST_F(Step, AClearTypoIsFixedInPlaceOfItsDelimiter) {
  type("teh");
  const KeyStep st = typeChar(' ');
  // The space is held back because the job types it after the corrected word. If it went through
  // as well, it would land among the erased letters or appear twice.
  EXPECT_TRUE(st.swallow);
  const Action* sub = find(st, Kind::Submit);
  ASSERT_NE(sub, nullptr);
  EXPECT_TRUE(sub->withKey) << "the space is typed by the job";
  EXPECT_TRUE(sub->noteUndo);
  // Just the three letters of "teh": the swallowed space never reached the screen.
  EXPECT_EQ(sub->job.Erase, 3);
  EXPECT_EQ(sub->job.Text, "the");
  EXPECT_EQ(sub->job.DelimChar, U' ');
  EXPECT_NE(find(st, Kind::Flag), nullptr);
  EXPECT_EQ(st.tally.words, 1);
  EXPECT_EQ(st.tally.fixes, 1);
  EXPECT_TRUE(k.undo.active);
  EXPECT_EQ(k.undo.restore, "teh");

  // Backspace now undoes it.
  const KeyStep back = press(win::kVkBack);
  EXPECT_TRUE(back.swallow);
  const Action* undo = find(back, Kind::Submit);
  ASSERT_NE(undo, nullptr);
  // Now "the" and its space are on screen, 3 + 1 characters. The undo puts back "teh" without the
  // space.
  EXPECT_EQ(undo->job.Erase, 4);
  EXPECT_EQ(undo->job.Text, "teh");
  EXPECT_FALSE(k.undo.active);
}

TEST_F(Step, WhatKeepsAFixFromBeingQueued) {
  // Each row blocks the fix in one way only: watch mode has room in the gate, and the full gate
  // has watch mode off.
  const struct {
    const char* name;
    bool watch;
    bool gateRoom;
    const char* log;  // a line the step logs, "" for none in particular
  } cases[] = {
      {"watch mode only logs", true, true, ""},
      {"a full gate drops it", false, false, "dropped teh: injection queue busy"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    k = KeyState{};
    snap.watch = c.watch;
    snap.gateRoom = c.gateRoom;
    type("teh");
    const KeyStep st = typeChar(' ');
    // No job will type the space, so the key has to reach the application itself.
    EXPECT_FALSE(st.swallow);
    EXPECT_EQ(find(st, Kind::Submit), nullptr);
    // With nothing changed on screen, an active undo would make the next Backspace replace text
    // that was never corrected.
    EXPECT_FALSE(k.undo.active);
    if (*c.log != 0) {
      bool found = false;
      for (const Action& a : st.acts) found = found || (a.kind == Kind::Log && a.text == c.log);
      EXPECT_TRUE(found);
    }
  }
}

TEST_F(Step, ALateKeyQueuesNoFix) {
  snap.late = true;
  type("teh");
  const KeyStep st = typeChar(' ');
  EXPECT_FALSE(st.swallow) << "the space goes its way, in order";
  EXPECT_EQ(find(st, Kind::Submit), nullptr);
  // A fix given up for lateness is counted as skipped.
  EXPECT_EQ(st.tally.skipped, 1);
  bool found = false;
  for (const Action& a : st.acts) found = found || (a.kind == Kind::Log && a.text == "skipped fix: input late");
  EXPECT_TRUE(found);
  // Keys on time again: the next typo is fixed.
  snap.late = false;
  type("adn");
  EXPECT_NE(find(typeChar(' '), Kind::Submit), nullptr);
}

TEST_F(Step, BackspaceThatDoesNotUndo) {
  const struct {
    const char* name;
    bool ctrl;
    bool lost;
  } cases[] = {
      {"Ctrl+Backspace erases a word", true, false},
      {"the fix never reached the screen", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    k = KeyState{};
    type("teh ");
    ASSERT_TRUE(k.undo.active);
    snap.undoLost = c.lost;
    // Going through press keeps the undo active, as Ctrl is a modifier, and leaves Ctrl held for
    // the Backspace that follows.
    if (c.ctrl) press(win::kVkLControl);
    const KeyStep st = press(win::kVkBack);
    EXPECT_FALSE(st.swallow);
    EXPECT_EQ(find(st, Kind::Submit), nullptr);
    // The chance is used up even though nothing was undone, so a further Backspace is an ordinary
    // one.
    EXPECT_FALSE(k.undo.active);
    // Put back here because the next row types its word before it sets its own value.
    snap.undoLost = false;
  }
}

TEST_F(Step, KeysThatDropTheWordInProgress) {
  const struct {
    const char* name;
    // Each row works on the fixture through a Step&, which needs the fixture's members to be
    // public.
    std::function<KeyStep(Step&)> key;
  } cases[] = {
      {"focus moved", [](Step& t) { t.snap.focus.moved = true; return t.press(win::kVkLShift); }},
      {"window excluded", [](Step& t) { t.snap.focus.blocked = true; return t.press('X', U"x"); }},
      {"Alt chord", [](Step& t) { t.press(win::kVkLMenu); return t.press('F'); }},
      {"dead key", [](Step& t) {
         // Both halves are called by hand here, since press has no way to mark the runes as a dead
         // key.
         const win::KeyEvent e = down(0xDE);
         TrackKey(t.k, e);
         EXPECT_TRUE(StepKey(t.k, e, t.snap).typesText);
         win::Runes r;
         r.Dead = true;
         return StepText(t.k, e, t.snap, r);
       }},
      {"Windows key", [](Step& t) { return t.press(win::kVkLWin); }},
      {"Ctrl+Alt shortcut without a character", [](Step& t) {
         // K comes without runes, so the layout gives no character for the chord and it counts as
         // a shortcut. The same two modifiers with a rune join the word in
         // AltGrCharactersJoinTheWord.
         t.press(win::kVkLControl);
         t.press(win::kVkLMenu);
         return t.press('K');
       }},
      {"right Alt chord where the layout has no AltGr", [](Step& t) {
         t.press(win::kVkRMenu);
         return t.press('E');
       }},
      {"Wine's made-up AltGr key", [](Step& t) { return t.press(0xE3); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    k = KeyState{};
    // The first rows set focus flags that would otherwise drop "wor" in the later rows for the
    // wrong reason.
    snap.focus = FocusCheck{};
    type("wor");
    const KeyStep st = c.key(*this);
    EXPECT_FALSE(st.swallow);
    EXPECT_EQ(k.buf.Len(), 0);
    EXPECT_EQ(find(st, Kind::Submit), nullptr);
  }
}

TEST_F(Step, AltGrCharactersJoinTheWord) {
  const struct {
    const char* name;
    std::vector<std::uint32_t> mods;  // held, in order, for the character
    const char32_t* rune;             // what the layout gives
  } cases[] = {
      {"Ctrl+Alt as Windows sends AltGr", {win::kVkLControl, win::kVkRMenu}, U"é"},
      {"right Alt alone", {win::kVkRMenu}, U"é"},
      {"left Ctrl and left Alt", {win::kVkLControl, win::kVkLMenu}, U"é"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    k = KeyState{};
    snap.altGrLayout = true;
    type("caf");
    // The modifiers are not released, so they are still held when E arrives. It is the rune from
    // the layout that makes this text and not a shortcut.
    for (std::uint32_t m : c.mods) press(m);
    const KeyStep st = press('E', c.rune);
    EXPECT_TRUE(st.acts.empty());
    EXPECT_EQ(k.buf.Word(), "café");
    snap.altGrLayout = false;
  }
}

TEST_F(Step, WineAltGrLeavesTheWordUnknown) {
  // Wine sends a made-up key, then the letter without modifiers; on screen
  // is the AltGr character, here the plain letter's rune.
  type("teh");
  press(0xE3);
  press('E', U"e");
  // The letter after the made-up key is left out as well, since what it put on screen cannot be
  // known.
  EXPECT_EQ(k.buf.Len(), 0);
  type("teh");
  KeyStep st = typeChar(' ');
  EXPECT_EQ(find(st, Kind::Submit), nullptr) << "the word after the unknown character may be a tail";
  type("teh");
  st = typeChar(' ');
  EXPECT_NE(find(st, Kind::Submit), nullptr) << "the next word is fixed again";
}

TEST(KeyboardRead, WhatTheSystemSaysWinsOverTheHookEvents) {
  win::Modifiers ctrlAlt;
  ctrlAlt.Track(win::kVkLControl, 0x1D, false, true);
  ctrlAlt.Track(win::kVkLMenu, 0x38, false, true);
  win::Modifiers shift;
  shift.Track(win::kVkRShift, 0x36, false, true);
  win::Modifiers caps;
  caps.CapsLock = true;
  const struct {
    const char* name;
    win::Modifiers tracked;
    bool winKey;
    win::KeyboardNow now;
    win::Modifiers want;
    bool wantWin;
    bool logs;
  } cases[] = {
      {"Ctrl and Alt let go on the secure desktop", ctrlAlt, false, {.Mods = {}, .Known = true}, {}, false, true},
      {"the Windows key let go on the lock screen", {}, true, {.Mods = {}, .Known = true}, {}, false, true},
      {"Caps Lock turned on there", {}, false, {.Mods = caps, .Known = true}, caps, false, true},
      {"right Shift still held", shift, false, {.Mods = shift, .Known = true}, shift, false, false},
      {"a Windows key held", {}, true, {.Mods = {}, .RWin = true, .Known = true}, {}, true, false},
      {"not known: the tracked keys stay", ctrlAlt, true, {}, ctrlAlt, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    KeyState k;
    k.mods = c.tracked;
    k.winKey = c.winKey;
    const KeyStep st = SyncKeyboard(k, c.now, at(9000));
    EXPECT_EQ(k.mods, c.want);
    EXPECT_EQ(k.winKey, c.wantWin);
    // One log line when the reading changed the tracked keys, none when it agreed with them or was
    // not known.
    EXPECT_EQ(st.acts.size(), c.logs ? 1U : 0U);
    // The time moves on even for an unknown reading, so the wait before held keys count as stale
    // starts again from here.
    EXPECT_EQ(k.keysAt, at(9000));
  }
}

TEST(KeyboardRead, AHeldKeyUnseenForTwoSecondsIsReadAgain) {
  KeyState k;
  k.keysAt = at(1000);
  EXPECT_FALSE(HeldKeysStale(k, at(60000))) << "nothing held";
  k.mods.Track(win::kVkLControl, 0x1D, false, true);
  // One millisecond short of the limit is not stale; the limit itself is.
  EXPECT_FALSE(HeldKeysStale(k, at(1000) + kHeldUnseen - std::chrono::milliseconds(1)));
  EXPECT_TRUE(HeldKeysStale(k, at(1000) + kHeldUnseen));
  // With the modifiers cleared, the Windows key alone must be enough to count as held.
  k.mods = {};
  k.winKey = true;
  EXPECT_TRUE(HeldKeysStale(k, at(1000) + kHeldUnseen));
}

// What was left behind before a focus move or a selection from a word start
// says nothing about the next word: it is fixed. A caret move within the
// text leaves the next word's start unseen.
TEST_F(Step, TheWordAfterAMoveIsFixedOnlyWhenItsStartIsKnown) {
  // press only sends keys down. Releases go through TrackKey alone, to let go of modifiers before
  // "teh" is typed; still held, they would turn its letters into chords.
  const auto up = [](std::uint32_t vk) {
    win::KeyEvent e = down(vk);
    e.Down = false;
    e.Msg = win::kWmKeyUp;
    return e;
  };
  const struct {
    const char* name;
    const char* before;  // typed first, left open
    std::function<void(Step&)> move;
    bool fixed;
  } cases[] = {
      {"focus moved from an open word", "wor", [](Step& t) { t.snap.focus.moved = true; t.press(win::kVkLShift); }, true},
      {"focus moved from an e-mail address", "me@ho", [](Step& t) { t.snap.focus.moved = true; t.press(win::kVkLShift); },
       true},
      {"to an excluded window and back", "wor",
       [](Step& t) {
         t.snap.focus.refilled = true;
         t.snap.focus.blocked = true;
         t.press('X', U"x");
         t.snap.focus = FocusCheck{};
         t.snap.focus.refilled = true;
         t.snap.focus.moved = true;
       },
       true},
      {"Shift+Ctrl+Left", "wor",
       [&up](Step& t) {
         t.press(win::kVkLShift);
         t.press(win::kVkLControl);
         t.press(win::kVkLeft);
         for (std::uint32_t vk : {win::kVkLeft, win::kVkLControl, win::kVkLShift}) TrackKey(t.k, up(vk));
       },
       true},
      {"Shift+Home", "wor",
       [&up](Step& t) {
         t.press(win::kVkLShift);
         t.press(win::kVkHome);
         TrackKey(t.k, up(win::kVkLShift));
       },
       true},
      {"Ctrl+Left only moves the caret", "wor",
       [&up](Step& t) {
         // The same keys as the Shift+Ctrl+Left row without Shift: nothing is selected, so "teh"
         // is put in beside text already there instead of replacing it.
         t.press(win::kVkLControl);
         t.press(win::kVkLeft);
         TrackKey(t.k, up(win::kVkLControl));
       },
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    k = KeyState{};
    snap.focus = FocusCheck{};
    type(c.before);
    c.move(*this);
    snap.focus = FocusCheck{};
    type("teh");
    const KeyStep st = typeChar(' ');
    EXPECT_EQ(find(st, Kind::Submit) != nullptr, c.fixed);
  }
}

TEST_F(Step, ASecondSpaceIsSwallowed) {
  // Takes effect at once, because the snapshot points at cfg and does not hold a copy of the
  // setting.
  cfg.FixDoubleSpace = true;
  type("word ");
  const KeyStep st = typeChar(' ');
  EXPECT_TRUE(st.swallow);
  // The extra space is simply not passed on; no job is needed, and the tally counts it as held.
  EXPECT_TRUE(st.acts.empty());
  EXPECT_EQ(st.tally.held, 1);
}

TEST_F(Step, TheCardTakesItsKeys) {
  Suggestion s;
  s.active = true;
  s.id = 3;
  s.at = snap.now;
  s.items = {"hello", "help"};
  s.source = "helo";
  // The four letters of "helo" and the space after them, which is already on screen when the card
  // is answered.
  s.erase = 5;
  type("helo ");
  s.closed.Word.Text = "helo";
  s.closed.Delim = U' ';
  // Set after "helo " is typed, so those keys meet no card. The snapshot keeps only the address,
  // so s must live through the presses below.
  snap.card = &s;
  // Equal to s.id, otherwise Esc and Tab would merely dismiss the card. The selection is
  // zero-based: 1 is "help".
  snap.cardShown = 3;
  snap.cardSelected = 1;

  const KeyStep esc = press(win::kVkEscape);
  EXPECT_TRUE(esc.swallow);
  // The exact list and its order are checked, and the test stops here on a mismatch, so acts[1]
  // below is certain to exist. Rejecting a card also hands on the word as typed, to be learned.
  ASSERT_EQ(kinds(esc), (std::vector<Kind>{Kind::DismissCard, Kind::Learn}));
  EXPECT_EQ(esc.acts[1].text, "helo");

  // The step only asks for the card to be dismissed and does not change s, so the same card is
  // still there for Tab.
  const KeyStep tab = press(win::kVkTab);
  EXPECT_TRUE(tab.swallow);
  const Action* sub = find(tab, Kind::Submit);
  ASSERT_NE(sub, nullptr);
  EXPECT_FALSE(sub->withKey) << "Tab chose a candidate; it types nothing itself";
  EXPECT_EQ(sub->job.Text, "help");
  EXPECT_EQ(sub->job.Erase, 5);

  // A letter closes the card but still goes to the application, as the user has typed on.
  const KeyStep letter = press('A', U"a");
  EXPECT_FALSE(letter.swallow);
  EXPECT_EQ(kinds(letter), std::vector<Kind>{Kind::DismissCard});
}

}  // namespace
}  // namespace halvex::app::testing
