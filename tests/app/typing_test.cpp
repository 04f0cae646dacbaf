// The model that the command-line tools type with: the live word buffer and
// the controller's plans, carried out on a text field.
#include "app/typing.hpp"

#include <gtest/gtest.h>

#include "fixture.hpp"

namespace halvex::app {
namespace {

#define ZW "\u200C"

std::shared_ptr<correct::Engine> engineFor(const config::Config& c) {
  return correct::New(testing::sharedDict(), nullptr, &c.Replacements, &c.NeverCorrect, c.EngineTuning());
}

config::Config mode(const char* name) {
  config::Config c = config::Defaults();
  if (*name != 0) {
    EXPECT_TRUE(c.SetMode(name)) << name;
  }
  return c;
}

TEST(TypeText, WordsCarryTheContextTheLiveBufferGives) {
  struct Want {
    const char* text;
    const char* prev;
    int gap;
    bool start;
  };
  struct Case {
    const char* in;
    std::vector<Want> want;
  } cases[] = {
      {"^i live", {{"i", "", 0, true}, {"live", "I", 1, false}}},  // the previous word is the fixed one
      {"end. next!  more", {{"end", "", 0, false}, {"next", "", 1, true}, {"more", "", 1, true}}},
      {"one,two", {{"one", "", 0, false}, {"two", "one", 0, false}}},
      {"well-known", {{"well", "", 0, false}, {"known", "well", 0, false}}},
      {"don't rock' n", {{"don't", "", 0, false}, {"rock", "don't", 1, false}, {"n", "", 1, false}}},
      {"o'clock Xi'an it's", {{"o'clock", "", 0, false}, {"Xi'an", "o'clock", 1, false}, {"it's", "Xi'an", 1, false}}},
      {"'quoted' word", {{"quoted", "", 0, false}, {"word", "", 1, false}}},
      {"a  b", {{"a", "", 0, false}, {"b", "a", 1, false}}},  // the swallowed space is not counted
      {"تمام۔ خوب", {{"خوب", "", 1, false}}},                 // U+06D4 is no delimiter: it drops the word
      {"wait\u2026 ok", {{"wait", "", 0, false}, {"ok", "", 1, true}}},
      {"", {}},
      {"^", {}},
  };
  const config::Config c = mode("");
  auto e = engineFor(c);
  for (const Case& cs : cases) {
    const Typed t = TypeText(*e, c, cs.in);
    ASSERT_EQ(t.words.size(), cs.want.size()) << cs.in;
    for (std::size_t i = 0; i < t.words.size(); ++i) {
      const capture::Word& w = t.words[i].closed.Word;
      EXPECT_EQ(w.Text, cs.want[i].text) << cs.in;
      EXPECT_EQ(w.Prev, cs.want[i].prev) << cs.in << " / " << w.Text;
      EXPECT_EQ(w.Gap, cs.want[i].gap) << cs.in << " / " << w.Text;
      EXPECT_EQ(w.NewSentence, cs.want[i].start) << cs.in << " / " << w.Text;
    }
  }
}

TEST(TypeText, LeavesOnScreenWhatTheTrayWould) {
  struct Case {
    const char* mode;
    const char* in;
    const char* want;
  } cases[] = {
      {"fluent", "^teh quick brwon fox. it jumps", "The quick brown fox. It jumps"},
      {"", "^i live in iran", "I live in iran"},
      {"", "^teh  quick", "the quick"},
      {"fluent", "the the cat", "the cat"},
      {"fluent", "teh the cat", "the cat"},  // the doubled word is seen after the fix
      {"", "کتاب ها را می خوانم", "کتاب" ZW "ها را می" ZW "خوانم"},
      {"", "دانشگه ها ", "دانشگاه" ZW "ها "},  // the join takes the fixed word
      {"fluent", "hello . world", "hello. World"},
      {"", "hellow, world!", "hello, world!"},
      // Contractions stay whole; the typo table's own contractions still apply.
      {"", "I couldn't go ", "I couldn't go "},
      {"", "you wouldn't recieve it ", "you wouldn't receive it "},
      {"", "didn't wasn't aren't hasn't ", "didn't wasn't aren't hasn't "},
      {"", "you'r late", "your late"},
      {"", "the students' recieve ", "the students' receive "},
      {"", "'teh' ", "'the' "},
      {"", "alot of", "a lot of"},
      // Dotted abbreviations stay as typed; the "i" of a contraction is capitalised.
      {"", "see i.e. this, e.g. that ", "see i.e. this, e.g. that "},
      {"fluent", "see i.e., this ", "see i.e., this "},
      {"", "i'm sure i'll go, i've said i'd ", "I'm sure I'll go, I've said I'd "},
      // Spaces that indent a line stay.
      {"", "if x:\n    return 1\n\treturn  2", "if x:\n    return 1\n\treturn 2"},
      {"", "", ""},
  };
  for (const Case& cs : cases) {
    const config::Config c = mode(cs.mode);
    auto e = engineFor(c);
    EXPECT_EQ(TypeText(*e, c, cs.in).screen, cs.want) << cs.mode << ": " << cs.in;
  }
}

}  // namespace
}  // namespace halvex::app
