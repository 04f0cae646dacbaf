// What the hooks cannot hear on the simulated desktop: the secure desktop,
// a window above the program, AltGr layouts, and the keyboard read back
// from the system.
#include <gtest/gtest.h>

#include <mutex>

#include "sim.hpp"
#include "win/input.hpp"
#include "win/watch.hpp"

namespace halvex {
namespace {

using win::InputNotice;

// The simulated desktop is shared state, so it is reset on both sides of a test: no focus, held
// key or layout from one test reaches another, even after an early return from a failed ASSERT.
class System : public ::testing::Test {
 protected:
  void SetUp() override { sim::Reset(); }
  void TearDown() override { sim::Reset(); }
};

// Collects a watch's notices.
struct Notices {
  // Guards got, which the callback fills and Take empties.
  std::mutex mu;
  std::vector<InputNotice> got;
  // Declared last and therefore destroyed first, while the mutex and the vector that its callback
  // uses still exist.
  std::unique_ptr<win::InputWatch> watch;
  Notices() {
    // The callback keeps a pointer to this object, so the object must stay where it is; the mutex
    // member already rules out copying and moving.
    auto w = win::StartInputWatch([this](InputNotice n) {
      std::lock_guard lk(mu);
      got.push_back(n);
    });
    // An ASSERT cannot be used in a constructor, as it returns from the function. A failed start
    // is reported here and leaves watch null.
    EXPECT_TRUE(w.has_value());
    if (w) watch = std::move(*w);
  }
  std::vector<InputNotice> Take() {
    std::lock_guard lk(mu);
    // Hands over the notices and leaves the list empty, so the next call returns just what came in
    // between. Tests rely on this to check one phase at a time.
    return std::exchange(got, {});
  }
};

// The keys the hook saw, as (vk, down) pairs.
std::vector<std::pair<std::uint32_t, bool>> Heard() {
  std::vector<std::pair<std::uint32_t, bool>> out;
  for (const sim::Delivered& d : sim::KeyLog()) out.emplace_back(d.key.VK, d.key.Down);
  return out;
}

// Starts a hook that lets each key through, so typed text still reaches the field. The caller owns
// the result and keeps it in a local for the length of the test.
std::unique_ptr<win::Hook> ListeningHook() {
  auto [hook, err] = win::StartKeyHook([](const win::KeyEvent&) { return false; });
  EXPECT_TRUE(err.has_value());
  // A structured binding is not moved implicitly on return, and a unique_ptr cannot be copied, so
  // the move has to be written out.
  return std::move(hook);
}

TEST_F(System, SecureDesktopSwallowsKeyUpsAndRefusesInput) {
  Notices n;
  auto hook = ListeningHook();
  sim::SetText("ab");
  sim::PressCtrlAltDel();
  EXPECT_TRUE(sim::OnSecureDesktop());
  // The user lets go on the secure desktop: the hook hears neither the Delete nor a key-up.
  sim::Keys({sim::Stroke{win::kVkDelete, false}, sim::Stroke{win::kVkLMenu, false},
             sim::Stroke{win::kVkLControl, false}});
  sim::Keys(sim::Tap('X'));
  // Ctrl and Alt appear as pressed and never as released. Anyone who tracks modifiers from the
  // hook alone would believe both are still held.
  EXPECT_EQ(Heard(), (std::vector<std::pair<std::uint32_t, bool>>{{win::kVkLControl, true}, {win::kVkLMenu, true}}));
  EXPECT_EQ(sim::Text(), "ab");
  // While the secure desktop is up the state cannot be read. Known is false, which is different
  // from a reading that says no key is down.
  EXPECT_FALSE(win::ReadKeyboard().Known);
  win::Replacement r;
  r.Text = "c";
  const Status sent = win::Send(r);
  // The send fails with an error instead of losing the text silently, and the injection log
  // confirms that nothing went out.
  ASSERT_FALSE(sent.has_value());
  EXPECT_EQ(sent.error().message(), "Access is denied.");
  EXPECT_TRUE(sim::Injections().empty());

  sim::LeaveSecureDesktop();
  // The system knows the keys are up, though the hook never heard it.
  const win::KeyboardNow now = win::ReadKeyboard();
  EXPECT_TRUE(now.Known);
  EXPECT_EQ(now.Mods, win::Modifiers{});
  // One notice for entering the secure desktop and one for leaving it.
  EXPECT_EQ(n.Take(), (std::vector<InputNotice>{InputNotice::DesktopSwitch, InputNotice::DesktopSwitch}));
  sim::Keys(sim::Tap('X'));
  EXPECT_EQ(sim::Text(), "abx");
}

TEST_F(System, LockScreenAndConsentPromptTellTheWatches) {
  Notices n;
  auto hook = ListeningHook();
  sim::PressWinL();
  sim::Keys({sim::Stroke{'L', false}, sim::Stroke{win::kVkLWin, false}});
  EXPECT_EQ(Heard(), (std::vector<std::pair<std::uint32_t, bool>>{{win::kVkLWin, true}}));
  sim::SetCapsLock(true);  // toggled on the lock screen
  sim::LeaveSecureDesktop();
  // Locking wraps the desktop switches: lock, switch away, switch back, unlock. The consent prompt
  // further down gives the two switches without the session notices.
  EXPECT_EQ(n.Take(), (std::vector<InputNotice>{InputNotice::SessionLock, InputNotice::DesktopSwitch,
                                                InputNotice::DesktopSwitch, InputNotice::SessionUnlock}));
  const win::KeyboardNow now = win::ReadKeyboard();
  EXPECT_FALSE(now.LWin);
  EXPECT_TRUE(now.Mods.CapsLock);

  // A key held into a consent prompt and let go there reads up afterwards.
  sim::Keys({sim::Stroke{win::kVkRShift, true}});
  EXPECT_EQ(win::ReadKeyboard().Mods.Held, win::kHeldRShift);
  sim::EnterSecureDesktop(sim::Secure::Consent);
  sim::Keys({sim::Stroke{win::kVkRShift, false}});
  sim::LeaveSecureDesktop();
  // The hook heard Shift go down but not up, so this value can only come from asking the system.
  EXPECT_EQ(win::ReadKeyboard().Mods.Held, 0);
  EXPECT_EQ(n.Take(), (std::vector<InputNotice>{InputNotice::DesktopSwitch, InputNotice::DesktopSwitch}));
}

TEST_F(System, WindowAboveTheProgramIsNeverHeard) {
  Notices n;
  auto hook = ListeningHook();
  // Being unseen depends on both sides: a window of high integrity is out of reach only while the
  // program itself is not elevated.
  sim::SetElevated(false);
  sim::Window admin;
  admin.hwnd = 0x20020;
  admin.thread = 202;
  admin.pid = 2002;
  admin.process = "regedit.exe";
  admin.integrity = sim::kHighIntegrity;
  // Remembers the window that had the focus at the start, to return to it later.
  const sim::Window plain = sim::Focused();

  sim::Keys({sim::Stroke{win::kVkLShift, true}});
  sim::Focus(admin);
  EXPECT_FALSE(win::InputUnseen(plain.pid));
  EXPECT_TRUE(win::InputUnseen(admin.pid));
  sim::Keys({sim::Stroke{win::kVkLShift, false}});
  sim::Keys(sim::Tap('A'));
  // The letter is small because Shift was let go in this window before A was tapped. The window
  // received the keys although the hook did not.
  EXPECT_EQ(sim::Text(admin.hwnd), "a");
  EXPECT_EQ(Heard(), (std::vector<std::pair<std::uint32_t, bool>>{{win::kVkLShift, true}}));
  // Its input is out of reach of injection too: accepted, and gone.
  win::Replacement r;
  r.Text = "b";
  // Success here does not mean that the text arrived. Unlike on the secure desktop, the caller
  // gets no error and has to ask InputUnseen.
  EXPECT_TRUE(win::Send(r).has_value());
  EXPECT_EQ(sim::Text(admin.hwnd), "a");

  sim::Focus(plain);
  EXPECT_EQ(win::ReadKeyboard().Mods.Held, 0);
  EXPECT_EQ(n.Take(), (std::vector<InputNotice>{InputNotice::ForegroundUnseen, InputNotice::ForegroundSeen}));
  // An elevated program hears an elevated window.
  sim::SetElevated(true);
  // The same process is visible now; only the program's own elevation has changed.
  EXPECT_FALSE(win::InputUnseen(admin.pid));
}

TEST_F(System, AltGrIsLeftCtrlThenRightAlt) {
  auto hook = ListeningHook();
  sim::SetLayout(sim::kGerman);
  sim::Keys(sim::AltGr('Q'));
  EXPECT_EQ(sim::Text(), "@");
  const std::vector<sim::Delivered> log = sim::KeyLog();
  // The entries are indexed below, so a shorter log has to end the test here.
  ASSERT_EQ(log.size(), 6u);
  EXPECT_EQ(log[0].key.VK, win::kVkLControl);
  // The Ctrl that comes with AltGr carries scan code 0x21D, not the 0x1D that the Ctrl keys have
  // in the other tests.
  EXPECT_EQ(log[0].key.Scan, 0x21Du);
  EXPECT_EQ(log[1].key.VK, win::kVkRMenu);
  EXPECT_TRUE(log[1].key.Extended);
  EXPECT_EQ(Heard(), (std::vector<std::pair<std::uint32_t, bool>>{{win::kVkLControl, true},
                                                                  {win::kVkRMenu, true},
                                                                  {'Q', true},
                                                                  {'Q', false},
                                                                  {win::kVkLControl, false},
                                                                  {win::kVkRMenu, false}}));
  // On a layout without AltGr the right Alt key is only itself.
  sim::Reset();
  auto again = ListeningHook();
  sim::Keys(sim::AltGr('Q'));
  // Four events are two keystrokes, right Alt and Q, each down and up. The two missing ones are
  // the Ctrl press and release that an AltGr layout adds.
  EXPECT_EQ(sim::KeyLog().size(), 4u);
  EXPECT_EQ(sim::Text(), "");
}

TEST_F(System, AltGrLayoutsTypeTheirCharacters) {
  const struct {
    win::LayoutHandle layout;
    const char* text;
  } cases[] = {
      {sim::kUSIntl, "café résumé 5 € señor über"},
      {sim::kGerman, "user@host {ä} 5 € größer"},
      {sim::kPolishProgrammers, "zażółć gęślą jaźń"},
      {sim::kPersianStandard, "عيسى\u200Dها \u200Eمتن\u200F"},
  };
  for (const auto& c : cases) {
    sim::Reset();
    sim::SetLayout(c.layout);
    // Without AltGr the case would not test what it is for, so this is checked before typing.
    ASSERT_TRUE(win::LayoutHasAltGr(c.layout)) << c.text;
    ASSERT_TRUE(sim::Type(c.text).has_value()) << c.text;
    EXPECT_EQ(sim::Text(), c.text);
  }
  EXPECT_FALSE(win::LayoutHasAltGr(sim::kUS));
  // The two simulated Persian layouts differ in this: Persian Standard has AltGr and this one does
  // not.
  EXPECT_FALSE(win::LayoutHasAltGr(sim::kPersian));
}

TEST(AltGrRunes, CharactersOfTheAltGrState) {
  const win::Modifiers ctrlAlt{false, true, true, win::kHeldLCtrl | win::kHeldRAlt};
  const win::Modifiers shiftCtrlAlt{true, true, true, win::kHeldLShift | win::kHeldLCtrl | win::kHeldRAlt};
  // Left Ctrl with left Alt reaches the same characters as the AltGr key, so the side of Alt must
  // not matter when both are down.
  const win::Modifiers leftCtrlAlt{false, true, true, win::kHeldLCtrl | win::kHeldLAlt};
  // The same state reads differently by layout: on German it selects the AltGr character, on US
  // the E key still gives a plain e.
  const win::Modifiers rightAltOnly{false, false, true, win::kHeldRAlt};
  const win::Modifiers ctrl{false, true, false, win::kHeldLCtrl};
  const struct {
    const char* name;
    std::uint32_t vk;
    win::Modifiers mods;
    win::LayoutHandle layout;
    std::u32string want;
  } cases[] = {
      {"US-International é", 'E', ctrlAlt, sim::kUSIntl, U"é"},
      {"with Shift É", 'E', shiftCtrlAlt, sim::kUSIntl, U"É"},
      {"German @", 'Q', ctrlAlt, sim::kGerman, U"@"},
      {"German € by left Ctrl and left Alt", 'E', leftCtrlAlt, sim::kGerman, U"€"},
      {"right Alt alone is AltGr", 'E', rightAltOnly, sim::kGerman, U"€"},
      {"a Ctrl+Alt shortcut gives nothing", 'S', ctrlAlt, sim::kGerman, U""},
      {"Ctrl alone still gives nothing", 'Q', ctrl, sim::kGerman, U""},
      {"Polish ł", 'L', ctrlAlt, sim::kPolishProgrammers, U"ł"},
      {"Persian Standard ى", 'D', ctrlAlt, sim::kPersianStandard, U"ى"},
      {"Persian Standard ZWJ", 'B', ctrlAlt, sim::kPersianStandard, U"\u200D"},
      {"no AltGr on US", 'E', ctrlAlt, sim::kUS, U""},
      {"US keeps Alt alone", 'E', rightAltOnly, sim::kUS, U"e"},
  };
  for (const auto& c : cases) {
    win::KeyEvent e;
    e.VK = c.vk;
    e.Down = true;
    const win::Runes r = win::RuneOf(e, c.mods, c.layout);
    EXPECT_EQ(std::u32string(r.begin(), r.end()), c.want) << c.name;
  }
}

TEST(AltGrTyping, CharactersThatNeedAltGrGoAsUnicodeEvents) {
  win::Replacement r;
  r.Text = "café";
  r.Layout = sim::kUSIntl;
  std::vector<win::KeyInput> want;
  // UnicodeInputs appends to the list it is given. The job has no erasing and no delimiter, so its
  // events are these alone, with c, a and f as Unicode too.
  win::UnicodeInputs("café", want);
  EXPECT_EQ(win::ReplacementInputs(r), want);
  // Without AltGr the same layout types keys.
  r.Text = "cafe";
  const std::vector<win::KeyInput> keys = win::ReplacementInputs(r);
  ASSERT_FALSE(keys.empty());
  // The virtual key of a letter is the code of its capital. A small c needs no Shift, so its key
  // is the very first event.
  EXPECT_EQ(keys.front().Vk, 'C');
}

TEST(StaleModifiers, JobPressesAgainOnlyKeysStillDown) {
  win::Replacement r;
  r.Erase = 1;
  r.Text = "x";
  r.DelimChar = U' ';
  // Left Shift and right Ctrl were down when the delimiter was typed. The checks below vary which
  // of them are still down when the events are built.
  r.DelimMods = win::Modifiers{true, true, false, win::kHeldLShift | win::kHeldRCtrl};
  constexpr std::uint32_t kUp = win::kKeyEventKeyUp;
  const win::KeyInput lshift = win::VkInput(win::kVkLShift, 0);
  const win::KeyInput rctrl = win::VkInput(win::kVkRControl, win::kKeyEventExtendedKey);
  // The last n events, where the modifiers come back. The list must hold at least n of them.
  auto tail = [](const std::vector<win::KeyInput>& in, std::size_t n) {
    return std::vector<win::KeyInput>(in.end() - static_cast<std::ptrdiff_t>(n), in.end());
  };
  // As recorded: both pressed again.
  EXPECT_EQ(tail(win::ReplacementInputs(r), 2), (std::vector<win::KeyInput>{lshift, rctrl}));
  // Ctrl's key-up was missed: only Shift comes back; both are let go first.
  const std::vector<win::KeyInput> in = win::ReplacementInputs(r, win::kHeldLShift);
  EXPECT_EQ(in[0], win::VkInput(win::kVkLShift, kUp));
  EXPECT_EQ(in[1], win::VkInput(win::kVkRControl, win::kKeyEventExtendedKey | kUp));
  EXPECT_EQ(in.back(), lshift);
  // With Ctrl still recorded as held, the end would be Shift and then Ctrl, as in the check above.
  EXPECT_NE(in[in.size() - 2], rctrl);
  // The user changed hands on Shift: the key down now is the one pressed again.
  win::Replacement bang = r;
  bang.DelimMods = win::Modifiers{true, false, false, win::kHeldRShift};
  // Ctrl is down now but was not part of the recorded modifiers, so it is left alone. Shift comes
  // before Ctrl in the order of pressing, so a Ctrl press would have shown up as the last event.
  EXPECT_EQ(win::ReplacementInputs(bang, win::kHeldLShift | win::kHeldLCtrl).back(), lshift);
  // A delimiter key typed with the modifiers lets go of the stale one after it.
  win::Replacement enter = r;
  enter.DelimChar = 0;
  enter.DelimVK = win::kVkReturn;
  // Enter is still pressed with both modifiers, as it was typed. Afterwards Ctrl is released
  // because the user no longer holds it, and Shift stays down.
  EXPECT_EQ(tail(win::ReplacementInputs(enter, win::kHeldLShift), 3),
            (std::vector<win::KeyInput>{win::VkInput(win::kVkReturn, 0), win::VkInput(win::kVkReturn, kUp),
                                        win::VkInput(win::kVkRControl, win::kKeyEventExtendedKey | kUp)}));
}

TEST_F(System, SendLeavesNoKeyDownThatTheUserLetGo) {
  // The job was planned with Shift held; Shift went up on the secure desktop.
  sim::Keys({sim::Stroke{win::kVkLShift, true}});
  sim::EnterSecureDesktop(sim::Secure::Consent);
  sim::Keys({sim::Stroke{win::kVkLShift, false}});
  sim::LeaveSecureDesktop();
  sim::SetText("teh");
  win::Replacement r;
  r.Erase = 3;
  r.Text = "The";
  r.DelimChar = U'.';
  r.Layout = sim::kUS;
  r.DelimMods = win::Modifiers{true, false, false, win::kHeldLShift};
  // No set of held keys is passed in, so the outcome checked below depends on Send finding out for
  // itself that Shift is up.
  ASSERT_TRUE(win::Send(r).has_value());
  EXPECT_EQ(sim::Text(), "The.");
  EXPECT_FALSE(sim::KeyHeld(win::kVkShift));
}

}  // namespace
}  // namespace halvex
