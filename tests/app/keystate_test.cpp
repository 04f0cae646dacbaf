// Fixes typed while modifiers are held, with Caps Lock on, and on a layout
// with dead keys: what ends up on screen and the keys left down.
#include <algorithm>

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

}  // namespace
}  // namespace halvex::app::testing
