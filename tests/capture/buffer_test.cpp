/*
 * Checks how the capture buffer cuts a stream of typed characters into word records. A script
 * string is walked one code point at a time: marker characters become key events or direct calls
 * on the buffer, and the rest go through Classify into Feed. A record that Feed hands back is
 * flattened to a short line, and the tests compare those lines with a table. Tests of changes made
 * on screen need a fixed order: feed the text, report the change with Replaced, Swallowed or
 * Tightened, then go on typing into the same buffer. The closing tests check the character classes
 * by themselves.
 */
#include "capture/buffer.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "text/utf8.hpp"

namespace halvex::capture {
namespace {

// Typing scripts: every character is classified and fed, except these markers,
// which stand for keys that produce no character and for a reset.
constexpr char32_t kBackspaceKey = U'⌫';
constexpr char32_t kDeleteKey = U'⌦';
constexpr char32_t kCaretKey = U'←';
constexpr char32_t kShortcutKey = U'⎈';
constexpr char32_t kEnterKey = U'⏎';
constexpr char32_t kPadEnterKey = U'⌤';  // extended Enter
constexpr char32_t kTabKey = U'⇥';
// Not a key event: Script calls Reset directly for it, so this marker adds no line to the output.
constexpr char32_t kReset = U'ℛ';
constexpr char32_t kSelectAllKey = U'Ⓐ';  // Ctrl+A
constexpr char32_t kMoved = U'↖';        // a click: the caret moved within the text
constexpr char32_t kSelected = U'⇤';     // Shift+Ctrl+Left, a double-click
constexpr char32_t kCleared = U'⧉';      // the focus moved to another window
constexpr char32_t kHomeKey = U'⇱';

// Lowercase hex without prefix or padding, so a space gives "20" and U+061F gives "61f". Sixteen
// bytes hold the eight digits of a 32-bit value and the terminator.
std::string Hex(char32_t c) {
  char b[16];
  std::snprintf(b, sizeof b, "%x", static_cast<unsigned>(c));
  return b;
}

// One line per record with news, listing only what is set.
std::string Describe(const Closed& c) {
  // The parts are added in a fixed order, and the expected strings depend on it: text, prev, gap,
  // new, delim, vk, ext, suspect, extra, tight, after.
  std::string s;
  auto add = [&](const std::string& part) {
    if (!s.empty()) s += ' ';
    s += part;
  };
  if (!c.Word.Text.empty()) add(c.Word.Text);
  if (!c.Word.Prev.empty()) add("prev=" + c.Word.Prev);
  // A zero gap is left out, so "two prev=one delim=20" for "one,two " also asserts that nothing
  // stood between the comma and the word.
  if (c.Word.Gap != 0) add("gap=" + std::to_string(c.Word.Gap));
  if (c.Word.NewSentence) add("new");
  // Delimiters are printed in hex but key values in decimal, which is why Enter reads "delim=a
  // vk=13".
  if (c.Delim != 0) add("delim=" + Hex(c.Delim));
  if (c.DelimVK != 0) add("vk=" + std::to_string(c.DelimVK));
  if (c.Ext) add("ext");
  if (c.Suspect) add("suspect");
  if (c.ExtraSpace) add("extra");
  if (c.SpaceBeforePunct) add("tight");
  if (!c.After.empty()) add("after=" + c.After);
  return s;
}

// The buffer is the caller's and keeps its state between calls, so a test can type a part, inspect
// or change the buffer, and type on with a second call.
std::vector<std::string> Script(Buffer& b, std::string_view script) {
  std::vector<std::string> out;
  for (char32_t r : text::Runes(script)) {
    // Empty again for each code point, so the direct calls below, which assign nothing, cannot
    // repeat the record of the character before.
    std::optional<Closed> got;
    switch (r) {
      // The marker feeds the Backspace kind and edits the word: "helo⌫lo " closes as "hello". The
      // character '\b' goes through Classify instead, comes out as a Symbol and resets, leaving
      // "lo" suspect.
      case kBackspaceKey: got = b.Feed(Kind::Backspace, 0, 0, false); break;
      case kDeleteKey: got = b.Feed(Kind::Delete, 0, 0x2E, true); break;
      case kCaretKey: got = b.Feed(Kind::Caret, 0, 0x25, true); break;
      case kShortcutKey: got = b.Feed(Kind::Shortcut, 0, 0x43, false); break;
      case kEnterKey: got = b.Feed(Kind::Break, U'\n', 13, false); break;
      // Differs from the Enter above only in the last argument, which comes back as "ext" in the
      // record.
      case kPadEnterKey: got = b.Feed(Kind::Break, U'\n', 13, true); break;
      case kTabKey: got = b.Feed(Kind::Break, U'\t', 9, false); break;
      case kReset: b.Reset(); break;
      // Same kind as the shortcut above, so only the key value tells them apart. After this one
      // the next word is trusted ("helⒶwrld " gives a plain "wrld"), while "abc⎈d " leaves "d"
      // suspect.
      case kSelectAllKey: got = b.Feed(Kind::Shortcut, 0, 0x41, false); break;
      case kMoved: b.Moved(); break;
      case kSelected: b.Selected(); break;
      case kCleared: b.Clear(); break;
      // Also a Caret event, but this key value leaves the start of the next word known: "hello
      // wor⇱teh " closes "teh" without the suspect mark that the left arrow causes.
      case kHomeKey: got = b.Feed(Kind::Caret, 0, 0x24, true); break;
      default: got = b.Feed(Classify(r)); break;
    }
    // A record with nothing set would still add an empty string, so an expected empty list means
    // that Feed returned no record at all.
    if (got) out.push_back(Describe(*got));
  }
  return out;
}

// One script for a fresh buffer and the lines it must yield, in the order the records came out;
// name serves only the failure message.
struct FeedCase {
  const char* name;
  const char* script;
  std::vector<std::string> want;
};

TEST(Buffer, TypingScriptsCloseWordsWithTheirContext) {
  // A closing question mark ends the word at once: "really?so " reports "really" with delim=3f. A
  // full stop waits for what follows, because it may belong to the word, so "end. " reports "end"
  // at the space with the stop in after. The next word is marked new in both cases, but after the
  // full stop and space it has no prev.
  const FeedCase cases[] = {
      {"two words", "hello world ", {"hello delim=20", "world prev=hello gap=1 delim=20"}},
      {"full stop starts a sentence and drops prev", "end. next ",
       {"end delim=20 after=.", "next gap=1 new delim=20"}},
      {"comma keeps prev, gap 0", "one,two ", {"one delim=2c", "two prev=one delim=20"}},
      {"question mark closes and starts a sentence", "really?so ",
       {"really delim=3f", "so prev=really new delim=20"}},
      {"run of spaces", "a    b ",
       {"a delim=20", "extra", "extra", "extra", "b prev=a gap=4 delim=20"}},
      {"space before comma", "word ,", {"word delim=20", "tight"}},
      {"a dash between spaces: the space after it is no doubled space", "week - teh ",
       {"week delim=20", "teh prev=week gap=2 delim=20"}},
      {"a doubled space after the dash still is one", "a -  b ", {"a delim=20", "extra", "b prev=a gap=3 delim=20"}},
      {"Backspace over the dash: the space is doubled again", "a -⌫ b ", {"a delim=20", "extra", "b prev=a gap=2 delim=20"}},
      {"a dash typed straight before a word keeps the gap", "a -b ", {"a delim=20", "b prev=a gap=1 delim=20"}},
      {"space before opening parenthesis is fine", "word (", {"word delim=20"}},
      {"tightened full stop still starts a sentence", "hi .x ",
       {"hi delim=20", "tight", "x prev=hi new delim=20"}},
      {"technical symbol blocks until a space", "ab/cd.ef ", {}},
      {"after the block, a fresh word is trusted", "ab/cd x ", {"x gap=1 delim=20"}},
      {"backspace key edits the word", "helo⌫lo ", {"hello delim=20"}},
      {"backspace as a character resets", "helo\blo ", {"lo delim=20 suspect"}},
      {"backspace past what was watched marks the start unseen", "ab⌫⌫⌫cd ", {"cd delim=20 suspect"}},
      {"backspace keeps a block", "a/⌫b c ", {"c gap=1 delim=20"}},
      {"reset inside a word makes the tail suspect", "worℛld ", {"ld delim=20 suspect"}},
      {"a space after a reset clears the suspicion", "worℛ world ", {"world gap=1 delim=20"}},
      {"caret key resets", "abc←d ", {"d delim=20 suspect"}},
      {"delete key resets", "abc⌦d,", {"d delim=2c suspect"}},
      {"shortcut resets", "abc⎈d ", {"d delim=20 suspect"}},
      {"emoji resets without blocking", "ab😀cd ", {"cd delim=20 suspect"}},
      {"enter closes and starts a sentence", "word⏎next ",
       {"word delim=a vk=13", "next prev=word new delim=20"}},
      {"extended enter", "word⌤", {"word delim=a vk=13 ext"}},
      {"tab key", "word⇥", {"word delim=9 vk=9"}},
      {"line feed and carriage return characters", "a\nb\r", {"a delim=a vk=13", "b prev=a new delim=a vk=13"}},
      {"tab character", "a\tb ", {"a delim=9 vk=9", "b prev=a new delim=20"}},
      {"break without a word empties prev and gap", "ab ⏎cd ", {"ab delim=20", "cd new delim=20"}},
      {"break unblocks and forgets the lost head", "a/b⏎c ", {"c new delim=20"}},
      {"apostrophe between letters stays in the word", "don't o'clock ", {"don't delim=20", "o'clock prev=don't gap=1 delim=20"}},
      {"apostrophe without a letter after it ends the word", "students' next ",
       {"students delim=20 after='", "next gap=1 delim=20"}},
      {"apostrophe then punctuation", "rock'. next ", {"rock delim=2e after='", "next gap=1 new delim=20"}},
      {"apostrophe then Enter", "rock'⏎x ", {"rock delim=a vk=13 after='", "x new delim=20"}},
      {"quoted word", "'hi' ", {"hi delim=20 after='"}},
      {"backspace takes the apostrophe back", "dont'⌫ ", {"dont delim=20"}},
      {"a caret key after the apostrophe drops the word", "dont'←x ", {"x delim=20 suspect"}},
      {"Persian words with half-space and Persian question mark", "می‌روم؟ خوب ",
       {"می‌روم delim=61f", "خوب gap=1 new delim=20"}},
      {"Arabic full stop is a symbol: it drops the word", "تمام۔ خوب ", {"خوب gap=1 delim=20"}},
      {"digits belong to words", "h2o ۱۲ ", {"h2o delim=20", "۱۲ prev=h2o gap=1 delim=20"}},
  };
  for (const auto& c : cases) {
    // A new buffer for each case, so a block, a sentence start or a previous word left by one
    // script cannot reach the next.
    Buffer b;
    // The whole list is compared, so a surplus record fails the case just as a missing one does.
    EXPECT_EQ(Script(b, c.script), c.want) << c.name << ": " << c.script;
  }
}

// Backspace, caret moves, selections and focus moves: whether the next word
// starts where the buffer says (so a fix erases the whole of it) or may be
// the tail of a word it never saw (so it is never fixed).
TEST(Buffer, EditsKeepTheStartOfTheNextWordKnownOrMarkItUnseen) {
  // A Backspace over a space brings back the state before that space, context included. In "a d
  // ⌫ifferent way " the word "d" is reported first, then reopened, and "different" closes with the
  // same prev=a gap=1 that "d" had. A word can thus be reported twice, first short and then in
  // full.
  const FeedCase cases[] = {
      {"a Backspace over the space reopens the word", "a d ⌫ifferent way ",
       {"a delim=20", "d prev=a gap=1 delim=20", "different prev=a gap=1 delim=20",
        "way prev=different gap=1 delim=20"}},
      {"one letter word", "p ⌫eople ", {"p delim=20", "people delim=20"}},
      {"back into the word and along it", "with ⌫⌫⌫⌫ithout ", {"with delim=20", "without delim=20"}},
      {"over punctuation", "end. ⌫⌫s ", {"end delim=20 after=.", "ends delim=20"}},
      {"back over two words, all watched", "a d ⌫⌫⌫⌫b ", {"a delim=20", "d prev=a gap=1 delim=20", "b delim=20"}},
      {"back to an apostrophe", "don't ⌫⌫s ", {"don't delim=20", "don's delim=20"}},
      {"a doubled space erased again", "a  ⌫b ", {"a delim=20", "extra", "b prev=a gap=1 delim=20"}},
      {"not back over a line break", "hello⏎⌫x ", {"hello delim=a vk=13", "x delim=20 suspect"}},
      {"an arrow with no word open", "hello ←x ", {"hello delim=20", "x delim=20 suspect"}},
      {"delete with no word open", "hello ⌦x ", {"hello delim=20", "x delim=20 suspect"}},
      {"a click with no word open", "hello ↖x ", {"hello delim=20", "x delim=20 suspect"}},
      {"a click mid-word", "wor↖ld ", {"ld delim=20 suspect"}},
      {"Home: a line starts with a word", "hello wor⇱teh ", {"hello delim=20", "teh delim=20"}},
      {"Ctrl+A with a word open", "helⒶwrld ", {"wrld delim=20"}},
      {"a selection from a word start", "wor⇤world ", {"world delim=20"}},
      {"a selection forgets a block", "a/b⇤world ", {"world delim=20"}},
      {"another window with a word open", "wor⧉world ", {"world delim=20"}},
      {"another window after an address", "me@ex⧉world ", {"world delim=20"}},
      {"a reset keeps the legacy rule", "hello ℛx ", {"hello delim=20", "x delim=20"}},
  };
  for (const auto& c : cases) {
    Buffer b;
    EXPECT_EQ(Script(b, c.script), c.want) << c.name << ": " << c.script;
  }
}

// The buffer keeps the states before the last 64 characters: long after it
// has begun forgetting older ones, Backspace still goes back over the newest.
TEST(Buffer, BackspaceGoesBackOverTheNewestCharactersOfALongText) {
  std::string script;
  // Twenty words of five characters make 100, well past the 64 that are remembered. The last index
  // is 19, which is odd, so the text ends in "text word ".
  for (int i = 0; i < 20; ++i) script += i % 2 ? "word " : "text ";
  Buffer b;
  // Five Backspaces erase "word " and the sixth takes the space after "text", which reopens that
  // word; the "s" then makes it "texts".
  const std::vector<std::string> got = Script(b, script + "⌫⌫⌫⌫⌫⌫s ");
  // Must stop the test here, since back() on an empty vector is undefined.
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got.back(), "texts prev=word gap=1 delim=20");
}

TEST(Buffer, LeadingSpacesOfALineAreNotDoubledSpaces) {
  // Spaces before the first word of a line count neither as a gap nor as doubled: "a⏎  b " gives
  // "b" without a gap. After a word on that line the normal rule returns, so "⏎  a  b " yields one
  // "extra" and gap=2. A comma straight after the indent is not reported as "tight" either.
  const FeedCase cases[] = {
      {"four spaces of indent", "if x:⏎    return 1⏎",
       {"if delim=20", "x prev=if gap=1 delim=3a", "return new delim=20", "1 prev=return gap=1 delim=a vk=13"}},
      {"a closed word, then indent", "a⏎  b ", {"a delim=a vk=13", "b prev=a new delim=20"}},
      {"tab then spaces", "⇥  x ", {"x new delim=20"}},
      {"punctuation after indent is not tightened", "⏎  , x ", {"x gap=1 new delim=20"}},
      {"doubled spaces later in the line still count", "⏎  a  b ", {"a new delim=20", "extra", "b prev=a gap=2 delim=20"}},
  };
  for (const auto& c : cases) {
    Buffer b;
    EXPECT_EQ(Script(b, c.script), c.want) << c.name << ": " << c.script;
  }
}

TEST(Buffer, DottedAbbreviationsAndAddressesAreOneWord) {
  // A dot stays in the word when a letter follows, and goes to after when it does not: "i.e. this
  // " closes "i.e" with after=. at the space. Since that word has an inner dot, "this" is not
  // marked new. A lone letter has none, so the "b" of "a. b " does start a sentence.
  const FeedCase cases[] = {
      {"i.e. mid-sentence", "see i.e. this ", {"see delim=20", "i.e prev=see gap=1 delim=20 after=.", "this gap=1 delim=20"}},
      {"i.e. and a comma", "i.e., so ", {"i.e delim=2c after=.", "so gap=1 delim=20"}},
      {"e.g.", "e.g. x ", {"e.g delim=20 after=.", "x gap=1 delim=20"}},
      {"three letters", "U.S.A. ", {"U.S.A delim=20 after=."}},
      {"a one-letter word ends a sentence", "a. b ", {"a delim=20 after=.", "b gap=1 new delim=20"}},
      {"a longer word ends a sentence", "pi. Then ", {"pi delim=20 after=.", "Then gap=1 new delim=20"}},
      {"and at a line's end", "pi.⏎x ", {"pi delim=a vk=13 after=.", "x new delim=20"}},
      // Addresses and file names are one word each, whatever their parts.
      {"an e-mail address (the @ puts the whole of it out of bounds)", "jane.doe@mail.com ", {}},
      {"a web address", "www.exmaple.com, ", {"www.exmaple.com delim=2c"}},
      {"a file name", "notes.txt ", {"notes.txt delim=20"}},
      {"Backspace takes the dot back", "i.⌫s ", {"is delim=20"}},
  };
  for (const auto& c : cases) {
    Buffer b;
    EXPECT_EQ(Script(b, c.script), c.want) << c.name << ": " << c.script;
  }
}

TEST(Buffer, BlockedStateIgnoresWordsAndPunctuationUntilSpace) {
  Buffer b;
  // The slash sets the block and drops "ab"; the letters and the dot after it add nothing, which
  // is why the length below is zero.
  Script(b, "ab/cd.ef");
  EXPECT_TRUE(b.blocked);
  EXPECT_TRUE(b.headLost);
  EXPECT_EQ(b.Len(), 0);
  // Typed into the same buffer: the space ends the block and clears the lost head together, so the
  // next word is trusted again.
  Script(b, " ");
  EXPECT_FALSE(b.blocked);
  EXPECT_FALSE(b.headLost);
}

TEST(Buffer, BreakWithoutWordKeepsOnlyPending) {
  Buffer b;
  Script(b, "one two ");
  // Makes sure there is a gap to lose; otherwise the zero checked after the Tab would prove
  // nothing.
  ASSERT_EQ(b.gap, 1);
  Script(b, "⇥");
  // The one thing that outlives the break: the next word still starts a sentence, as "cd" does in
  // the script "ab ⏎cd ".
  EXPECT_TRUE(b.pending);
  EXPECT_TRUE(b.prev.empty());
  EXPECT_TRUE(b.cur.empty());
  EXPECT_EQ(b.gap, 0);
  EXPECT_EQ(b.EpisodeChars(), 0);
}

TEST(Buffer, EpisodeCharsCountsWatchedCharacters) {
  // Spaces and a break that closes a word count as characters too: "ab cd" is 5 and "ab⏎" is 3.
  // "ab ⌫⌫" types three and erases two, leaving 1. The Persian word counts as 4, by code point and
  // not by its 8 bytes.
  const struct {
    const char* script;
    int want;
  } cases[] = {
      {"ab cd", 5},
      {"ab cd⌫", 4},  // an erased character is no longer on screen
      {"ab ⌫⌫", 1},
      {"ab⏎", 3},     // a break that closes a word keeps the episode
      {"ab ⏎", 0},    // a break on its own starts a new one
      {"ab/cd", 0},   // reset, then blocked characters are not watched
      {"abℛcd", 2},
      {"سلام", 4},
  };
  for (const auto& c : cases) {
    Buffer b;
    Script(b, c.script);
    EXPECT_EQ(b.EpisodeChars(), c.want) << c.script;
  }
}

TEST(Buffer, AFixOnScreenBecomesThePreviousWord) {
  struct Case {
    const char* typed;   // closes one word
    int erase;           // what the fix erased before the delimiter
    const char* fix;     // and typed in its place
    const char* then;    // typed after it: closes the next word
    const char* want;    // that word's record
    // Counted from the screen and not from the keys typed: "teh " fixed to "the " and followed by
    // "cat " leaves 8 characters, and "a lot of " leaves 9.
    int episode;         // characters on screen after all of it
  } cases[] = {
      {"teh ", 3, "the", "cat ", "cat prev=the gap=1 delim=20", 8},
      {"alot ", 4, "a lot", "of ", "of prev=lot gap=1 delim=20", 9},
      {"x the ", 4, "", "cat ", "cat prev=x gap=1 delim=20", 6},  // a removed doubled word
      {"teh. ", 3, "the", "cat ", "cat gap=1 new delim=20", 9},     // the space let the word go
  };
  for (const Case& c : cases) {
    Buffer b;
    std::optional<Closed> last;
    for (char32_t r : text::Runes(c.typed)) {
      // Keeps the newest record that has a word. In "x the " the record of "x" is overwritten by
      // that of "the", and records that carry only spacing news are passed over.
      if (auto got = b.Feed(Classify(r)); got && !got->Word.Text.empty()) last = got;
    }
    // Replaced is given the record itself, so an empty optional has to end the test before it is
    // dereferenced.
    ASSERT_TRUE(last) << c.typed;
    // Comes after the delimiter was fed, yet the erase count leaves out the delimiter and the
    // punctuation before it. For "x the " the four characters are " the", so "x" and the final
    // space remain and "x" becomes the previous word again.
    b.Replaced(*last, c.erase, text::ToRunes(c.fix));
    EXPECT_EQ(Script(b, c.then), std::vector<std::string>{c.want}) << c.typed;
    EXPECT_EQ(b.EpisodeChars(), c.episode) << c.typed;
  }
}

// After a fix, a Swallowed space or a Tightened one, a Backspace goes back
// over what is now on screen, not over what was typed.
TEST(Buffer, BackspaceAfterTheScreenChangedFollowsTheScreen) {
  struct Case {
    const char* typed;  // closes one word
    int erase;          // the fix erased
    const char* fix;    // and typed
    const char* then;
    std::vector<std::string> want;
  } cases[] = {
      {"teh ", 3, "the", "⌫ir ", {"their delim=20"}},
      {"alot ", 4, "a lot", "⌫s ", {"lots prev=a gap=1 delim=20"}},
      {"teh ", 3, "the", "⌫⌫⌫⌫⌫x ", {"x delim=20 suspect"}},  // past the start of what was watched
  };
  for (const Case& c : cases) {
    Buffer b;
    std::optional<Closed> last;
    for (char32_t r : text::Runes(c.typed)) {
      if (auto got = b.Feed(Classify(r)); got && !got->Word.Text.empty()) last = got;
    }
    ASSERT_TRUE(last) << c.typed;
    b.Replaced(*last, c.erase, text::ToRunes(c.fix));
    EXPECT_EQ(Script(b, c.then), c.want) << c.typed << c.then;
  }

  Buffer sw;
  Script(sw, "a  ");
  // Takes the second space back out. One Backspace then removes the space that is left and reopens
  // "a", giving "an"; with the swallowed space still recorded, "n" would be a word of its own.
  sw.Swallowed();
  EXPECT_EQ(Script(sw, "⌫n "), std::vector<std::string>{"an delim=20"});

  Buffer ti;
  Script(ti, "word ,");
  // The space before the comma is gone, so the screen shows "word,". The Backspace removes the
  // comma and lands directly on "word", which "s" extends.
  ti.Tightened();
  EXPECT_EQ(Script(ti, "⌫s "), std::vector<std::string>{"words delim=20"});
}

TEST(Buffer, ASwallowedSpaceIsNotCounted) {
  Buffer b;
  Script(b, "a  ");
  b.Swallowed();
  // The gap is 1 although two spaces were typed, and the count below is 4 for "a b ".
  EXPECT_EQ(Script(b, "b "), std::vector<std::string>{"b prev=a gap=1 delim=20"});
  EXPECT_EQ(b.EpisodeChars(), 4);
}

TEST(Buffer, CurrentWordIsReadableMidWord) {
  Buffer b;
  Script(b, "hi سلا");
  // Length is in code points: three letters, though they take six bytes in UTF-8. Word gives the
  // same letters back as UTF-8 text.
  EXPECT_EQ(b.Len(), 3);
  EXPECT_EQ(b.Word(), "سلا");
  b.Reset();
  EXPECT_EQ(b.Word(), "");
  // The reset fell inside an open word, so what follows may be its tail. With no word open, as in
  // "hello ℛx ", the next word stays trusted.
  EXPECT_TRUE(b.headLost);
}

TEST(Buffer, ResetForgetsContextButKeepsBlock) {
  Buffer b;
  Script(b, "end. ab/");
  ASSERT_TRUE(b.blocked);
  b.Reset();
  // The rest of the blocked text may still be coming, so the block must outlast the reset and wait
  // for a space or a break.
  EXPECT_TRUE(b.blocked);
  EXPECT_FALSE(b.pending);
  // A sentence start typed before the reset no longer counts.
  Buffer c;
  EXPECT_EQ(Script(c, "end. ℛnext "), (std::vector<std::string>{"end delim=20 after=.", "next delim=20"}));
}

TEST(Classify, KindsAndKeyValues) {
  // Carriage return and line feed both come out as '\n' with key value 13, so later code sees a
  // single kind of Enter. The half-space U+200C and the Arabic vowel marks count as word
  // characters, while the combining accent U+0301 is a symbol.
  const struct {
    char32_t in;
    Kind kind;
    char32_t c;
    std::uint32_t vk;
  } cases[] = {
      {U' ', Kind::Space, U' ', 0},
      {U'\t', Kind::Break, U'\t', 9},
      {U'\n', Kind::Break, U'\n', 13},
      {U'\r', Kind::Break, U'\n', 13},
      {U'a', Kind::Word, U'a', 0},
      {U'Ä', Kind::Word, U'Ä', 0},
      {U'ب', Kind::Word, U'ب', 0},
      {U'۷', Kind::Word, U'۷', 0},
      {0x200C, Kind::Word, 0x200C, 0},
      {U'\'', Kind::Delim, U'\'', 0},
      {U'.', Kind::Delim, U'.', 0},
      {0x060C, Kind::Delim, 0x060C, 0},
      {0xFF09, Kind::Delim, 0xFF09, 0},
      {U'/', Kind::Symbol, U'/', 0},
      {U'@', Kind::Symbol, U'@', 0},
      {0x0007, Kind::Symbol, 0x0007, 0},
      {0x0008, Kind::Symbol, 0x0008, 0},
      {0x06D4, Kind::Symbol, 0x06D4, 0},
      {0x0301, Kind::Symbol, 0x0301, 0},
      {0x064B, Kind::Word, 0x064B, 0},  // fathatan, as in "مثلاً"
      {0x0650, Kind::Word, 0x0650, 0},  // kasra
      {0x0651, Kind::Word, 0x0651, 0},  // shadda
      {0x0654, Kind::Word, 0x0654, 0},  // hamza above, as in "خانهٔ"
      {0x065F, Kind::Word, 0x065F, 0},
      {0x0670, Kind::Word, 0x0670, 0},  // superscript alef
      {0x0660, Kind::Word, 0x0660, 0},  // Arabic-Indic digit zero
      {0x300C, Kind::Symbol, 0x300C, 0},  // opening forms do not end a word
      {0xFF08, Kind::Symbol, 0xFF08, 0},
      {U'😀', Kind::Symbol, U'😀', 0},
  };
  for (const auto& c : cases) {
    const Classified got = Classify(c.in);
    EXPECT_EQ(got.kind, c.kind) << Hex(c.in);
    EXPECT_EQ(got.c, c.c) << Hex(c.in);
    EXPECT_EQ(got.vk, c.vk) << Hex(c.in);
    // A character cannot tell which Enter key was pressed, so ext stays false here; the extended
    // Enter has to be fed with explicit arguments.
    EXPECT_FALSE(got.ext) << Hex(c.in);
  }
}

TEST(Classify, PunctuationSets) {
  // Sentence ends that tighten, tightening marks that do not end sentences,
  // and sentence ends that are not delimiters.
  EXPECT_TRUE(EndsSentence(U'?') && TightensBefore(U'?') && IsDelim(U'?'));
  EXPECT_TRUE(TightensBefore(U',') && !EndsSentence(U','));
  // Because it is no delimiter, this full stop does not close a word: the script "تمام۔ خوب "
  // reports only the second one.
  EXPECT_TRUE(EndsSentence(0x06D4) && !IsDelim(0x06D4) && !TightensBefore(0x06D4));
  // The hyphen closes a word but may have a space before it, so "week - teh " reports no "tight".
  EXPECT_TRUE(IsDelim(U'-') && !TightensBefore(U'-'));
  // Of this bracket pair only the closing form ends a word.
  EXPECT_FALSE(IsDelim(0x3010));
  EXPECT_TRUE(IsDelim(0x3011));
  EXPECT_TRUE(UnsafeContext(U'\\') && UnsafeContext(U'~') && !UnsafeContext(U'!'));
}

}  // namespace
}  // namespace halvex::capture
