// Typing through the simulated desktop: fixes, cards, watch mode, excluded
// windows, dropped words, spaces and punctuation.
#include <algorithm>

#include "fixture.hpp"

namespace halvex::app::testing {
namespace {

using sim::Stroke;

// Types into a simulated desktop and checks what reaches the focused window, the suggestion card,
// the counters and the log. Each test calls start() to put a controller in a, feeds it through
// type() and keys(), then asserts; count() reads the atomic counters. The simulated desktop is
// global state, so tests that loop over cases call sim::Reset() before each start() and a->Stop()
// at the end of the round.
std::int64_t count(const std::atomic<std::int64_t>& c) { return c.load(); }

TEST_F(Controller, TypoClosedBySpaceIsRetyped) {
  start();
  type("teh cat ");
  EXPECT_EQ(sim::Text(), "the cat ");
  EXPECT_EQ(count(a->Count().words), 2);
  EXPECT_EQ(count(a->Count().fixes), 1);
  EXPECT_EQ(count(a->Count().injects), 1);
  // The space's release and the next word may arrive while the fix is typed: held.
  EXPECT_EQ(a->Stats(), "words 2 · fixed 1 · offered 0 · accepted 0 · typed 1 · held " +
                            std::to_string(a->Count().held.load()));
  // The erase count covers the three letters and not the space: the space is kept from the window
  // and typed again behind the correction. A card, offered once the space is in the text, erases
  // one more.
  EXPECT_TRUE(logged("fix \"teh\" -> \"the\" erase=3 delim=' '"));
  EXPECT_EQ(logStarting("teh ").size(), 1u) << "the decision line";
  EXPECT_EQ(a->LastFlagged(), "teh");
}

// The Enter that closes the word must reach the window once, after the corrected word, so it is
// sent as the tail of the injected job. The single newline in the text shows that the first press
// was not let through as well.
TEST_F(Controller, TypoClosedByEnterIsRetypedAsTheEnterKey) {
  for (bool extended : {false, true}) {
    SCOPED_TRACE(extended ? "numeric keypad Enter" : "main Enter");
    sim::Reset();
    start();
    type("teh");
    keys(sim::Tap(win::kVkReturn, extended));
    EXPECT_EQ(sim::Text(), "the\n");
    // The extended flag tells the keypad Enter from the main one. It has to be on both the press
    // and the release, or the program would see the other key.
    const std::uint32_t ext = extended ? win::kKeyEventExtendedKey : 0;
    const auto last = lastJob();
    ASSERT_GE(last.size(), 2u);
    EXPECT_EQ(last[last.size() - 2], win::VkInput(win::kVkReturn, ext));
    EXPECT_EQ(last.back(), win::VkInput(win::kVkReturn, ext | win::kKeyEventKeyUp));
    EXPECT_TRUE(logged("fix \"teh\" -> \"the\" erase=3 delim='\\x00'"));
    a->Stop();
  }
}

TEST_F(Controller, SuggestionIsOfferedOnTheCard) {
  start();
  type("helo ");
  EXPECT_EQ(sim::Text(), "helo ");
  const sim::Card card = sim::CardState();
  EXPECT_TRUE(card.visible);
  EXPECT_EQ(card.items.size(), 3u);
  EXPECT_EQ(card.items[0], "help");
  EXPECT_FALSE(card.rtl);
  EXPECT_EQ(card.y, 402) << "two pixels below the caret";
  EXPECT_EQ(count(a->Count().suggests), 1);
  // The word stays as typed, so accepting the card has to remove four letters and the space that
  // already reached the window: erase is 5.
  const Suggestion s = a->Card().Offered();
  EXPECT_TRUE(s.active);
  EXPECT_EQ(s.erase, 5);
  EXPECT_EQ(s.source, "helo");
}

TEST_F(Controller, NoCardWithoutCaretOrForAWordClosedByTab) {
  start();
  type("helo\t");
  EXPECT_FALSE(sim::CardState().visible);
  sim::Window w;
  w.caret.OK = false;
  sim::Focus(w);
  sim::SetCursor(win::CaretPos{0, 0, false});
  type("helo ");
  EXPECT_FALSE(sim::CardState().visible);
  EXPECT_EQ(count(a->Count().suggests), 0);
}

TEST_F(Controller, AutoReplaceOffTurnsAFixIntoAOneItemCard) {
  start(settings([](config::Config& c) { c.AutoReplace = false; }));
  type("teh ");
  EXPECT_EQ(sim::Text(), "teh ");
  EXPECT_EQ(sim::CardState().items, std::vector<std::string>{"the"});
  {
    EXPECT_EQ(a->Card().Offered().erase, 4) << "span + 1";
  }
  // The card takes no keys until it has been shown for kCardMinMs, so the clock has to move on
  // before Tab. The card uses up the Tab: the four characters of "teh " are replaced by "the ",
  // with no tab behind them.
  advance(config::kCardMinMs);
  keys(sim::Tap(win::kVkTab));
  EXPECT_EQ(sim::Text(), "the ");
}

// Watch mode writes its log even with LogDiagnostics off. The typo, the double space and the space
// before the comma all stay in the text. LastFlagged remains "helo" because the later "the" and
// "cat" are not flagged.
TEST_F(Controller, WatchModeLogsEveryWordAndTypesNothing) {
  start(settings([](config::Config& c) { c.LogDiagnostics = false; }), /*watch=*/true);
  type("teh helo the  cat ,");
  EXPECT_EQ(sim::Text(), "teh helo the  cat ,");
  EXPECT_TRUE(sim::Injections().empty());
  EXPECT_FALSE(sim::CardState().visible);
  for (const char* w : {"teh ", "helo ", "the ", "cat "}) EXPECT_EQ(logStarting(w).size(), 1u) << w;
  EXPECT_EQ(a->LastFlagged(), "helo");
  EXPECT_EQ(count(a->Count().words), 4);
  EXPECT_EQ(count(a->Count().fixes), 0);
  EXPECT_EQ(log().front().rfind("start watch=true pid=", 0), 0u);
}

TEST_F(Controller, WatchModeNamesDroppedWords) {
  start(settings(), /*watch=*/true);
  type("abc");
  sim::Click(10, 10);
  type("wor");
  keys(sim::Tap(win::kVkLeft));
  type("x");
  EXPECT_TRUE(logged("dropped \"abc\": mouse"));
  EXPECT_TRUE(logged("dropped \"wor\": caret or clipboard key (virtual)"));
}

TEST_F(Controller, UnwatchedWindowsAreNeverWatched) {
  struct Case {
    const char* name;
    sim::Window w;
  };
  const sim::Window excluded = otherWindow(2, "CMD.EXE");
  sim::Window password = otherWindow(3);
  password.password = true;
  sim::Window dialog = otherWindow(4);
  dialog.dialog = true;
  const sim::Window unnamed = otherWindow(5, "");
  sim::Window own = otherWindow(6, "HalvexAutoCorrect.exe");
  own.pid = sim::kOwnPid;
  for (const Case& c : {Case{"excluded program", excluded}, Case{"password field", password},
                        Case{"dialog", dialog}, Case{"program without a name", unnamed},
                        Case{"the program's own window", own}}) {
    SCOPED_TRACE(c.name);
    sim::Reset();
    // The logger appends to an existing file, so lines from the previous case would upset the
    // counts of log lines below.
    std::filesystem::remove(logPath());
    start(settings(), /*watch=*/true);
    type("te");
    sim::Focus(c.w);
    type("h teh teh ");
    EXPECT_EQ(sim::Text(), "h teh teh ");
    EXPECT_EQ(count(a->Count().words), 0);
    if (c.w.pid == sim::kOwnPid) {
      EXPECT_EQ(a->CurrentProcess(), "notepad.exe") << "the menu names the program before";
    }
    sim::Focus(sim::Window{});
    type("x ");
    const std::string hwnd = fmt::format("{:x}", c.w.hwnd);
    const std::string name = text::ToLower(c.w.process);
    // A line is written when the state changes between allowed and blocked. Typing in the first
    // window adds none, entering the blocked one adds the first and coming back adds the second.
    EXPECT_EQ(logStarting("focus ").size(), 2u);
    EXPECT_TRUE(logged("focus blocked: " + name + " (hwnd " + hwnd + ")"));
    EXPECT_TRUE(logged("focus allowed: notepad.exe (hwnd 10010)"));
    EXPECT_TRUE(logged("dropped \"te\": focus moved")) << "the word typed before the move";
    EXPECT_EQ(count(a->Count().words), 1) << "x";
    a->Stop();
  }
}

TEST_F(Controller, ExcludedWindowDismissesTheCard) {
  start();
  type("helo ");
  ASSERT_TRUE(sim::CardState().visible);
  sim::Focus(otherWindow(2, "cmd.exe"));
  type("x");
  EXPECT_FALSE(sim::CardState().visible);
  EXPECT_EQ(sim::Text(), "x");
}

TEST_F(Controller, InterruptedWordIsNeverFixed) {
  struct Case {
    const char* name;
    std::function<void()> interrupt;
  };
  const Case cases[] = {
      {"mouse click", [] { sim::Click(5, 5); }},
      {"left arrow", [] { sim::Keys(sim::Tap(win::kVkLeft)); }},
      {"delete", [] { sim::Keys(sim::Tap(win::kVkDelete)); }},
      {"caps lock", [] { sim::Keys(sim::Tap(win::kVkCapital)); }},
      {"ctrl shortcut", [] { sim::Keys(sim::Chord({win::kVkLControl}, 'C')); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::Reset();
    start();
    // The letters xx open a word that the interruption breaks off. The caret may now stand inside
    // other text, so the "teh" that follows could be part of a longer word: a fix is found but
    // skipped. Its closing space gives the next word a known start.
    type("xx");
    c.interrupt();
    type("teh ");
    EXPECT_TRUE(logged("skipped fix \"teh\" -> \"the\": the start of this word was not watched"));
    EXPECT_EQ(count(a->Count().skipped), 1);
    EXPECT_EQ(count(a->Count().fixes), 0);
    type("teh ");
    EXPECT_EQ(count(a->Count().fixes), 1) << "the next word is watched whole";
    a->Stop();
  }
}

TEST_F(Controller, BackspaceEditsTheWord) {
  // The system gives Backspace the character U+0008; the key still edits the word.
  start();
  // Backspace takes the x off "recx"; with "ieve" added the word is "recieve", which is corrected
  // when the space closes it.
  type("recx\bieve ");
  EXPECT_EQ(sim::Text(), "receive ");
  // Ctrl+Backspace erases more than a character: the word is lost.
  type("xx");
  keys(sim::Chord({win::kVkLControl}, win::kVkBack));
  type("teh ");
  EXPECT_EQ(a->Count().skipped.load(), 1);
  // Ctrl+Backspace right after a fix is no undo.
  type("teh ");
  keys(sim::Chord({win::kVkLControl}, win::kVkBack));
  EXPECT_TRUE(logStarting("undo: ").empty());
}

TEST_F(Controller, SpacesAndPunctuation) {
  struct Case {
    const char* typed;
    bool doubleSpace;
    bool tighten;
    const char* want;
    std::int64_t held;  // swallowed spaces; -1 when keys may be held behind a fix
    std::int64_t fixes;
  };
  // The first space passes and each further one is swallowed, so three spaces give held 2.
  // Tightening cannot swallow: the space is already in the text when the mark arrives, so it is
  // taken out by an injected fix, which counts in fixes. An opening bracket keeps its space.
  const Case cases[] = {
      {"the  cat", true, false, "the cat", 1, 0},
      {"the   cat", true, false, "the cat", 2, 0},
      {"the  cat", false, false, "the  cat", 0, 0},
      {"the ,", false, true, "the,", -1, 1},
      {"the ?", false, true, "the?", -1, 1},
      {"the ,", false, false, "the ,", 0, 0},
      {"the (", false, true, "the (", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    sim::Reset();
    std::filesystem::remove(logPath());
    start(settings([&](config::Config& s) {
      s.FixDoubleSpace = c.doubleSpace;
      s.TightenPunctuation = c.tighten;
    }));
    type(c.typed);
    EXPECT_EQ(sim::Text(), c.want);
    if (c.held >= 0) {
      EXPECT_EQ(count(a->Count().held), c.held);
    }
    EXPECT_EQ(count(a->Count().fixes), c.fixes);
    if (c.fixes == 1) {
      const std::string mark(1, std::string(c.typed).back());
      EXPECT_EQ(logStarting("tightened punctuation before ").size(), 1u);
      EXPECT_TRUE(logged("tightened punctuation before \"" + mark + "\""));
    }
    a->Stop();
  }
}

TEST_F(Controller, DeadKeyDropsTheWord) {
  start(settings(), /*watch=*/true);
  sim::SetLayout(sim::kUSIntl);
  type("ab");
  keys(sim::Tap(0xDE));  // the apostrophe key is dead on this layout
  type("e teh ");
  EXPECT_TRUE(logged("dropped \"ab\": dead key"));
  EXPECT_EQ(logStarting("teh ").size(), 1u);
}

TEST_F(Controller, KeysPassBeforeTheEngineIsLive) {
  start(settings(), false, /*withEngine=*/false);
  EXPECT_FALSE(a->Ready());
  type("teh ");
  EXPECT_EQ(sim::Text(), "teh ");
  giveEngine();
  EXPECT_TRUE(a->Ready());
  type("teh ");
  EXPECT_EQ(sim::Text(), "teh the ");
  EXPECT_EQ(logStarting("engine live with ").size(), 1u);
}

TEST_F(Controller, PersianWordsUseTheFocusedLayout) {
  start();
  // The layout changes after start(), so the controller has to pick it up while running to read
  // these keys as Persian letters.
  sim::SetLayout(sim::kPersian);
  type("سلام ");
  EXPECT_EQ(sim::Text(), "سلام ");
  EXPECT_EQ(count(a->Count().words), 1);
  EXPECT_EQ(a->Keyboard()->Layout(), sim::kPersian);
}

}  // namespace
}  // namespace halvex::app::testing
