/*
 * Checks how a phrase is cut into tokens and how an engine rewrites a whole phrase. SplitPhrase is
 * called without an engine, and its tokens are compared field by field with the expected word,
 * previous word and sentence start. Apply runs on two fixture engines, one with default and one
 * with fluent settings, and only its final text is compared. In both, a leading ^ says that the
 * phrase opens a sentence, and it never reaches the result.
 */
#include <gtest/gtest.h>

#include "correct/correct.hpp"
#include "fixture.hpp"

namespace halvex::correct {
namespace {

using testing::engineWith;

// The joiner is invisible in source text. As a macro it is glued to the literals beside it, which
// a named constant would not be.
#define ZW "\u200C"

// The previous word survives punctuation: in "one , two" the comma leaves "one" as the previous
// word of "two" and starts no sentence. A phrase without letters, such as "42 !!", gives no
// tokens.
TEST(SplitPhrase, TokensCarryThePreviousWordAndSentenceStarts) {
  struct Want {
    const char* text;
    const char* prev;
    bool start;
  };
  struct Case {
    const char* phrase;
    std::vector<Want> want;
  } cases[] = {
      {"^i live", {{"i", "", true}, {"live", "i", false}}},
      {"hello . world", {{"hello", "", false}, {"world", "hello", true}}},
      {"end. next!  more", {{"end", "", false}, {"next", "end", true}, {"more", "next", true}}},
      {"^. hello", {{"hello", "", true}}},
      {"one , two", {{"one", "", false}, {"two", "one", false}}},
      {"abc123 x", {{"abc", "", false}, {"x", "abc", false}}},  // digits trail the word
      {"don't rock'", {{"don't", "", false}, {"rock'", "don't", false}}},
      {"چرا؟ خوب", {{"چرا", "", false}, {"خوب", "چرا", true}}},
      {"wait\u2026 ok", {{"wait", "", false}, {"ok", "wait", true}}},
      {"42 !!", {}},
      {"", {}},
      {"^", {}},
  };
  for (const Case& c : cases) {
    const auto got = SplitPhrase(c.phrase);
    // The loop below indexes both lists by the same i, so a wrong count has to end the test here.
    ASSERT_EQ(got.size(), c.want.size()) << c.phrase;
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].Text, c.want[i].text) << c.phrase;
      EXPECT_EQ(got[i].Prev, c.want[i].prev) << c.phrase;
      // The gap is 1 even for a first word and across the two spaces in "next!  more".
      EXPECT_EQ(got[i].Gap, 1) << c.phrase;
      EXPECT_EQ(got[i].NewSentence, c.want[i].start) << c.phrase;
    }
  }
}

TEST(Apply, RewritesPhrases) {
  auto def = engineWith(DefaultConfig());
  auto fluent = engineWith(FluentConfig());
  // Borrowed from def or fluent above, which outlive the loop.
  struct Case {
    Engine* e;
    const char* in;
    const char* want;
  } cases[] = {
      {fluent.get(), "^teh quick brwon fox. it jumps", "The quick brown fox. It jumps"},
      {def.get(), "^i live in iran", "I live in iran"},
      {fluent.get(), "the the cat", "the cat"},
      {fluent.get(), "the the.", "the."},  // the removed word's full stop stays with the first
      {def.get(), "کتاب ها را می خوانم", "کتاب" ZW "ها را می" ZW "خوانم"},
      {fluent.get(), "hello . world", "hello . world"},  // a lone full stop does not start a sentence here
      {fluent.get(), "^. hello", ". Hello"},
      {def.get(), "  hello    world  ", "hello world"},
      {def.get(), "hellow, world!", "hello, world!"},
      // A join never reaches over punctuation: the words stay as typed.
      {def.get(), "می . شود", "می . شود"},
      {def.get(), "کتاب، ها", "کتاب، ها"},
      {def.get(), "", ""},
      {def.get(), "^", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(c.e->Apply(c.in), c.want) << c.in;
}

}  // namespace
}  // namespace halvex::correct
