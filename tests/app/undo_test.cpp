// Backspace right after an automatic fix puts back what was typed; a word so
// restored is left alone when it is closed, and a fix undone twice teaches
// its word.
#include "fixture.hpp"
#include "text/utf8.hpp"

namespace halvex::app::testing {
namespace {

// The text without its last code point.
std::string chop(const std::string& s) {
  std::u32string r = text::ToRunes(s);
  if (!r.empty()) r.pop_back();
  return text::FromRunes(r);
}

TEST_F(Controller, BackspaceRightAfterAFixUndoesItOnce) {
  struct Kind {
    const char* name;
    std::function<void(config::Config&)> tweak;
    sim::LayoutHandle layout;
    const char* typed;     // ends with the delimiter that brings the fix
    const char* fixed;     // the screen after the fix
    const char* restored;  // the screen after the undo
  };
  const Kind kinds[] = {
      {"typo table", {}, sim::kUS, "teh ", "the ", "teh"},
      {"distance", {}, sim::kUS, "hellow ", "hello ", "hellow"},
      {"capital i", {}, sim::kUS, "so i ", "so I ", "so i"},
      {"proper noun", [](config::Config& c) { c.CapitaliseProper = true; }, sim::kUS, "in london ", "in London ",
       "in london"},
      {"doubled word, spanning the word before", [](config::Config& c) { c.RemoveDoubles = true; }, sim::kUS,
       "the the ", "the ", "the the"},
      {"Persian half-space, spanning the word before", {}, sim::kPersian, "کتاب ها ", "کتاب\u200Cها ", "کتاب ها"},
      {"closed by punctuation", {}, sim::kUS, "teh,", "the,", "teh"},
  };
  struct After {
    const char* name;
    std::function<void()> act;
    bool undoes;
    bool erasesDelimiter;  // otherwise Backspace erases what act typed
  };
  const After afters[] = {
      {"backspace", [] {}, true, false},
      {"a letter",
       [] { ASSERT_TRUE(sim::Type(sim::Focused().layout == sim::kPersian ? "ب" : "x").has_value()); }, false,
       false},
      {"a click", [] { sim::Click(5, 5); }, false, true},
      {"a focus change", [] { sim::FocusControl(0x10011); }, false, true},
  };
  for (const Kind& k : kinds) {
    for (const After& f : afters) {
      SCOPED_TRACE(std::string(k.name) + ", then " + f.name);
      sim::Reset();
      std::filesystem::remove(logPath());
      start(settings(k.tweak));
      sim::SetLayout(k.layout);
      type(k.typed);
      ASSERT_EQ(sim::Text(), k.fixed);
      f.act();
      drain();
      type("\b");
      if (f.undoes) {
        EXPECT_EQ(sim::Text(), k.restored);
        EXPECT_EQ(logStarting("undo: ").size(), 1u);
        // A second Backspace is an ordinary one, and edits the restored word.
        type("\b");
        EXPECT_EQ(sim::Text(), chop(k.restored));
      } else {
        // What came between took the chance: Backspace erases a character.
        EXPECT_EQ(sim::Text(), f.erasesDelimiter ? chop(k.fixed) : k.fixed);
        EXPECT_TRUE(logStarting("undo: ").empty());
      }
      drain();
      EXPECT_TRUE(a->Config()->NeverCorrect.empty()) << "one undo teaches nothing";
      a->Stop();
    }
  }
}

TEST_F(Controller, ARestoredWordIsLeftAloneWhenClosed) {
  start(settings([](config::Config& c) { c.RemoveDoubles = true; }));
  type("I beleive teh ");
  EXPECT_EQ(sim::Text(), "I believe the ");
  type("\b cat ");
  EXPECT_EQ(sim::Text(), "I believe teh cat ");
  EXPECT_TRUE(logged("undo: restored \"teh\" in place of \"the\""));
  EXPECT_TRUE(logged("left \"teh\" alone: its fix was undone"));
  // Only that close: the same typo later is fixed again.
  type("teh ");
  EXPECT_EQ(sim::Text(), "I believe teh cat the ");
  // A restored doubled word keeps both copies, with the word before as context.
  type("and and \b,");
  EXPECT_EQ(sim::Text(), "I believe teh cat the and and,");
  // A restored word the user edits is a new word, checked as usual.
  type(" adn \b\bn ");
  EXPECT_EQ(sim::Text(), "I believe teh cat the and and, and ");
}

TEST_F(Controller, AFixUndoneTwiceIsLearnedAndSaved) {
  start();
  type("teh \b teh \b ");
  EXPECT_EQ(sim::Text(), "teh teh ");
  drain();
  EXPECT_TRUE(a->Config()->IsNeverCorrect("teh"));
  EXPECT_EQ(logStarting("learned ").size(), 1u);
  EXPECT_TRUE(logged("learned \"teh\" from a fix undone twice; it will be left alone from now on"));
  auto saved = config::Load(dir.path / "HalvexAutoCorrect");
  ASSERT_TRUE(saved.config.has_value());
  EXPECT_EQ(saved.config->NeverCorrect, std::set<std::string>{"teh"});
  type("teh ");
  EXPECT_EQ(sim::Text(), "teh teh teh ") << "a kept word is never fixed";
  // Another fix undone once is not learned.
  type("adn \b ");
  drain();
  EXPECT_FALSE(a->Config()->IsNeverCorrect("adn"));
}

TEST_F(Controller, KeysTypedAroundAnUndoKeepTheirOrder) {
  start();
  // Backspace and letters typed while the fix itself is being typed: the
  // held Backspace undoes it, the digits follow the undo.
  {
    auto resume = stallInjection();
    ASSERT_TRUE(sim::Type("teh \b12").has_value());
    ASSERT_TRUE(sim::WaitUntil([] { return sim::StalledSenders() > 0; }));
    EXPECT_EQ(sim::Text(), "teh");
    resume();
    drain();
    EXPECT_EQ(sim::Text(), "teh12");
  }
  // Digits typed while the undo is being typed wait for it.
  type(" teh ");
  EXPECT_EQ(sim::Text(), "teh12 the ");
  auto resume = stallInjection();
  ASSERT_TRUE(sim::Type("\b34").has_value());
  ASSERT_TRUE(sim::WaitUntil([] { return sim::StalledSenders() > 0; }));
  EXPECT_EQ(sim::Text(), "teh12 the ");
  resume();
  drain();
  EXPECT_EQ(sim::Text(), "teh12 teh34");
  EXPECT_EQ(logStarting("undo: ").size(), 2u);
  EXPECT_EQ(a->Count().gateAbort.load(), 0);
}

TEST_F(Controller, AFixThatWasNotTypedIsNotUndone) {
  start();
  // The system types only the delimiter-only retry: "teh" stays and its
  // space follows. Backspace then erases the space, nothing more.
  sim::FailInjection(2, "Access is denied.");
  type("teh ");
  sim::FailInjection(-1);
  const std::string before = sim::Text();
  type("\b");
  EXPECT_EQ(sim::Text(), chop(before));
  EXPECT_TRUE(logged("no undo: the fix was not typed"));
}

}  // namespace
}  // namespace halvex::app::testing
