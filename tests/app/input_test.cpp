// Input the word buffer cannot see into: it must start afresh, and nothing
// typed around such input is ever fixed against text it did not watch.
#include "fixture.hpp"

namespace halvex::app::testing {
namespace {

using sim::Stroke;

TEST_F(Controller, KeysThatTypeWhatTheBufferCannotSeeStartAfresh) {
  struct Case {
    const char* name;
    std::vector<Stroke> keys;  // pressed in the middle of "te|h "
  };
  const Case cases[] = {
      {"Shift+Insert pastes", sim::Chord({win::kVkLShift}, 0x2D)},
      {"Alt+letter is a menu key", sim::Chord({win::kVkLMenu}, 'F')},
      {"Ctrl+V pastes", sim::Chord({win::kVkLControl}, 'V')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::Reset();
    start();
    type("te");
    keys(c.keys);
    type("h ");
    EXPECT_EQ(a->Count().fixes.load(), 0) << "the tail of a word whose head was not watched";
    type("teh ");
    EXPECT_EQ(a->Count().fixes.load(), 1) << "the next whole word is watched again";
    a->Stop();
  }
}

TEST_F(Controller, ACardNotYetOnScreenTakesNoKeys) {
  start();
  // Nothing can be shown: the card's Show is never run while the worker is busy.
  auto release = blockWorker();
  ASSERT_TRUE(sim::Type("helo ").has_value());
  sim::Keys(sim::Tap(win::kVkReturn));
  EXPECT_EQ(sim::Text(), "helo \n") << "Enter reached the program";
  release();
  drain();
}

TEST_F(Controller, ChordsPassThroughAnOfferedCard) {
  start();
  type("helo ");
  ASSERT_TRUE(sim::CardState().visible);
  keys(sim::Chord({win::kVkLMenu}, win::kVkTab));
  EXPECT_EQ(sim::Text(), "helo ") << "Alt+Tab chose nothing";
  EXPECT_EQ(a->Count().accepted.load(), 0);
  drain();
  EXPECT_FALSE(sim::CardState().visible);
}

}  // namespace
}  // namespace halvex::app::testing
