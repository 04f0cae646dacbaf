// Key events as typed characters, the event sequences of typing jobs, and the
// key geometry, on the simulated US and Persian layouts.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/keyboard.hpp"
#include "sim.hpp"
#include "win/input.hpp"

namespace halvex {
namespace {

using win::KeyInput;
using win::MakeKeyInput;
using win::VkInput;

// The three key event flags under short names, because the expected sequences below combine them
// with | again and again.
constexpr std::uint32_t kUp = win::kKeyEventKeyUp;
constexpr std::uint32_t kUni = win::kKeyEventUnicode;
constexpr std::uint32_t kExt = win::kKeyEventExtendedKey;

// One full keystroke by virtual key: the key going down, then the same key with the key-up flag.
std::vector<KeyInput> Press(std::uint32_t vk) { return {VkInput(vk, 0), VkInput(vk, kUp)}; }
// One UTF-16 unit as text: the virtual key is 0 and the unit sits where a scan code would, with
// the Unicode flag on both the down and the up. The parameter holds 16 bits, so a character beyond
// U+FFFF takes two calls, one for each surrogate.
std::vector<KeyInput> Uni(std::uint16_t unit) { return {MakeKeyInput(0, unit, kUni), MakeKeyInput(0, unit, kUni | kUp)}; }
// Joins the parts in the order given. A part can also be a bare brace list of events, which is how
// the cases put a lone modifier press or release between whole keystrokes.
std::vector<KeyInput> Cat(std::initializer_list<std::vector<KeyInput>> parts) {
  std::vector<KeyInput> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Compares the planned events one by one, without sending anything. The plan has a fixed order:
// release the held modifiers, Backspaces, text, delimiter. The modifiers go down again after a
// delimiter character, but before a delimiter key.
TEST(Replacement, EventSequences) {
  // The base job that several others copy: three Backspaces, T, H, E and a space, which makes
  // seven keystrokes or fourteen events.
  win::Replacement the;
  the.Erase = 3;
  the.Text = "the";
  the.DelimChar = U' ';
  the.Layout = sim::kUS;

  // Layout 0 names no layout to look keys up in, so the text and the space turn into Unicode
  // events. The Backspaces are still key presses.
  win::Replacement unicode = the;
  unicode.Layout = 0;

  // With no text and nothing to erase, just the modifiers and the delimiter key are left. Shift is
  // set without saying which side is held, so the generic Shift key is expected.
  win::Replacement enter;
  enter.DelimVK = 0x0D;
  enter.DelimMods.Shift = true;

  win::Replacement padEnter;
  padEnter.DelimVK = 0x0D;
  // Puts the extended flag on both the down and the up of the delimiter key.
  padEnter.ExtDelim = true;
  // Positional values are Shift, Ctrl and Alt. The modifiers are released and pressed again in
  // that same order, Shift before Ctrl.
  padEnter.DelimMods = win::Modifiers{true, true, false};

  win::Replacement capital;
  capital.Text = "I";
  capital.Layout = sim::kUS;

  win::Replacement persian;
  persian.Text = "سلام";
  persian.Layout = sim::kPersian;

  // The zero-width non-joiner has no key on this simulated layout. One such character is enough to
  // send the whole text as Unicode, even the letters that do have keys, here six units in all.
  win::Replacement halfSpace = persian;
  halfSpace.Text = "می\u200Cروم";

  // U+1F600 less 0x10000 is 0xF600; its upper ten bits, 0x3D, give 0xD83D and its lower ten,
  // 0x200, give 0xDE00. Each half goes down and up before the next one starts.
  win::Replacement emoji;
  emoji.Text = "😀";
  emoji.Layout = sim::kUS;

  // The sides held while the delimiter was typed: released before the
  // erasing, down again at the end.
  win::Modifiers rightShift;
  // The arguments are virtual key, scan code, extended flag and down. Right Shift is not an
  // extended key; its scan code 0x36 differs from the 0x2A of the left one.
  rightShift.Track(win::kVkRShift, 0x36, false, true);
  // The right Shift must be up while the lower-case text is typed, or the letters would come out
  // as capitals. The '!' then brings a generic Shift of its own around the 1 key, and the right
  // Shift follows last.
  win::Replacement bang = the;
  bang.DelimChar = U'!';
  bang.DelimMods = rightShift;

  // The right key was tracked first, yet the expected events name the left one first: the order is
  // fixed by side and not by when the keys were pressed.
  win::Modifiers bothShifts = rightShift;
  bothShifts.Track(win::kVkLShift, 0x2A, false, true);
  win::Replacement shiftEnter;
  shiftEnter.DelimVK = win::kVkReturn;
  shiftEnter.DelimMods = bothShifts;

  win::Modifiers rightCtrl;
  rightCtrl.Track(win::kVkRControl, 0x1D, true, true);
  // A delimiter character is typed while the modifiers are still up, so the space is plain and
  // Ctrl returns after it. A delimiter key such as Enter or Tab is pressed with the modifiers down
  // again.
  win::Replacement ctrlSpace = the;
  ctrlSpace.DelimMods = rightCtrl;

  win::Modifiers rightAlt;
  rightAlt.Track(win::kVkMenu, 0x38, true, true);  // the generic key with the extended flag
  // The recorded side decides the key that is sent: the generic Alt that was tracked leaves as the
  // right Alt key, with the extended flag.
  win::Replacement altTab;
  altTab.DelimVK = win::kVkTab;
  altTab.DelimMods = rightAlt;

  // Under Caps Lock a letter key would give the other case, so neither the text nor the delimiter
  // can rely on keys. Erase is 0 to leave the Backspaces out of the comparison.
  win::Replacement capsOn = the;
  capsOn.Erase = 0;
  capsOn.Text = "I";
  capsOn.DelimMods.CapsLock = true;

  win::Replacement dont = the;
  dont.Erase = 0;
  dont.Text = "don't";
  // The apostrophe is a dead key here and would wait for the next letter instead of typing itself.
  // The text falls back to Unicode, while the space, judged separately, remains a key press.
  win::Replacement dontIntl = dont;
  dontIntl.Layout = sim::kUSIntl;
  // The double quote is the shifted state of the same dead key. With DelimChar at 0 nothing
  // follows it.
  win::Replacement quoteIntl = dontIntl;
  quoteIntl.Text = "\"";
  quoteIntl.DelimChar = 0;
  // The 'a' goes as Unicode together with the kana, again because the text is sent in one way
  // throughout; the space is still a key.
  win::Replacement kana = dontIntl;
  kana.Text = "a\uFF71";
  kana.Layout = sim::kJapanese;

  const struct {
    const char* name;
    win::Replacement r;
    std::vector<KeyInput> want;
  } cases[] = {
      {"US layout types keys",
       the,
       Cat({Press(win::kVkBack), Press(win::kVkBack), Press(win::kVkBack), Press('T'), Press('H'), Press('E'),
            Press(win::kVkSpace)})},
      {"layout 0 types Unicode events",
       unicode,
       Cat({Press(win::kVkBack), Press(win::kVkBack), Press(win::kVkBack), Uni('t'), Uni('h'), Uni('e'), Uni(' ')})},
      {"delimiter key with Shift, which stays down",
       enter,
       {VkInput(win::kVkShift, kUp), VkInput(win::kVkShift, 0), VkInput(0x0D, 0), VkInput(0x0D, kUp)}},
      {"extended delimiter key with two modifiers left down",
       padEnter,
       {VkInput(win::kVkShift, kUp), VkInput(win::kVkControl, kUp), VkInput(win::kVkShift, 0),
        VkInput(win::kVkControl, 0), VkInput(0x0D, kExt), VkInput(0x0D, kExt | kUp)}},
      {"right Shift held: released by its own key, typed '!' with Shift, down again",
       bang,
       Cat({{VkInput(win::kVkRShift, kUp)}, Press(win::kVkBack), Press(win::kVkBack), Press(win::kVkBack),
            Press('T'), Press('H'), Press('E'),
            {VkInput(win::kVkShift, 0), VkInput('1', 0), VkInput('1', kUp), VkInput(win::kVkShift, kUp),
             VkInput(win::kVkRShift, 0)}})},
      {"both Shift keys held around a delimiter key",
       shiftEnter,
       {VkInput(win::kVkLShift, kUp), VkInput(win::kVkRShift, kUp), VkInput(win::kVkLShift, 0),
        VkInput(win::kVkRShift, 0), VkInput(0x0D, 0), VkInput(0x0D, kUp)}},
      {"right Ctrl is an extended key; the space is typed without it",
       ctrlSpace,
       Cat({{VkInput(win::kVkRControl, kExt | kUp)}, Press(win::kVkBack), Press(win::kVkBack), Press(win::kVkBack),
            Press('T'), Press('H'), Press('E'), Press(win::kVkSpace), {VkInput(win::kVkRControl, kExt)}})},
      {"right Alt from the generic key with the extended flag",
       altTab,
       {VkInput(win::kVkRMenu, kExt | kUp), VkInput(win::kVkRMenu, kExt), VkInput(win::kVkTab, 0),
        VkInput(win::kVkTab, kUp)}},
      {"Caps Lock on: text and delimiter as Unicode events", capsOn, Cat({Uni('I'), Uni(' ')})},
      {"an apostrophe is a key on the US layout",
       dont,
       Cat({Press('D'), Press('O'), Press('N'), Press(0xDE), Press('T'), Press(win::kVkSpace)})},
      {"and a dead key on US-International: Unicode events",
       dontIntl,
       Cat({Uni('d'), Uni('o'), Uni('n'), Uni('\''), Uni('t'), Press(win::kVkSpace)})},
      {"a shifted dead key too", quoteIntl, Uni('"')},
      {"a character in a shift state beyond Shift, Ctrl and Alt", kana, Cat({Uni('a'), Uni(0xFF71), Press(win::kVkSpace)})},
      {"a capital needs Shift around its key",
       capital,
       {VkInput(win::kVkShift, 0), VkInput('I', 0), VkInput('I', kUp), VkInput(win::kVkShift, kUp)}},
      {"Persian letters as keys of the Persian layout",
       persian,
       Cat({Press('S'), Press('G'), Press('H'), Press('L')})},
      {"a half-space without key makes the whole text Unicode",
       halfSpace,
       Cat({Uni(0x0645), Uni(0x06CC), Uni(0x200C), Uni(0x0631), Uni(0x0648), Uni(0x0645)})},
      {"emoji as a surrogate pair", emoji, Cat({Uni(0xD83D), Uni(0xDE00)})},
  };
  for (const auto& c : cases) {
    // Vector equality checks the count, the order and the flags of the events, so one extra key-up
    // fails the case.
    EXPECT_EQ(win::ReplacementInputs(c.r), c.want) << c.name;
  }
}

// Sends whole jobs to the simulated field and checks the text that results, along with the keys
// left down. It tests the effect of the sequences that the test above spells out.
TEST(Replacement, TypedIntoTheField) {
  sim::Reset();
  // The modifiers of a job as the controller records them from the keys held.
  auto holding = [](std::initializer_list<std::uint32_t> vks, bool capsLock = false) {
    win::Modifiers m;
    // Right Shift is given its scan code and the codes 0xA3 and 0xA5 the extended flag, which mark
    // a right-hand key for Track. Any other key is passed with neither.
    for (std::uint32_t vk : vks) m.Track(vk, vk == win::kVkRShift ? 0x36 : 0, vk == 0xA3 || vk == 0xA5, true);
    m.CapsLock = capsLock;
    return m;
  };
  const struct {
    const char* before;
    std::vector<std::uint32_t> held;  // physical keys down while the job is typed
    bool capsLock;
    // The rows fill this by position: Erase, Text, DelimVK, DelimChar, ExtDelim, DelimMods,
    // Layout. {3, "the", 0, U' ', false, {}, sim::kUS} erases three characters and types "the" and
    // a space. Moving a field in Replacement would change what the rows mean. Erase counts
    // characters and not UTF-16 units: 1 removes a whole emoji.
    win::Replacement r;
    const char* want;
  } cases[] = {
      {"teh", {}, false, {3, "the", 0, U' ', false, {}, sim::kUS}, "the "},
      {"teh", {win::kVkLShift}, false, {3, "The", 0, U'.', false, holding({win::kVkLShift}), 0}, "The."},
      {"teh", {win::kVkRShift}, false, {3, "the", 0, U'!', false, holding({win::kVkRShift}), sim::kUS}, "the!"},
      {"teh", {win::kVkLShift}, false, {3, "the", 0, U'!', false, holding({win::kVkLShift}), sim::kUS}, "the!"},
      {"one teh", {win::kVkRControl}, false, {3, "the", 0, U' ', false, holding({win::kVkRControl}), sim::kUS},
       "one the "},
      {"teh", {win::kVkRShift}, false, {3, "the", win::kVkReturn, 0, false, holding({win::kVkRShift}), sim::kUS},
       "the\n"},
      {"TEH", {}, true, {3, "THE", 0, U' ', false, holding({}, true), sim::kUS}, "THE "},
      {"i", {}, true, {1, "I", 0, U' ', false, holding({}, true), sim::kUS}, "I "},
      {"oclock", {}, false, {6, "o'clock", 0, U' ', false, {}, sim::kUSIntl}, "o'clock "},
      {"سلم", {}, false, {3, "سلام", 0, U' ', false, {}, sim::kPersian}, "سلام "},
      {"میروم", {}, false, {5, "می\u200Cروم", 0, U' ', false, {}, sim::kPersian}, "می\u200Cروم "},
      {"word", {}, false, {0, "", win::kVkReturn, 0, false, {}, 0}, "word\n"},
      {"😀", {}, false, {1, "🙂", 0, 0, false, {}, 0}, "🙂"},
  };
  for (const auto& c : cases) {
    sim::Reset();
    // The field types with its own layout, which a job for it carries.
    sim::SetLayout(c.r.Layout == 0 ? sim::kUS : c.r.Layout);
    sim::SetText(c.before);
    sim::SetCapsLock(c.capsLock);
    // The keys go down before the job is sent and match its DelimMods, as they would when a user
    // is still holding Shift or Ctrl from typing the delimiter.
    for (std::uint32_t vk : c.held) sim::Keys({sim::Stroke{vk, true}});
    // A failed send ends the test here, since the text and key checks that follow would say
    // nothing about the job.
    ASSERT_TRUE(win::Send(c.r).has_value()) << c.before;
    EXPECT_EQ(sim::Text(), c.want) << c.before;
    // Every key the user holds is down after the job, and nothing else is.
    for (std::uint32_t vk : {win::kVkLShift, win::kVkRShift, win::kVkLControl, win::kVkRControl}) {
      // The sides are checked separately. In a row that holds the right Shift and types '!', the
      // right key must be down afterwards and the left one up, although the job released and
      // pressed Shift in between.
      const bool held = std::find(c.held.begin(), c.held.end(), vk) != c.held.end();
      EXPECT_EQ(sim::KeyHeld(vk), held) << c.before << " key " << std::hex << vk;
    }
  }
  // The last case leaves its text and layout in the simulator, which is shared with the tests that
  // run later.
  sim::Reset();
}

TEST(ReplayAll, KeepsOrderAndSenseAndSkipsSynthetic) {
  auto ev = [](std::uint32_t vk, std::uint32_t scan, bool down, bool ext, bool injected) {
    win::KeyEvent e;
    e.VK = vk;
    e.Scan = scan;
    e.Down = down;
    e.Extended = ext;
    e.Injected = injected;
    return e;
  };
  // Five events go in and four come out. The presses of A and the right arrow overlap, so an
  // implementation that grouped the events by key would fail the comparison.
  const std::vector<win::KeyEvent> held = {
      ev('A', 0x1E, true, false, false), ev(0, 0x41, true, false, true),  // synthetic: dropped
      ev(win::kVkRight, 0x4D, true, true, false), ev('A', 0x1E, false, false, false),
      ev(win::kVkRight, 0x4D, false, true, false)};
  EXPECT_EQ(win::ReplayInputs(held),
            (std::vector<KeyInput>{MakeKeyInput('A', 0x1E, 0), MakeKeyInput(win::kVkRight, 0x4D, kExt),
                                   MakeKeyInput('A', 0x1E, kUp), MakeKeyInput(win::kVkRight, 0x4D, kExt | kUp)}));
  // A list of nothing but synthetic events yields no input at all, not an empty event.
  EXPECT_TRUE(win::ReplayInputs(std::vector<win::KeyEvent>{ev(0, 1, true, false, true)}).empty());
}

// A held key that carries its character goes out again as that character,
// down and up as it was; a key that came back as a Unicode event goes as that
// unit again; every other key by its virtual key and scan code.
TEST(ReplayAll, KeysCarryingTheirCharacterGoAsUnicode) {
  // Text is the character the key carries, with 0 for none. The extended flag keeps its default
  // because no key here needs it.
  auto ev = [](std::uint32_t vk, std::uint32_t scan, bool down, char32_t text, bool injected = false) {
    win::KeyEvent e;
    e.VK = vk;
    e.Scan = scan;
    e.Down = down;
    e.Text = text;
    e.Injected = injected;
    return e;
  };
  const std::uint32_t uni = win::kKeyEventUnicode;
  // Seven events become eight inputs. The packet events are injected but are still replayed, with
  // the unit 0x0627 taken from their scan code. The last event is the press of a character beyond
  // U+FFFF, so it gives two downs, 0xD83D and 0xDE00, and no up.
  const std::vector<win::KeyEvent> held = {
      ev(0xDF, 0x60, true, U'\u0631'), ev(0xA0, 0x2A, true, 0),  ev(0xDF, 0x60, false, U'\u0631'),
      ev(0xA0, 0x2A, false, 0),        ev(win::kVkPacket, 0x0627, true, 0, true),
      ev(win::kVkPacket, 0x0627, false, 0, true), ev(0xDF, 0x60, true, U'\U0001F600')};
  EXPECT_EQ(win::ReplayInputs(held),
            (std::vector<KeyInput>{MakeKeyInput(0, 0x0631, uni), MakeKeyInput(0xA0, 0x2A, 0),
                                   MakeKeyInput(0, 0x0631, uni | kUp), MakeKeyInput(0xA0, 0x2A, kUp),
                                   MakeKeyInput(0, 0x0627, uni), MakeKeyInput(0, 0x0627, uni | kUp),
                                   MakeKeyInput(0, 0xD83D, uni), MakeKeyInput(0, 0xDE00, uni)}));
}

// Under a layout that has its own key for what a key typed, the key goes out
// again as itself, whatever the modifiers; only a character the layout gives
// no key of its own would go as text.
TEST(ReplayChar, TheLayoutsOwnKeysGoByTheirKey) {
  sim::Reset();
  struct Case {
    const char* name;
    std::uint32_t vk;
    win::Modifiers mods;
    win::LayoutHandle layout;
    // False in the release row alone, which shows that a key-up is answered with 0 as well.
    bool down;
  };
  // The fourth value records which side is held, next to the flag that says Shift is in force at
  // all.
  const win::Modifiers shift{true, false, false, win::kHeldLShift};
  const win::Modifiers ctrl{false, true, false, win::kHeldLCtrl};
  const Case cases[] = {
      {"US letter", 'A', {}, sim::kUS, true},
      {"US capital", 'A', shift, sim::kUS, true},
      {"shortcut", 'A', ctrl, sim::kUS, true},
      {"Persian letter", 'H', {}, sim::kPersian, true},
      {"Persian shifted letter", 'H', shift, sim::kPersian, true},
      {"space", win::kVkSpace, {}, sim::kUS, true},
      {"dead key", 0xDE, {}, sim::kUSIntl, true},
      {"release", 'A', {}, sim::kUS, false},
      {"key that types nothing", win::kVkLeft, {}, sim::kUS, true},
      {"keypad digit", 0x61, {}, sim::kUS, true},
      {"keypad point", 0x6E, {}, sim::kUS, true},
  };
  for (const Case& c : cases) {
    win::KeyEvent e;
    e.VK = c.vk;
    e.Down = c.down;
    // Zero means there is no character to send. In the replay test above, an event whose Text is 0
    // goes out by its virtual key and scan code.
    EXPECT_EQ(win::ReplayChar(e, c.mods, c.layout), 0u) << c.name;
  }
  sim::Reset();
}

// Under a layout with AltGr a printable key goes out again as its character:
// sent by its key, it would type what the keys down when it is read give it,
// and an AltGr press typed after it may be read first. Shortcuts, dead keys
// and keys that type nothing still go by their key.
TEST(ReplayChar, UnderAnAltGrLayoutKeysGoAsTheirCharacter) {
  sim::Reset();
  const win::Modifiers shift{true, false, false, win::kHeldLShift};
  const win::Modifiers ctrl{false, true, false, win::kHeldLCtrl};
  const struct {
    const char* name;
    std::uint32_t vk;
    win::Modifiers mods;
    // The character to send, or 0 where the key itself has to go out. The dead key gives 0 because
    // it types nothing by itself until another key follows.
    char32_t want;
  } cases[] = {
      {"letter", 'C', {}, U'c'},
      {"capital", 'C', shift, U'C'},
      {"space", win::kVkSpace, {}, U' '},
      {"shortcut", 'C', ctrl, 0},
      {"dead key", 0xDE, {}, 0},
      {"key that types nothing", win::kVkLeft, {}, 0},
  };
  for (const auto& c : cases) {
    win::KeyEvent e;
    e.VK = c.vk;
    e.Down = true;
    // US-International is one of the simulated layouts with AltGr. On the US layout in the test
    // above, the plain letter, the capital and the space give 0 instead.
    EXPECT_EQ(win::ReplayChar(e, c.mods, sim::kUSIntl), c.want) << c.name;
  }
  sim::Reset();
}

TEST(Modifiers, TrackEachSideAndTheCapsLockToggle) {
  // The fields stand in the order of Track's arguments, so an event reads like the call it
  // becomes.
  struct Ev {
    std::uint32_t vk, scan;
    bool ext, down;
  };
  const struct {
    const char* name;
    std::vector<Ev> events;
    bool shift, ctrl, alt;
    // A bit for each side that is down. The shift, ctrl and alt flags follow from it: after right
    // down, left down, left up, the right bit remains and shift is still true.
    std::uint8_t held;
    // Changes on a press while the key was up. Down, down, up is one press with a repeat and ends
    // on; two separate presses end off.
    bool capsLock;
  } cases[] = {
      {"releasing one Shift leaves the other in force",
       {{0xA1, 0x36, false, true}, {0xA0, 0x2A, false, true}, {0xA0, 0x2A, false, false}},
       true, false, false, win::kHeldRShift, false},
      {"a generic release acts on the left key", {{0xA1, 0x36, false, true}, {0x10, 0, false, false}},
       true, false, false, win::kHeldRShift, false},
      {"generic Shift with the right scan code", {{0x10, 0x36, false, true}}, true, false, false, win::kHeldRShift,
       false},
      {"generic Ctrl and Alt with the extended flag are the right keys",
       {{0x11, 0x1D, true, true}, {0x12, 0x38, true, true}, {0x12, 0x38, false, true}},
       false, true, true, win::kHeldRCtrl | win::kHeldRAlt | win::kHeldLAlt, false},
      {"Caps Lock toggles once per press, not on auto-repeat",
       {{0x14, 0x3A, false, true}, {0x14, 0x3A, false, true}, {0x14, 0x3A, false, false}},
       false, false, false, 0, true},
      {"and back off at the next press",
       {{0x14, 0x3A, false, true}, {0x14, 0x3A, false, false}, {0x14, 0x3A, false, true}, {0x14, 0x3A, false, false}},
       false, false, false, 0, false},
      {"other keys change nothing", {{'A', 0x1E, false, true}, {win::kVkPacket, 'a', false, true}}, false, false,
       false, 0, false},
  };
  for (const auto& c : cases) {
    // Starting from a fresh state, with no key down and Caps Lock off, lets the rows give absolute
    // results.
    win::Modifiers m;
    for (const Ev& e : c.events) m.Track(e.vk, e.scan, e.ext, e.down);
    EXPECT_EQ(m, (win::Modifiers{c.shift, c.ctrl, c.alt, c.held, c.capsLock})) << c.name;
  }
}

TEST(KeyEvent, FromHookValues) {
  const struct {
    // The rows combine bits: 0x80 goes with a key-up, 0x20 with Alt being down, 0x10 with
    // injection and 0x01 with an extended key. So 0xA0 is a key-up while Alt is down, and 0x11 an
    // injected extended key.
    std::uint32_t flags;
    std::uint64_t msg;
    // Injection alone does not make an event synthetic: the injected right arrow is not, while the
    // injected event with virtual key 0 is.
    bool down, injected, extended, alt, synthetic;
    std::uint32_t vk;
  } cases[] = {
      {0x00, win::kWmKeyDown, true, false, false, false, false, 'A'},
      {0x80, win::kWmKeyUp, false, false, false, false, false, 'A'},
      {0x20, win::kWmSysKeyDown, true, false, false, true, false, 'A'},
      {0xA0, win::kWmSysKeyUp, false, false, false, true, false, 'A'},
      {0x11, win::kWmKeyDown, true, true, true, false, false, win::kVkRight},
      {0x10, win::kWmKeyDown, true, true, false, false, true, 0},
  };
  for (const auto& c : cases) {
    const win::KeyEvent e = win::KeyEventOf(c.vk, 0x1E, c.flags, 1234, c.msg);
    EXPECT_EQ(e.Down, c.down) << c.msg;
    EXPECT_EQ(e.Injected, c.injected) << c.flags;
    EXPECT_EQ(e.Extended, c.extended) << c.flags;
    EXPECT_EQ(e.AltDown, c.alt) << c.flags;
    EXPECT_EQ(e.Synthetic(), c.synthetic) << c.flags;
    EXPECT_EQ(e.Msg, c.msg);
  }
}

TEST(RuneOf, CharactersOfKeysUnderLayouts) {
  const struct {
    const char* name;
    std::uint32_t vk;
    // Rows with three values leave Held at its default, so the character follows from the flags
    // alone. The fifth value is Caps Lock.
    win::Modifiers mods;
    win::LayoutHandle layout;
    std::u32string want;
    // Tells a dead key from a key that types nothing, as both come with an empty string.
    bool dead;
  } cases[] = {
      {"a", 'A', {}, sim::kUS, U"a", false},
      {"A with Shift", 'A', {true, false, false}, sim::kUS, U"A", false},
      {"Ctrl gives nothing", 'A', {false, true, false}, sim::kUS, U"", false},
      {"except for the space bar", win::kVkSpace, {false, true, false}, sim::kUS, U" ", false},
      {"Alt alone keeps the character", 'A', {false, false, true}, sim::kUS, U"a", false},
      {"Backspace is a control character", win::kVkBack, {}, sim::kUS, U"\b", false},
      {"Enter is a carriage return", win::kVkReturn, {}, sim::kUS, U"\r", false},
      {"Persian letter", 'A', {}, sim::kPersian, U"ش", false},
      {"Persian shifted letter", 'H', {true, false, false}, sim::kPersian, U"آ", false},
      {"Persian digit", '4', {}, sim::kPersian, U"۴", false},
      {"dead key", 0xDE, {}, sim::kUSIntl, U"", true},
      {"Caps Lock makes a capital", 'A', {false, false, false, 0, true}, sim::kUS, U"A", false},
      {"and Shift a small letter again", 'A', {true, false, false, 0, true}, sim::kUS, U"a", false},
      {"Caps Lock leaves digits", '1', {false, false, false, 0, true}, sim::kUS, U"1", false},
      {"and Persian letters", 'A', {false, false, false, 0, true}, sim::kPersian, U"ش", false},
      {"no virtual key", 0, {}, sim::kUS, U"", false},
      {"Unicode packet", win::kVkPacket, {}, sim::kUS, U"", false},
      {"layout 0 is US", 'Q', {}, 0, U"q", false},
  };
  for (const auto& c : cases) {
    win::KeyEvent e;
    e.VK = c.vk;
    e.Down = true;
    const win::Runes r = win::RuneOf(e, c.mods, c.layout);
    // The runes are copied into a string so that an empty result and a one-character result
    // compare in the same way.
    EXPECT_EQ(std::u32string(r.begin(), r.end()), c.want) << c.name;
    EXPECT_EQ(r.Dead, c.dead) << c.name;
  }
}

TEST(Keyboard, NeighbouringKeys) {
  const struct {
    win::LayoutHandle layout;
    char32_t a, b;
    // Adjacency is about characters on keys. 'a' and 'A' share a key and count as neighbours,
    // while 'a' is not its own neighbour. A character without a key on the layout has none, and
    // neither pair with the space bar or the non-joiner counts.
    bool want;
  } cases[] = {
      {sim::kUS, U's', U'd', true},   {sim::kUS, U's', U'f', false}, {sim::kUS, U'q', U'a', true},
      {sim::kUS, U'e', U'a', true},   {sim::kUS, U'r', U'a', false}, {sim::kUS, U'1', U'q', true},
      {sim::kUS, U'1', U'e', true},   {sim::kUS, U'a', U'z', true},  {sim::kUS, U'a', U'a', false},
      {sim::kUS, U'a', U'A', true},   {sim::kUS, U'p', U'[', true},  {sim::kUS, U'm', U',', true},
      {sim::kUS, U' ', U'a', false},  {sim::kUS, U'ش', U'س', false},
      {sim::kPersian, U'ش', U'س', true}, {sim::kPersian, U'ش', U'ض', true},
      {sim::kPersian, U'ش', U'ب', false}, {sim::kPersian, U'\u200C', U'س', false},
  };
  for (const auto& c : cases) {
    app::LayoutKeyboard kb;
    // The same two Persian letters are neighbours under the Persian layout and not under US, so
    // the layout has to be set before asking.
    kb.SetLayout(c.layout);
    EXPECT_EQ(kb.Adjacent(c.a, c.b), c.want)
        << std::hex << static_cast<unsigned>(c.a) << " " << static_cast<unsigned>(c.b) << " layout " << c.layout;
  }
}

TEST(Keyboard, PlacesFollowTheLayout) {
  auto kb = std::make_shared<app::LayoutKeyboard>();
  // A new keyboard starts at layout 0, and the places below show that it answers with the US keys.
  EXPECT_EQ(kb->Layout(), 0u);
  EXPECT_EQ(kb->Pos(U'1'), (win::KeyPos{2, 0}));
  // Positions count two units to a key and two to a row. From A at 2 to L is eight keys, so L is
  // at 2 + 8 * 2 = 18; the digits are in row 0, then come 2, 4 and 6.
  EXPECT_EQ(kb->Pos(U'q'), (win::KeyPos{0, 2}));
  EXPECT_EQ(kb->Pos(U'z'), (win::KeyPos{4, 6}));
  EXPECT_EQ(kb->Pos(U'l'), (win::KeyPos{18, 4}));
  EXPECT_FALSE(kb->Pos(U'ش').has_value());
  kb->SetLayout(sim::kPersian);
  EXPECT_EQ(kb->Pos(U'ش'), (win::KeyPos{2, 4}));  // the A key
  // A place found under the previous layout must not survive the switch: q was looked up above and
  // has no key now.
  EXPECT_FALSE(kb->Pos(U'q').has_value());
  kb->SetLayout(sim::kPersian);  // same handle: caches kept
  EXPECT_EQ(kb->Pos(U'ل'), (win::KeyPos{10, 4}));
}

}  // namespace
}  // namespace halvex
