// The keys of the suggestion card.
#include "fixture.hpp"

namespace halvex::app::testing {
namespace {

using sim::Stroke;

// The left operand is a copy that grows and is handed on, so a chain of taps joins up in the order
// written and its operands stay unchanged.
std::vector<Stroke> operator+(std::vector<Stroke> a, const std::vector<Stroke>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

class Card : public Controller {
 protected:
  // Starts and offers the card for "helo" (three candidates, kept in items).
  void offerHelo() {
    start();
    // The space ends the word, and that is when the card is offered. type() also drains, so the
    // state can be read on the next line.
    type("helo ");
    ASSERT_TRUE(sim::CardState().visible);
    // Copied while the card is up, because the tests compare the text with these candidates after
    // the card has closed.
    items = sim::CardState().items;
    ASSERT_EQ(items.size(), 3u);
    advance(config::kCardMinMs);  // on screen long enough to be read
  }
  std::vector<std::string> items;
  // The controller's own view of the offer. Tests check it beside sim::CardState().visible, so a
  // hidden window cannot pass while the controller still holds an offer.
  bool offered() {
    return a->Card().Active();
  }
};

TEST_F(Card, KeysPickACandidate) {
  struct Case {
    const char* name;
    std::vector<Stroke> keys;
    // Zero-based index into items of the candidate that must be typed.
    int row;
  };
  // The first row is selected at the start. Three downs go from 0 to 1, 2 and back to 0; one up
  // goes from 0 to 2. A digit picks its row directly, so 2 gives index 1.
  const Case cases[] = {
      {"enter takes the first", sim::Tap(win::kVkReturn), 0},
      {"down down enter takes the third", sim::Tap(win::kVkDown) + sim::Tap(win::kVkDown) + sim::Tap(win::kVkReturn),
       2},
      {"down three times wraps to the first",
       sim::Tap(win::kVkDown) + sim::Tap(win::kVkDown) + sim::Tap(win::kVkDown) + sim::Tap(win::kVkTab), 0},
      {"up wraps to the last", sim::Tap(win::kVkUp) + sim::Tap(win::kVkTab), 2},
      {"digit 2", sim::Tap('2'), 1},
      {"shift+2 still takes the second", sim::Chord({win::kVkLShift}, '2'), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets an empty desktop, and offerHelo() starts a new controller, so the text and
    // counters below belong to this case alone.
    sim::Reset();
    offerHelo();
    keys(c.keys);
    const std::string& item = items[static_cast<std::size_t>(c.row)];
    EXPECT_EQ(sim::Text(), item + " ");
    EXPECT_FALSE(sim::CardState().visible);
    EXPECT_FALSE(offered());
    EXPECT_EQ(a->Count().accepted.load(), 1);
    EXPECT_TRUE(logged("accepted \"" + item + "\" for \"helo\""));
    // The five erased characters are the four letters of "helo" and the space that is already on
    // screen.
    EXPECT_TRUE(logged("inject erase=5 text=\"" + item + "\" delim=' ' delimVK=0 for \"helo\""));
    // The word and its space are erased, the candidate and the space typed as Unicode events.
    const auto job = lastJob();
    // Five backspaces, pressed and released, make 10 events; each letter and the final space add
    // two more. A five-letter candidate gives 10 + 2 * 6 = 22. Counting bytes works because the
    // candidates are ASCII.
    ASSERT_EQ(job.size(), 10u + 2 * (item.size() + 1));
    // Index 10 is the first event after the backspaces. It has no virtual key, and the character
    // travels in the scan field.
    EXPECT_EQ(job[10], win::MakeKeyInput(0, static_cast<std::uint16_t>(item[0]), win::kKeyEventUnicode));
    EXPECT_EQ(job.back(), win::MakeKeyInput(0, ' ', win::kKeyEventUnicode | win::kKeyEventKeyUp));
    a->Stop();
  }
}

TEST_F(Card, OtherKeysDismissAndAreTyped) {
  struct Case {
    const char* name;
    std::vector<Stroke> keys;
    const char* want;
  };
  // With three candidates, 5 names no row, so it is typed like any other key. The arrow closes the
  // card too but adds no text.
  const Case cases[] = {
      {"a digit past the list", sim::Tap('5'), "helo 5"},
      {"a letter", sim::Tap('X'), "helo x"},
      {"right arrow", sim::Tap(win::kVkRight), "helo "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::Reset();
    offerHelo();
    keys(c.keys);
    EXPECT_EQ(sim::Text(), c.want);
    EXPECT_FALSE(sim::CardState().visible);
    EXPECT_FALSE(offered());
    EXPECT_EQ(a->Count().accepted.load(), 0);
    a->Stop();
  }
}

TEST_F(Card, ModifiersKeepTheCard) {
  offerHelo();
  // A modifier alone may be the start of a chord such as Shift+2, which still picks a candidate,
  // so it must not close the card.
  keys(sim::Tap(win::kVkLShift) + sim::Tap(win::kVkLMenu) + sim::Tap(win::kVkRShift));
  EXPECT_TRUE(sim::CardState().visible);
  EXPECT_TRUE(offered());
  keys(sim::Tap('3'));
  EXPECT_EQ(sim::Text(), items[2] + " ");
}

TEST_F(Card, AnyKeyAfterFourSecondsDismissesTheCard) {
  struct Case {
    const char* name;
    std::uint32_t vk;
    const char* want;
  };
  const Case cases[] = {
      {"enter", win::kVkReturn, "helo \n"},
      {"tab", win::kVkTab, "helo \t"},
      {"digit", '1', "helo 1"},
      {"esc", win::kVkEscape, "helo "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::Reset();
    offerHelo();
    // Added to the time offerHelo() has already let pass, so the card is past four seconds
    // whatever kCardMinMs is.
    advance(4001);
    keys(sim::Tap(c.vk));
    EXPECT_EQ(sim::Text(), c.want);
    EXPECT_FALSE(sim::CardState().visible);
    EXPECT_FALSE(offered());
    EXPECT_EQ(a->Count().accepted.load(), 0);
    // A late Esc only closes the card; the word is learnt only from an Esc in time, as in
    // EscLearnsTheWord.
    EXPECT_FALSE(a->Config()->IsNeverCorrect("helo"));
    a->Stop();
  }
}

TEST_F(Card, EscLearnsTheWord) {
  offerHelo();
  keys(sim::Tap(win::kVkEscape));
  EXPECT_EQ(sim::Text(), "helo ");
  EXPECT_FALSE(sim::CardState().visible);
  EXPECT_TRUE(a->Config()->IsNeverCorrect("helo"));
  EXPECT_TRUE(logged("learned \"helo\" from a dismissed card; it will be left alone from now on"));
  // Read back from disk to show that the word was saved and not just changed in memory.
  auto saved = config::Load(dir.path / "HalvexAutoCorrect");
  ASSERT_TRUE(saved.config.has_value());
  EXPECT_EQ(saved.config->NeverCorrect, std::set<std::string>{"helo"});
  std::ifstream in(configPath());
  std::string json((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(json.find("\"never_correct\""), std::string::npos) << json;
  // The same word is left alone from now on, without a card.
  type("Helo ");
  // Still 1, from the first card. The capital H shows that the learnt word matches in another
  // case.
  EXPECT_EQ(a->Count().suggests.load(), 1);
  EXPECT_FALSE(sim::CardState().visible);
  EXPECT_EQ(sim::Text(), "helo Helo ");
}

TEST_F(Card, EscOnAPersianWordLearnsItsFoldedKey) {
  start();
  sim::SetLayout(sim::kPersian);
  // Arabic yeh (U+064A) is folded to Persian yeh (U+06CC) in the learnt key.
  const std::string typed = "\u0645\u064a\u0632\u0632";
  ASSERT_TRUE(sim::Type(typed + " ").has_value());
  drain();
  ASSERT_TRUE(sim::CardState().visible);
  EXPECT_TRUE(sim::CardState().rtl);
  advance(config::kCardMinMs);
  keys(sim::Tap(win::kVkEscape));
  const std::string key = text::LookupKey(typed);
  // Compared with a literal, so that the next check does not rest on LookupKey() alone.
  EXPECT_EQ(key, "\u0645\u06cc\u0632\u0632");
  EXPECT_EQ(a->Config()->NeverCorrect, std::set<std::string>{key});
  // The same word typed again is left alone without a card.
  ASSERT_TRUE(sim::Type(typed + " ").has_value());
  drain();
  EXPECT_EQ(a->Count().suggests.load(), 1);
  EXPECT_EQ(sim::Text(), typed + " " + typed + " ");
}

TEST_F(Card, MouseClickDismissesTheCard) {
  offerHelo();
  sim::Click(10, 10);
  drain();
  EXPECT_FALSE(sim::CardState().visible);
  EXPECT_FALSE(offered());
  // With the card gone, Enter reaches the field as a new line instead of taking a candidate.
  keys(sim::Tap(win::kVkReturn));
  EXPECT_EQ(sim::Text(), "helo \n");
}

TEST_F(Card, LaterFixDismissesTheCard) {
  offerHelo();
  type("teh ");
  EXPECT_FALSE(sim::CardState().visible);
  EXPECT_EQ(sim::Text(), "helo the ");
}

TEST_F(Card, NoCardWithoutACardWindow) {
  // Must come before start(), which is when the missing popup is noticed and logged.
  sim::FailPopup();
  start();
  // Matched by prefix, since the system's own error text follows it.
  EXPECT_EQ(logStarting("popup unavailable, ambiguous words will be skipped: win: popup window: ").size(), 1u);
  type("helo teh ");
  EXPECT_EQ(a->Count().suggests.load(), 0);
  EXPECT_EQ(sim::Text(), "helo the ") << "fixes still work";
}

}  // namespace
}  // namespace halvex::app::testing
