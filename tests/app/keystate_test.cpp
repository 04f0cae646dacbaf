// Fixes typed while modifiers are held, with Caps Lock on, and on a layout
// with dead keys: what ends up on screen and the keys left down.
#include <algorithm>
#include <functional>

#include "fixture.hpp"

namespace halvex::app::testing {
namespace {

using sim::Stroke;
using sim::Tap;

std::vector<Stroke> operator+(std::vector<Stroke> a, const std::vector<Stroke>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST_F(Controller, HeldModifierStaysDownThroughTheFix) {
  const struct {
    const char* name;
    std::uint32_t mod;            // physical key held for the delimiter and after it
    std::uint32_t delim;          // the delimiter's key
    std::uint32_t next;           // a key typed while the modifier is still down, 0 for none
    const char* want;             // on screen before the modifier is let go
  } cases[] = {
      {"right Shift, Shift+1", win::kVkRShift, '1', 'A', "the!A"},
      {"left Shift, Shift+1", win::kVkLShift, '1', 'A', "the!A"},
      {"right Shift, Shift+Enter", win::kVkRShift, win::kVkReturn, 'A', "the\nA"},
      {"left Shift, Shift+Space", win::kVkLShift, win::kVkSpace, 'A', "the A"},
      // Ctrl and Alt cannot take part: pressing Ctrl drops the word as the
      // start of a shortcut, and Alt+Space opens the window menu.
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sim::Reset();
    start();
    type("teh");
    keys({Stroke{c.mod, true}});
    keys(Tap(c.delim));
    EXPECT_TRUE(sim::KeyHeld(c.mod)) << "the key the user holds is down after the fix";
    if (c.next != 0) keys(Tap(c.next));
    EXPECT_EQ(sim::Text(), c.want);
    keys({Stroke{c.mod, false}});
    type("x");
    EXPECT_EQ(sim::Text(), std::string(c.want) + "x") << "no modifier is left down once let go";
    a->Stop();
  }
}

TEST_F(Controller, CapsLockCannotInvertAFix) {
  const struct {
    const char* name;
    bool onAtStart;            // the toggle before the program started
    std::vector<Stroke> keys;  // pressed before typing
    const char* typed;
    const char* want;
  } cases[] = {
      {"turned on: the fix in capitals", false, Tap(win::kVkCapital), "teh ", "THE "},
      {"turned on: a capital I needs no fix", false, Tap(win::kVkCapital), "i ", "I "},
      {"on before the program started", true, {}, "i teh ", "I THE "},
      {"on and off again", false, Tap(win::kVkCapital) + Tap(win::kVkCapital), "teh ", "the "},
      {"on before, turned off", true, Tap(win::kVkCapital), "teh ", "the "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sim::Reset();
    sim::SetCapsLock(c.onAtStart);
    start();
    keys(c.keys);
    type(c.typed);
    EXPECT_EQ(sim::Text(), c.want);
    a->Stop();
  }
}

TEST_F(Controller, ApostropheOfAFixIsNoDeadKey) {
  start();
  sim::SetLayout(sim::kUSIntl);
  type("dont ");
  EXPECT_EQ(sim::Text(), "don't ");
  // Typed as the dead key, the apostrophe would wait for the next key and take an accent from it.
  const auto job = lastJob();
  EXPECT_NE(std::find(job.begin(), job.end(), win::MakeKeyInput(0, '\'', win::kKeyEventUnicode)), job.end());
  EXPECT_EQ(std::find(job.begin(), job.end(), win::VkInput(0xDE, 0)), job.end());
}

// The keys the user holds after the secure desktop or an elevated window took
// the key-ups: none of them may stay "held" in the controller or the system.
TEST_F(Controller, NothingStaysHeldAfterKeysWereLetGoOutOfEarshot) {
  const std::vector<std::uint32_t> all = {win::kVkShift, win::kVkControl, win::kVkMenu, win::kVkLWin};
  const struct {
    const char* name;
    std::function<void()> away;  // from a watched window and back to it
  } cases[] = {
      {"Ctrl+Alt+Del, then Esc",
       [] {
         sim::PressCtrlAltDel();
         sim::Keys({{win::kVkDelete, false}, {win::kVkLMenu, false}, {win::kVkLControl, false}});
         sim::Keys(Tap(win::kVkEscape));
         sim::LeaveSecureDesktop();
       }},
      {"Win+L, then unlock",
       [] {
         sim::PressWinL();
         sim::Keys({{'L', false}, {win::kVkLWin, false}});
         sim::Keys(Tap(win::kVkReturn));
         sim::LeaveSecureDesktop();
       }},
      {"a consent prompt while Shift is down",
       [] {
         sim::Keys({{win::kVkLShift, true}});
         sim::EnterSecureDesktop(sim::Secure::Consent);
         sim::Keys({{win::kVkLShift, false}});
         sim::LeaveSecureDesktop();
       }},
      {"Ctrl let go in an elevated window",
       [] {
         const sim::Window here = sim::Focused();
         sim::Keys({{win::kVkLControl, true}});
         sim::Window admin = otherWindow(1, "regedit.exe");
         admin.integrity = sim::kHighIntegrity;
         sim::Focus(admin);
         sim::Keys({{win::kVkLControl, false}});
         sim::Keys(Tap('X'));
         sim::Focus(here);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sim::Reset();
    start();
    type("hello ");
    c.away();
    type("teh ");
    EXPECT_EQ(sim::Text(), "hello the ") << "the next word is fixed";
    for (std::uint32_t vk : all) EXPECT_FALSE(sim::KeyHeld(vk)) << vk;
    type("i ");
    EXPECT_EQ(sim::Text(), "hello the I ");
    a->Stop();
  }
}

TEST_F(Controller, CapsLockTurnedOnTheLockScreenCannotInvertAFix) {
  start();
  type("hello ");
  sim::PressWinL();
  sim::Keys({{'L', false}, {win::kVkLWin, false}});
  sim::Keys(Tap(win::kVkCapital));
  sim::LeaveSecureDesktop();
  type("i ");
  EXPECT_EQ(sim::Text(), "hello I ");
  sim::Keys(Tap(win::kVkCapital));
  type("i teh ");
  EXPECT_EQ(sim::Text(), "hello I I the ");
}

// A key the system refused while the secure desktop had the input (here the
// delimiter a job stands in for) is sent when it goes, or given up visibly.
TEST_F(Controller, KeysRefusedOnTheSecureDesktopFollowWhenItGoes) {
  for (const bool stopFirst : {false, true}) {
    SCOPED_TRACE(stopFirst ? "stopped before it goes" : "sent when it goes");
    sim::Reset();
    start();
    type("hello");
    sim::EnterSecureDesktop(sim::Secure::Consent);
    win::Replacement r;
    r.DelimChar = U'!';
    r.DelimMods.Track(win::kVkLShift, 0x2A, false, true);  // typed with Shift, let go since
    ASSERT_TRUE(a->SubmitJob(r));
    drain_typist();
    EXPECT_FALSE(logStarting("inject failed: ").empty());
    if (stopFirst) a->Stop();
    sim::LeaveSecureDesktop();
    if (stopFirst) {
      EXPECT_EQ(sim::Text(), "hello");
      EXPECT_EQ(a->Count().keysLost.load(), 1);
      EXPECT_EQ(logStarting("gave up 1 held keys: ").size(), 1U);
      EXPECT_TRUE(a->Stats().ends_with(" · 1 keys not typed: another desktop had the input")) << a->Stats();
    } else {
      EXPECT_TRUE(sim::WaitUntil([] { return sim::Text() == "hello!"; })) << sim::Text();
      EXPECT_EQ(a->Count().keysLost.load(), 0);
      EXPECT_TRUE(logged("1 held keys sent after the input returned"));
      EXPECT_TRUE(a->Stats().ends_with(" · held 0")) << a->Stats();
    }
    EXPECT_FALSE(sim::KeyHeld(win::kVkShift)) << "the Shift let go is not pressed again";
    a->Stop();
  }
}

// Text with AltGr characters, typed as the system sends AltGr (left Ctrl,
// then right Alt): the characters join their words, the words beside them
// are fixed and the fixes erase exactly the typo.
TEST_F(Controller, AltGrTextComesOutExact) {
  const struct {
    const char* name;
    win::LayoutHandle layout;
    const char* typed;
    const char* want;
  } cases[] = {
      {"café on US-International", sim::kUSIntl, "café teh ", "café the "},
      {"résumé", sim::kUSIntl, "a résumé teh ", "a résumé the "},
      {"a typo right after an AltGr word", sim::kUSIntl, "résumé adn ", "résumé and "},
      {"5 € on German", sim::kGerman, "5 € teh ", "5 € the "},
      {"user@host on German", sim::kGerman, "user@host teh ", "user@host the "},
      {"Polish letters", sim::kPolishProgrammers, "zażółć teh ", "zażółć the "},
      // The engine writes the Persian ye for the Arabic alef maksura: the fix
      // takes the whole word, its AltGr letter included.
      {"Persian with alef maksura", sim::kPersianStandard, "مصطفى سلام ", "مصطفی سلام "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sim::Reset();
    start();
    sim::SetLayout(c.layout);
    ASSERT_TRUE(sim::Type(c.typed).has_value());
    drain();
    EXPECT_EQ(sim::Text(), c.want);
    for (std::uint32_t vk : {win::kVkShift, win::kVkControl, win::kVkMenu}) EXPECT_FALSE(sim::KeyHeld(vk)) << vk;
    a->Stop();
  }
}

// The layout is switched while the same window has the focus: what the
// handler knows of the first layout (no AltGr) gives way to the second's,
// where right Alt alone is AltGr and types a letter of the word.
TEST_F(Controller, AltGrLetterAfterALayoutSwitch) {
  start();
  type("teh ");
  sim::SetLayout(sim::kPersianStandard);
  type("مصطف");
  keys(sim::Chord({win::kVkRMenu}, 'D'));
  type(" سلام ");
  EXPECT_EQ(sim::Text(), "the مصطفی سلام ");
  sim::SetLayout(sim::kUS);
  type("teh ");
  EXPECT_EQ(sim::Text(), "the مصطفی سلام the ");
}

TEST_F(Controller, ACtrlAltShortcutWithoutACharacterResetsTheWord) {
  start();  // the US layout: Ctrl+Alt gives no character
  type("te");
  keys(sim::Chord({win::kVkLControl, win::kVkLMenu}, 'Z'));
  type("h ");
  EXPECT_EQ(sim::Text(), "teh ") << "the word is not watched from its start";
}

}  // namespace
}  // namespace halvex::app::testing
