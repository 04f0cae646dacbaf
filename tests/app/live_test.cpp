// Typing as people do on the simulated desktop: clicks, focus moves, another
// program's input and a busy system around fixes and cards, and the text that
// ends up on screen.
#include "fixture.hpp"

namespace halvex::app::testing {
namespace {

using namespace std::chrono_literals;

// Another program's input: the text as Unicode events, untagged.
void injectForeign(std::string_view s) {
  std::vector<win::KeyInput> in;
  for (char ch : s) {
    in.push_back(win::MakeKeyInput(0, static_cast<std::uint16_t>(ch), win::kKeyEventUnicode));
    in.push_back(win::MakeKeyInput(0, static_cast<std::uint16_t>(ch), win::kKeyEventUnicode | win::kKeyEventKeyUp));
  }
  ASSERT_TRUE(win::SendInputs(in).has_value());
}

// What is left behind in the text says what the next word may be: after a
// focus move or a selection from a word start it starts clean and is fixed;
// after a click into the middle of text its start is unseen and it is not.
TEST_F(Controller, TheWordAfterAClickOrAFocusMove) {
  const struct {
    const char* name;
    const char* before;  // in the first window's field before the program hears anything
    const char* typed;   // typed there, left open
    std::function<void()> move;
    const char* after;   // typed after the move
    const char* want;    // the field the keys end in
  } cases[] = {
      {"focus moved from an open word", "", "wor", [] { sim::Focus(otherWindow(1)); }, "teh ", "the "},
      {"focus moved from an e-mail address", "", "me@ho", [] { sim::Focus(otherWindow(1)); }, "teh ", "the "},
      {"a click into the middle of a word", "hello world", "", [] { sim::ClickText(3); }, "teh ", "helteh lo world"},
      {"a double-click on a word", "", "wor",
       [] {
         sim::ClickText(0);
         sim::ClickText(0);
       },
       "teh ", "the wor"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sim::Reset();
    sim::SetText(c.before);
    start();
    type(c.typed);
    c.move();
    drain();
    type(c.after);
    EXPECT_EQ(sim::Text(), c.want);
    a->Stop();
  }
}

// Another program types while the user's keys are held behind a fix: its
// input waits its turn behind them.
TEST_F(Controller, ForeignInputWaitsBehindHeldKeys) {
  start();
  // The fix takes 400 ms to go out; the user types on meanwhile.
  sim::SlowInjection(0, 400ms);
  ASSERT_TRUE(sim::Type("teh ab").has_value());
  ASSERT_TRUE(sim::WaitUntil([] { return sim::InjectionCalls() >= 1; }));
  sim::SlowInjection(-1, 0ms);
  injectForeign("XYZ");
  drain();
  EXPECT_EQ(sim::Text(), "the abXYZ");
}

// A click made while keys typed before it are still owed (a fix going out
// slowly, keys held behind it) waits behind them: the keys land where they
// were typed, then the click moves the caret, then the keys typed after it
// follow there. A click with nothing owed passes untouched.
TEST_F(Controller, KeysTypedBeforeAClickLandBeforeIt) {
  const sim::Window other = otherWindow(1);
  const struct {
    const char* name;
    bool slow;                 // the fix takes 400 ms to go out
    std::function<void()> click;
    const char* want;          // the first window's field
    const char* wantOther;     // the other window's field
  } cases[] = {
      {"a click earlier in the same text", true, [] { sim::ClickText(0); }, "START because the abc", "xy"},
      {"a click into another window", true, [&] { sim::ClickText(0, other.hwnd); }, "because the abc", "START xy"},
      {"a double-click earlier in the same text", true,
       [] {
         sim::ClickText(0);
         sim::ClickText(0);
       },
       "START because the abc", "xy"},
      {"a click with nothing owed", false, [] { sim::ClickText(0); }, "START because the abc", "xy"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    startBeside(other, "xy", "because ");
    if (c.slow) sim::SlowInjection(0, 400ms);
    ASSERT_TRUE(sim::Type("teh abc").has_value());
    if (c.slow) {
      ASSERT_TRUE(sim::WaitUntil([] { return sim::InjectionCalls() >= 1; }));
      sim::SlowInjection(-1, 0ms);
    }
    if (!c.slow) drain();
    c.click();
    ASSERT_TRUE(sim::Type("START ").has_value());
    drain();
    EXPECT_EQ(sim::Text(sim::Window{}.hwnd), c.want);
    EXPECT_EQ(sim::Text(other.hwnd), c.wantOther);
    EXPECT_EQ(sim::MouseInjectionCalls(), c.slow ? 1 : 0);
    a->Stop();
  }
}

// Keys the system hands over late (under load it may already have let them
// pass): no fix is queued, so nothing is held and every key lands in order.
TEST_F(Controller, LateKeysGetNoFix) {
  start();
  sim::LateKeys(400ms);
  type("teh cat ");
  EXPECT_EQ(sim::Text(), "teh cat ");
  EXPECT_TRUE(logged("skipped fix: input late"));
  EXPECT_EQ(sim::InjectionCalls(), 0);
  sim::LateKeys(0ms);
  type("teh ");
  EXPECT_EQ(sim::Text(), "teh cat the ");
}

// A key more than 2 s late was let through by the system before the hook
// could answer: while a gate is open it is not held (sent again it would be
// typed twice), and what was held still follows.
TEST_F(Controller, AKeyTooLateToHoldPassesWhileTheGateIsOpen) {
  start();
  sim::DropInjected(true);  // the fix never comes back: the gate stays open
  type("teh");
  ASSERT_TRUE(sim::Type(" ").has_value());
  ASSERT_TRUE(sim::WaitUntil([] { return sim::InjectionCalls() >= 1; }));
  sim::DropInjected(false);
  sim::LateKeys(2500ms);
  ASSERT_TRUE(sim::Type("x").has_value());
  sim::LateKeys(0ms);
  EXPECT_TRUE(a->Gate().Open());
  const auto passed = logStarting("key ");
  EXPECT_EQ(passed.size(), 1u);
  for (const std::string& l : passed) EXPECT_TRUE(l.ends_with(" ms late passed: the system had let it through")) << l;
  advance(2100);
  type("a");
  EXPECT_EQ(sim::Text(), "tehx a");
}

// A card takes a key as a choice only once a person could have read it;
// keys typed sooner are text.
TEST_F(Controller, KeysTypedBeforeTheCardCouldBeReadAreText) {
  const struct {
    const char* name;
    std::vector<sim::Stroke> keys;
    std::int64_t wait;  // ms the card is on screen first
    const char* want;
  } cases[] = {
      {"a digit typed on", sim::Tap('2'), 40, "helo 2"},
      {"Enter in a chat box", sim::Tap(win::kVkReturn), 100, "helo \n"},
      {"Up", sim::Tap(win::kVkUp), 100, "helo "},
      {"Enter once read", sim::Tap(win::kVkReturn), 300, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sim::Reset();
    start();
    type("helo ");
    ASSERT_TRUE(sim::CardState().visible);
    const std::string first = sim::CardState().items.at(0);
    advance(c.wait);
    keys(c.keys);
    EXPECT_EQ(sim::Text(), c.want != nullptr ? std::string(c.want) : first + " ");
    EXPECT_FALSE(a->Config()->IsNeverCorrect("helo"));
    a->Stop();
  }
  // Esc typed at once neither rejects nor teaches the word.
  sim::Reset();
  start();
  type("helo ");
  keys(sim::Tap(win::kVkEscape));
  EXPECT_FALSE(a->Config()->IsNeverCorrect("helo"));
  EXPECT_FALSE(sim::CardState().visible);
}

// The card hides itself once it no longer takes keys, without waiting for one.
TEST_F(Controller, TheCardHidesItselfWhenItStopsTakingKeys) {
  const struct {
    const char* name;
    std::int64_t wait;  // ms on the clock
    bool focus;         // the focus moves to another window
  } cases[] = {
      {"its time is up", 4001, false},
      {"the focus moved", 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sim::Reset();
    start();
    type("helo ");
    ASSERT_TRUE(sim::CardState().visible);
    advance(c.wait);
    if (c.focus) sim::Focus(otherWindow(1));
    EXPECT_TRUE(sim::WaitUntil([] { return !sim::CardState().visible; }));
    EXPECT_FALSE(a->Card().Active());
    a->Stop();
  }
}

}  // namespace
}  // namespace halvex::app::testing
