// The simulated desktop itself: typing into its field, hook delivery on the
// hook threads, injected events, failures, focus and the card.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "sim.hpp"
#include "win/card.hpp"
#include "win/focus.hpp"
#include "win/process.hpp"

namespace halvex {
namespace {

using sim::Stroke;
using sim::Tap;

// Drives the simulated desktop through the sim controls and the win functions that programs call,
// and checks what comes out: the field's text, the logged hook events, the recorded requests or
// the returned errors. A typical test sets up a window, layout or failure, sends input, and reads
// the result at once, since the typing, clicking and sending calls used here wait until the input
// has been processed. The desktop's state is process-wide, so the fixture resets it around each
// test, and several table-driven tests reset it again for each case. Handlers run on hook threads
// and capture the test's locals by reference, so a test closes its hook before those locals go.
class Desktop : public ::testing::Test {
 protected:
  void SetUp() override { sim::Reset(); }
  void TearDown() override { sim::Reset(); }
};

// Concatenates stroke lists in the order given, so that a table entry can mix Tap and Chord
// results with hand-written transitions in one expression.
std::vector<Stroke> Join(std::initializer_list<std::vector<Stroke>> parts) {
  std::vector<Stroke> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

TEST_F(Desktop, TypingWithoutHookEditsTheField) {
  const struct {
    const char* name;
    sim::LayoutHandle layout;
    const char* typed;
    std::vector<Stroke> keys;
    const char* want;
  } cases[] = {
      {"shifted characters and line break", sim::kUS, "Hello, World!\nok", {}, "Hello, World!\nok"},
      {"backspace key", sim::kUS, "helo", Join({Tap(win::kVkBack), Tap('L'), Tap('O')}), "hello"},
      {"caret keys and delete", sim::kUS, "abcd", Join({Tap(win::kVkLeft), Tap(win::kVkLeft), Tap(win::kVkDelete), Tap('X')}),
       "abxd"},
      {"home inserts at the line start", sim::kUS, "one\ntwo", Join({Tap(win::kVkHome), Tap('Z')}), "one\nztwo"},
      {"ctrl shortcuts type nothing", sim::kUS, "ab", sim::Chord({win::kVkLControl}, 'V'), "ab"},
      {"Persian layout", sim::kPersian, "سلام دنیا", {}, "سلام دنیا"},
      {"dead keys compose", sim::kUSIntl, "'e \"u `a x", {}, "é ü à x"},
      {"dead key then space gives the accent", sim::kUSIntl, "' ", {}, "'"},
      {"dead key before a letter it does not take", sim::kUSIntl, "'z", {}, "'z"},
      {"ctrl+backspace erases the word before the caret and the spaces after it", sim::kUS, "one two  ",
       sim::Chord({win::kVkRControl}, win::kVkBack), "one "},
      {"caps lock inverts letters, Shift inverts them back, digits stay", sim::kUS, "",
       Join({Tap(win::kVkCapital), Tap('A'), sim::Chord({win::kVkRShift}, 'B'), Tap('1')}), "Ab1"},
      {"caps lock toggles once per press, not on auto-repeat", sim::kUS, "",
       Join({{Stroke{win::kVkCapital, true}, Stroke{win::kVkCapital, true}, Stroke{win::kVkCapital, false}},
             Tap('A')}),
       "A"},
      {"and off again at the next press", sim::kUS, "", Join({Tap(win::kVkCapital), Tap(win::kVkCapital), Tap('A')}),
       "a"},
  };
  for (const auto& c : cases) {
    // A fresh desktop per case matters for Caps Lock: two of the cases end with it on, and a
    // toggle left over would invert the letters of the next one.
    sim::Reset();
    sim::SetLayout(c.layout);
    // The layout has to be set first, because Type looks up each character's key in the focused
    // window's layout. On US-International the typed 'e is two key presses that compose into one
    // é.
    ASSERT_TRUE(sim::Type(c.typed).has_value()) << c.name;
    // The strokes continue where the typed text left the caret. With "abcd", two Lefts put it
    // between b and c, Delete removes the c and X goes in there, giving "abxd". With "helo",
    // Backspace leaves "hel" and L, O complete "hello".
    sim::Keys(c.keys);
    EXPECT_EQ(sim::Text(), c.want) << c.name;
  }
}

TEST_F(Desktop, TypingACharacterWithoutKeyFailsBeforeTyping) {
  // The choice of layout matters: kPersianStandard has U+200C on Shift+Space, while kPersian has
  // no key for it.
  sim::SetLayout(sim::kPersian);
  auto st = sim::Type("ab\u200C");  // no key for the half-space
  ASSERT_FALSE(st.has_value());
  EXPECT_EQ(sim::Text(), "");
}

TEST_F(Desktop, HookSeesPhysicalKeysOnItsOwnThreadAndCanSwallow) {
  std::atomic<int> calls{0};
  auto [hook, err] = win::StartKeyHook([&](const win::KeyEvent& e) {
    ++calls;
    // The release is swallowed along with the press, as the check of log[2] and log[3] requires.
    return e.VK == 'X';  // swallow both transitions of X
  });
  ASSERT_TRUE(err.has_value());
  ASSERT_NE(hook->ThreadID(), 0u);
  ASSERT_TRUE(sim::Type("axb", std::chrono::milliseconds(1)).has_value());
  EXPECT_EQ(sim::Text(), "ab");

  const auto log = sim::KeyLog();
  // Three characters with a press and a release each: a is at 0 and 1, x at 2 and 3, b at 4 and 5.
  // Swallowed events are logged too, so x counts although it never reaches the field.
  ASSERT_EQ(log.size(), 6u);
  const win::KeyEvent& aDown = log[0].key;
  EXPECT_EQ(aDown.VK, static_cast<std::uint32_t>('A'));
  EXPECT_EQ(aDown.Scan, 0x1Eu);
  EXPECT_TRUE(aDown.Down);
  EXPECT_FALSE(aDown.Injected);
  EXPECT_EQ(aDown.Msg, win::kWmKeyDown);
  EXPECT_FALSE(log[1].key.Down);
  EXPECT_EQ(log[1].key.Msg, win::kWmKeyUp);
  EXPECT_TRUE(log[2].swallowed && log[3].swallowed);
  for (const auto& d : log) {
    EXPECT_EQ(d.thread, sim::KeyHookThread());
    // The handler must not run on the thread that types; anything it shares with the test needs to
    // allow for that.
    EXPECT_NE(d.thread, std::this_thread::get_id());
  }

  hook->Close();
  // Closing a second time must be accepted and change nothing.
  hook->Close();
  ASSERT_TRUE(sim::Type("x").has_value());
  EXPECT_EQ(sim::Text(), "abx");  // no handler any more: everything passes
}

TEST_F(Desktop, AltAndExtendedKeysCarryTheirFlags) {
  auto [hook, err] = win::StartKeyHook([](const win::KeyEvent&) { return false; });
  ASSERT_TRUE(err.has_value());
  sim::Keys(sim::Chord({win::kVkLMenu}, 'F'));
  sim::Keys(Tap(win::kVkRight));
  const auto log = sim::KeyLog();
  // The order is Alt down, F down, F up, Alt up, then Right down and Right up, which is why F's
  // press is at index 1 and the arrow's at index 4.
  ASSERT_EQ(log.size(), 6u);
  // Windows reports a key pressed while Alt is held as a system key message instead of the plain
  // WM_KEYDOWN.
  EXPECT_EQ(log[1].key.Msg, win::kWmSysKeyDown);  // F with Alt held
  EXPECT_TRUE(log[1].key.AltDown);
  EXPECT_TRUE(log[1].key.Down);
  EXPECT_TRUE(log[4].key.Extended);  // arrow key
  EXPECT_FALSE(log[4].key.AltDown);
  hook->Close();
}

TEST_F(Desktop, InjectedEventsReachTheHookFlaggedAndEditTheField) {
  std::mutex mu;
  std::vector<win::KeyEvent> seen;
  auto [hook, err] = win::StartKeyHook([&](const win::KeyEvent& e) {
    // The handler appends on the hook thread while the vector belongs to the test's thread, so
    // both sides take the lock.
    std::lock_guard lk(mu);
    seen.push_back(e);
    return false;
  });
  ASSERT_TRUE(err.has_value());
  sim::SetText("helo");
  win::Replacement r;
  r.Erase = 4;
  r.Text = "héllo";
  r.DelimChar = U' ';
  r.Layout = 0;  // Unicode events
  // Sent from a thread of its own, as a worker would; returns once delivered.
  std::thread worker([&] { EXPECT_TRUE(win::Send(r).has_value()); });
  worker.join();
  EXPECT_EQ(sim::Text(), "héllo ");

  std::lock_guard lk(mu);
  // Erasing four characters takes four Backspace taps, 8 events. The five letters and the
  // delimiter take a press and a release each, 12 more. The é counts once, although it is two
  // bytes in UTF-8, because events carry UTF-16 units.
  ASSERT_EQ(seen.size(), 8u + 12u);
  for (const auto& e : seen) {
    EXPECT_TRUE(e.Injected);
    EXPECT_FALSE(e.Synthetic());
  }
  EXPECT_EQ(seen[0].VK, win::kVkBack);
  EXPECT_EQ(seen[8].VK, win::kVkPacket);
  // After the 8 Backspace events, h takes indexes 8 and 9, so é goes down at 10 and up at 11.
  EXPECT_EQ(seen[10].Scan, 0xE9u);  // é as its UTF-16 unit
  EXPECT_FALSE(seen[11].Down);
  hook->Close();
}

TEST_F(Desktop, GenericModifierEventsActOnTheLeftKey) {
  const struct {
    const char* name;
    std::uint32_t held;          // physical key down
    std::vector<win::KeyInput> injected;
    bool shiftAfter, ctrlAfter;  // the modifier in force afterwards
    const char* typed;           // 'A' and Backspace pressed after, on "x y"
  } cases[] = {
      {"generic Shift release leaves right Shift down", win::kVkRShift, {win::VkInput(win::kVkShift, win::kKeyEventKeyUp)},
       true, false, "x YA"},
      {"and releases left Shift", win::kVkLShift, {win::VkInput(win::kVkShift, win::kKeyEventKeyUp)}, false, false,
       "x ya"},
      {"right Shift's own key releases it", win::kVkRShift, {win::VkInput(win::kVkRShift, win::kKeyEventKeyUp)}, false,
       false, "x ya"},
      {"generic Ctrl release leaves right Ctrl down: Ctrl+Backspace", win::kVkRControl,
       {win::VkInput(win::kVkControl, win::kKeyEventKeyUp)}, false, true, "x "},
      {"the generic key with the extended flag is right Ctrl", win::kVkRControl,
       {win::VkInput(win::kVkControl, win::kKeyEventKeyUp | win::kKeyEventExtendedKey)}, false, false, "x ya"},
  };
  for (const auto& c : cases) {
    // The physical key of the previous case may still be down, so the key state has to be cleared
    // along with the text.
    sim::Reset();
    sim::SetText("x y");
    // Only the press is sent: the key must still be held when the injected release arrives, as
    // that release is what the case tests.
    sim::Keys({Stroke{c.held, true}});
    ASSERT_TRUE(win::SendInputs(c.injected).has_value()) << c.name;
    EXPECT_EQ(sim::KeyHeld(win::kVkShift), c.shiftAfter) << c.name;
    EXPECT_EQ(sim::KeyHeld(win::kVkControl), c.ctrlAfter) << c.name;
    // Ctrl+A types nothing; a plain Backspace erases one character.
    sim::Keys(Join({Tap(win::kVkBack), Tap('Y'), Tap('A')}));
    // On "x y" with no modifier left, Backspace gives "x " and the letters give "x ya"; with Shift
    // still down they come out as "x YA". With Ctrl still down, Backspace erases the whole word y
    // and the two letters type nothing, leaving "x ".
    EXPECT_EQ(sim::Text(), c.typed) << c.name;
  }
}

TEST_F(Desktop, CapsLockLeavesUnicodeEventsAlone) {
  sim::Keys(Tap(win::kVkCapital));
  EXPECT_TRUE(win::CapsLockOn());
  const std::vector<win::KeyInput> ab = {win::MakeKeyInput(0, 'a', win::kKeyEventUnicode),
                                         win::MakeKeyInput(0, 'a', win::kKeyEventUnicode | win::kKeyEventKeyUp),
                                         win::VkInput('B', 0), win::VkInput('B', win::kKeyEventKeyUp)};
  ASSERT_TRUE(win::SendInputs(ab).has_value());
  // Both characters are sent without Shift. The Unicode a stays as it is, while the B key, which
  // would give a lower-case b, is inverted by Caps Lock.
  EXPECT_EQ(sim::Text(), "aB");
  sim::Reset();
  EXPECT_FALSE(win::CapsLockOn());
  sim::SetCapsLock(true);
  EXPECT_TRUE(win::CapsLockOn());
}

TEST_F(Desktop, HandlerMayTypeFromTheHookThread) {
  // A handler that swallows the space after "helo" and types the fix itself.
  std::vector<char32_t> word;
  auto [hook, err] = win::StartKeyHook([&](const win::KeyEvent& e) {
    // The events sent below come back to this same handler. Without the Injected check, the space
    // that ends the replacement would start another replacement, and so on without end.
    if (e.Injected || !e.Down) return false;
    if (e.VK != win::kVkSpace) {
      word.push_back(win::RuneOf(e, {}, sim::kUS).R[0]);
      return false;
    }
    win::Replacement r;
    // Four letters have reached the field by now. The space that triggered this is not counted,
    // because it is swallowed and never gets there; DelimChar types it anew after the fix.
    r.Erase = static_cast<std::int64_t>(word.size());
    r.Text = "hello";
    r.DelimChar = U' ';
    r.Layout = sim::kUS;
    // On a hook thread the events are only queued and the call returns at once. Waiting for them
    // here would block, since the input thread is itself waiting for this handler's answer.
    EXPECT_TRUE(win::Send(r).has_value());
    return true;
  });
  ASSERT_TRUE(err.has_value());
  ASSERT_TRUE(sim::Type("helo ").has_value());
  // Type returns only when the queued replacement has been processed as well, so the corrected
  // text can be read without polling.
  EXPECT_EQ(sim::Text(), "hello ");
  hook->Close();
}

TEST_F(Desktop, MouseHookSeesButtonsAndTheWheelNotMoves) {
  auto [hook, err] = win::StartMouseHook([&](const win::MouseEvent&) { return false; });
  ASSERT_TRUE(err.has_value());
  sim::Click(10, 20);                        // press and release reach it
  sim::Click(10, 20, win::WmMouseMove);     // never
  sim::Click(10, 20, win::WmMouseWheel);    // reaches it
  const auto log = sim::MouseLog();
  // The click gives two events, the move none and the wheel turn one.
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0].mouse.Msg, win::WmLButtonDown);
  EXPECT_EQ(log[0].mouse.X, 10);
  EXPECT_EQ(log[0].mouse.Y, 20);
  EXPECT_FALSE(log[0].mouse.Injected);
  EXPECT_EQ(log[1].mouse.Msg, win::WmLButtonUp);
  EXPECT_EQ(log[2].mouse.Msg, win::WmMouseWheel);
  hook->Close();
}

TEST_F(Desktop, AClickInATextFieldMovesItsCaretUnlessAHookSwallowsIt) {
  sim::SetText("because abc");
  sim::ClickText(0);
  EXPECT_EQ(sim::CaretIndex(), 0);
  ASSERT_TRUE(sim::Type("START ").has_value());
  EXPECT_EQ(sim::Text(), "START because abc");
  sim::ClickText(100);  // past the end: the end
  // "START because abc" has 17 code points, so index 100 is cut down to 17.
  EXPECT_EQ(sim::CaretIndex(), 17);

  // A click into another window's field gives it the focus there.
  sim::Window other;
  other.hwnd = 0x20020;
  other.process = "chat.exe";
  sim::Focus(other);
  sim::SetText("xy");
  // Window{} has the handle of the start window, so this returns the focus to it and its text is
  // kept, as the last check of this part relies on.
  sim::Focus(sim::Window{});
  sim::ClickText(1, other.hwnd);
  EXPECT_EQ(sim::Focused().hwnd, other.hwnd);
  ASSERT_TRUE(sim::Type("-").has_value());
  EXPECT_EQ(sim::Text(other.hwnd), "x-y");
  EXPECT_EQ(sim::Text(sim::Window{}.hwnd), "START because abc");

  // A swallowed press moves nothing; the same press sent again at its point
  // does, and reaches the hook as injected input with its tag.
  std::vector<win::MouseEvent> pressed;
  auto [hook, err] = win::StartMouseHook([&](const win::MouseEvent& m) {
    pressed.push_back(m);
    // Physical buttons are swallowed and injected ones pass, so the same handler blocks the click
    // and lets its replay through.
    return !m.Injected;
  });
  ASSERT_TRUE(err.has_value());
  sim::ClickText(0);
  // The caret is where typing "-" left it: the click at index 1 plus one character. A click that
  // got through would have made it 0.
  EXPECT_EQ(sim::CaretIndex(), 2);
  ASSERT_EQ(pressed.size(), 2u);
  EXPECT_EQ(pressed[0].Msg, win::WmLButtonDown);
  EXPECT_EQ(pressed[1].Msg, win::WmLButtonUp);
  // The recorded coordinates are the point that ClickText uses for index 0, so a press sent there
  // moves the caret to 0. The tag goes on the press only.
  const std::vector<win::MouseInput> again = {{pressed[0].X, pressed[0].Y, win::WmLButtonDown, 0x48561234},
                                              {pressed[1].X, pressed[1].Y, win::WmLButtonUp, 0}};
  ASSERT_TRUE(win::SendMouse(again).has_value());
  EXPECT_EQ(sim::CaretIndex(), 0);
  // Two swallowed physical events followed by the two injected ones.
  ASSERT_EQ(pressed.size(), 4u);
  EXPECT_TRUE(pressed[2].Injected);
  EXPECT_EQ(pressed[2].Extra, 0x48561234u);
  hook->Close();
}

TEST_F(Desktop, KeyTimesRunOnTheInputClock) {
  // Starts at the largest value, so the test also fails if the handler is never called.
  std::atomic<std::uint32_t> age{~0u};
  auto [hook, err] = win::StartKeyHook([&](const win::KeyEvent& e) {
    // Unsigned subtraction stays correct when the 32-bit clock wraps: a time of 5 minus a stamp of
    // 0xFFFFFFFB is 10. The release overwrites the age of the press, so the release's is the one
    // checked.
    age = win::InputTime() - e.Time;
    return false;
  });
  ASSERT_TRUE(err.has_value());
  ASSERT_TRUE(sim::Type("a").has_value());
  EXPECT_LT(age.load(), 1000u) << "an event just typed is young";
  hook->Close();
}

TEST_F(Desktop, InjectionSlowsAfterTheNthCall) {
  const win::KeyInput a = win::MakeKeyInput(0, 'a', win::kKeyEventUnicode);
  const win::KeyInput aUp = win::MakeKeyInput(0, 'a', win::kKeyEventUnicode | win::kKeyEventKeyUp);
  const std::vector<win::KeyInput> one = {a, aUp};
  // The first two calls run at full speed and each one from the third on waits half a second.
  sim::SlowInjection(2, std::chrono::milliseconds(500));
  auto timed = [&] {
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(win::SendInputs(one).has_value());
    return std::chrono::steady_clock::now() - start;
  };
  EXPECT_LT(timed(), std::chrono::milliseconds(500));
  EXPECT_LT(timed(), std::chrono::milliseconds(500));
  EXPECT_GE(timed(), std::chrono::milliseconds(500));  // the third call
  EXPECT_EQ(sim::InjectionCalls(), 3);
  EXPECT_EQ(sim::Text(), "aaa");  // slow, not lost
  sim::SlowInjection(-1, {});
  // This fourth call is past the threshold too, so it is quick only because the negative count
  // ended the delay.
  EXPECT_LT(timed(), std::chrono::milliseconds(500));
}

TEST_F(Desktop, HookInstallationFailures) {
  const struct {
    bool mouse;
    std::string systemText;
    std::string want;
  } cases[] = {
      {false, "Access is denied.", "win: SetWindowsHookEx: Access is denied."},
      {true, "", "win: SetWindowsHookEx failed"},
  };
  for (const auto& c : cases) {
    // Drops the failure armed for the previous case, so that only the hook under test is set to
    // fail.
    sim::Reset();
    if (c.mouse) {
      sim::FailMouseHook(c.systemText);
    } else {
      sim::FailKeyHook(c.systemText);
    }
    auto [hook, err] = c.mouse ? win::StartMouseHook([](const win::MouseEvent&) { return true; })
                               : win::StartKeyHook([](const win::KeyEvent&) { return true; });
    ASSERT_FALSE(err.has_value());
    EXPECT_EQ(err.error().message(), c.want);
    EXPECT_TRUE(err.error().Is(ErrorKind::HookError));
    // A failed start still hands back a hook object, so callers can close it without testing for
    // null.
    ASSERT_NE(hook, nullptr);
    hook->Close();  // allowed on a failed hook
  }
  // Keys pass while no hook is installed.
  sim::Reset();
  sim::FailKeyHook();
  auto [hook, err] = win::StartKeyHook([](const win::KeyEvent&) { return true; });
  ASSERT_TRUE(sim::Type("ok").has_value());
  // The handler would swallow every key, so text in the field proves that it was never installed.
  EXPECT_EQ(sim::Text(), "ok");
  hook->Close();
}

TEST_F(Desktop, InjectionFailures) {
  win::Replacement r;
  r.Erase = 3;
  r.Text = "the";
  r.DelimChar = U' ';
  r.Layout = sim::kUS;

  sim::SetText("teh");
  sim::FailInjection(3);
  auto st = win::Send(r);
  ASSERT_FALSE(st.has_value());
  // Three Backspaces, three letters and the space, at two events each, make 14.
  EXPECT_EQ(st.error().message(), "win: SendInput accepted 3/14 events");
  EXPECT_TRUE(st.error().Is(ErrorKind::InjectionError));
  // The accepted events are Backspace down, up and down. Each press erases one character, so "teh"
  // loses two although the second release was dropped.
  EXPECT_EQ(sim::Text(), "t");  // the accepted events (two backspaces) are not taken back

  sim::FailInjection(0, "Access is denied.");
  st = win::ProbeInjection();
  ASSERT_FALSE(st.has_value());
  // With a system text given, the error is that text alone, without the "win: " prefix and the
  // event count seen above.
  EXPECT_EQ(st.error().message(), "Access is denied.");

  sim::FailInjection(-1);
  EXPECT_TRUE(win::ProbeInjection().has_value());
  EXPECT_TRUE(win::ReplayAll({}).has_value());
}

TEST_F(Desktop, FocusAndWindowInspection) {
  sim::Window w;
  w.hwnd = 0x2000;
  w.thread = 202;
  w.pid = 2002;
  w.process = "C:\\Apps\\WINWORD.EXE";
  w.className = "Credential UI";
  w.layout = sim::kPersian;
  sim::Focus(w);
  const win::FocusInfo fi = win::Foreground();
  EXPECT_EQ(fi, (win::FocusInfo{0x2000, 202, 2002}));
  // The window was given a full path in mixed case; the name comes back as the bare file name in
  // lower case.
  EXPECT_EQ(fi.ProcessName(), "winword.exe");
  EXPECT_EQ(win::LayoutOfThread(202), sim::kPersian);
  EXPECT_EQ(win::FocusWindow(202), 0x2000u);
  EXPECT_EQ(win::ClassName(0x2000), "credential ui");
  EXPECT_TRUE(win::IsPassword(0x2000));      // by class
  EXPECT_TRUE(win::HasSecureStyle(0x2000));  // "credential"

  const struct {
    const char* className;
    bool password;
    bool dialog;
    bool wantPassword;
    bool wantSecure;
  } cases[] = {
      {"Edit", false, false, false, false},
      {"Edit", true, false, true, false},
      {"DirectUI_Host", false, false, true, false},
      {"Notepad", false, true, false, true},
      {"PasswordBox", false, false, true, false},
  };
  for (const auto& c : cases) {
    // The copy keeps the handle 0x2000, so Focus updates the one window instead of adding another.
    sim::Window v = w;
    v.className = c.className;
    v.password = c.password;
    v.dialog = c.dialog;
    sim::Focus(v);
    // The two answers are independent. A password style or certain class names make a password
    // field, while a dialog box counts as secure without being one.
    EXPECT_EQ(win::IsPassword(v.hwnd), c.wantPassword) << c.className;
    EXPECT_EQ(win::HasSecureStyle(v.hwnd), c.wantSecure) << c.className;
  }

  sim::FocusNone();
  const win::FocusInfo none = win::Foreground();
  EXPECT_EQ(none, win::FocusInfo{});
  EXPECT_EQ(none.ProcessName(), "");
}

TEST_F(Desktop, CaretFallsBackToTheMouseCursor) {
  sim::Window w = sim::Focused();
  w.caret = win::CaretPos{120, 340, true};
  sim::Focus(w);
  win::CaretPos at = win::Caret(w.thread);
  EXPECT_TRUE(at.OK);
  EXPECT_EQ(at.X, 120);
  EXPECT_EQ(at.Y, 340);

  // A caret reported at the origin is treated as no caret even though OK is true, so the cursor
  // position is used.
  w.caret = win::CaretPos{0, 0, true};  // not trusted
  sim::Focus(w);
  sim::SetCursor(win::CaretPos{500, 600, true});
  at = win::Caret(w.thread);
  EXPECT_EQ(at.X, 500);
  // The fallback point lies 24 below the cursor at this test's 96 DPI: 600 + 24.
  EXPECT_EQ(at.Y, 624);

  sim::SetCursor(win::CaretPos{});
  EXPECT_FALSE(win::Caret(w.thread).OK);
}

TEST_F(Desktop, SingleInstanceGuard) {
  auto first = win::SingleInstance("HalvexAutoCorrect");
  ASSERT_TRUE(first.has_value());
  auto second = win::SingleInstance("HalvexAutoCorrect");
  ASSERT_FALSE(second.has_value());
  EXPECT_TRUE(second.error().Is(ErrorKind::AlreadyRunning));
  EXPECT_EQ(second.error().message(), "win: another instance already holds HalvexAutoCorrect");
  (*first)();
  (*first)();
  // The release function was called twice above; the name is free after that and can be taken
  // again.
  EXPECT_TRUE(win::SingleInstance("HalvexAutoCorrect").has_value());

  sim::HoldInstance("Other");
  EXPECT_FALSE(win::SingleInstance("Other").has_value());
}

TEST_F(Desktop, ElevationRequestsAreRecorded) {
  sim::SetElevated(false);
  EXPECT_FALSE(win::IsElevated());
  EXPECT_TRUE(win::RunElevated("C:\\x.exe", {}).has_value());
  sim::FailElevation("The operation was canceled by the user.");
  auto st = win::RunElevated("C:\\x.exe", {"a"});
  ASSERT_FALSE(st.has_value());
  EXPECT_EQ(st.error().message(), "win: elevation declined or unavailable: The operation was canceled by the user.");
  // The declined request is recorded as well as the accepted one.
  EXPECT_EQ(sim::ElevationRequests().size(), 2u);
}

TEST_F(Desktop, CardPlacementSelectionAndFailure) {
  auto [card, err] = win::StartPopup();
  ASSERT_TRUE(err.has_value());
  ASSERT_TRUE(card->Exists());

  card->Show({}, false, 10, 10);  // nothing
  EXPECT_EQ(sim::CardState().shows, 0);

  card->Show({"one", "two", "three"}, false, 100, 200);
  sim::Card c = sim::CardState();
  EXPECT_TRUE(c.visible);
  EXPECT_EQ(c.items, (std::vector<std::string>{"one", "two", "three"}));
  EXPECT_EQ(c.h, 132);
  EXPECT_EQ(c.x, 100);
  EXPECT_EQ(c.y, 200);

  // The selection wraps around both ends: one step back from item 0 of three gives 2, and one step
  // forward from there gives 0.
  card->Move(-1);
  EXPECT_EQ(card->Selected(), 2);
  card->Move(1);
  EXPECT_EQ(card->Selected(), 0);
  card->Move(1);
  card->Hide();
  card->Move(1);  // hidden: nothing
  // Still 1, from the last Move before Hide: hiding keeps the selection.
  EXPECT_EQ(card->Selected(), 1);
  EXPECT_FALSE(card->Visible());

  // Lower right corner of the screen, and a very wide candidate.
  card->Show({std::string(60, 'w'), "ok"}, true, 1910, 1075);
  c = sim::CardState();
  EXPECT_EQ(c.w, 420);
  // A card 420 wide at x 1910 would run past the right edge, so it is moved left until 4 pixels
  // remain: 1496.
  EXPECT_EQ(c.x, 1920 - 420 - 4);
  EXPECT_EQ(c.y, 1080 - c.h - 64);
  EXPECT_TRUE(c.rtl);
  // A new list starts at its first item, although the previous one was left at item 1.
  EXPECT_EQ(c.sel, 0);
  // Top left of a screen that starts left of the primary monitor.
  sim::SetScreen(win::ScreenRect{-1280, 0, 3200, 1080});
  card->Show({"x"}, false, -1300, -5);
  c = sim::CardState();
  // The left limit is the screen's own edge plus the 4 pixel margin, -1280 + 4, not zero; the
  // requested -1300 lies beyond it.
  EXPECT_EQ(c.x, -1276);
  EXPECT_EQ(c.y, 4);
  card->Close();
  EXPECT_TRUE(sim::CardState().closed);

  sim::FailPopup("Not enough memory.");
  auto [bad, berr] = win::StartPopup();
  ASSERT_FALSE(berr.has_value());
  EXPECT_EQ(berr.error().message(), "win: popup window: Not enough memory.");
  // As with the hooks, a failed start returns an object that can be asked, here one without a
  // window.
  EXPECT_FALSE(bad->Exists());
}

}  // namespace
}  // namespace halvex
