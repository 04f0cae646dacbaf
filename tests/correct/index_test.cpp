#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "correct/internal.hpp"

namespace halvex::correct {
namespace {

std::vector<std::string> found(Index& ix, std::string_view q) {
  std::vector<std::string> out;
  for (std::int32_t p : ix.Candidates(q)) out.emplace_back(ix.Word(p));
  return out;
}

TEST(HashString, IsFnv1a64) {
  EXPECT_EQ(HashString(""), 14695981039346656037ull);
  EXPECT_EQ(HashString("a"), 0xaf63dc4c8601ec8cull);
  EXPECT_EQ(HashString("foobar"), 0x85944171f73967e8ull);
}

// Every word of the lists passes the filter; made-up words mostly do not.
TEST(WordFilter, PassesEveryListedWordAndFewOthers) {
  std::vector<std::string> valid, ranked;
  for (int i = 0; i < 3000; ++i) valid.push_back("w" + std::to_string(i * 7919));
  for (int i = 0; i < 500; ++i) ranked.push_back("\u06A9" + std::to_string(i));
  auto pack = [](const std::vector<std::string>& words, std::vector<std::uint32_t>& off, std::string& text) {
    for (const std::string& w : words) {
      off.push_back(static_cast<std::uint32_t>(text.size()));
      text += w;
    }
    off.push_back(static_cast<std::uint32_t>(text.size()));
    return PackedList{off, text};
  };
  std::vector<std::uint32_t> offA, offB;
  std::string textA, textB;
  const PackedList lists[2] = {pack(valid, offA, textA), pack(ranked, offB, textB)};
  const std::vector<std::uint64_t> blocks = WordFilter::Build(lists);
  const WordFilter filter(blocks);
  for (const auto* words : {&valid, &ranked}) {
    for (const std::string& w : *words) ASSERT_TRUE(filter.MayHave(w)) << w;
  }
  int passed = 0;
  for (int i = 0; i < 10000; ++i) passed += filter.MayHave("x" + std::to_string(i)) ? 1 : 0;
  EXPECT_LT(passed, 300);  // about one in a hundred is expected
  EXPECT_TRUE(WordFilter().MayHave("anything"));  // no filter: every word may be listed
}

TEST(Index, FindsWordsOneDeletionAway) {
  const std::vector<std::string> words = {"the", "hello", "help", "world", "word"};
  Index ix(words);
  EXPECT_EQ(found(ix, "hello"), (std::vector<std::string>{"hello"}));  // the query itself
  EXPECT_EQ(found(ix, "teh"), (std::vector<std::string>{"the"}));      // both lose their e: "th"
  EXPECT_EQ(found(ix, "helo"), (std::vector<std::string>{"hello", "help"}));
  EXPECT_EQ(found(ix, "hellow"), (std::vector<std::string>{"hello"}));
  EXPECT_TRUE(found(ix, "zapxqw").empty());
}

TEST(Index, OrdersByDiscoveryAndReportsEachWordOnce) {
  // "ab" reaches "ab" through itself, then "ba", "cb" and "b" through "b"
  // (its a deleted), then "ca" and "a" through "a"; "ba" and "ab" sit in
  // several of these buckets but appear once.
  const std::vector<std::string> words = {"ba", "ca", "a", "cb", "b", "ab"};
  Index ix(words);
  EXPECT_EQ(found(ix, "ab"), (std::vector<std::string>{"ab", "ba", "cb", "b", "ca", "a"}));
}

TEST(Index, DoubledLettersGiveOneVariant) {
  // "hello" files "helo" once; both "helo" and "hello" meet there.
  const std::vector<std::string> words = {"hello", "helo"};
  Index ix(words);
  EXPECT_EQ(found(ix, "hello"), (std::vector<std::string>{"hello", "helo"}));
}

TEST(Index, KeepsTheFirst48WordsOfACrowdedForm) {
  // 60 words "x?" all lose their second letter to "x"; only the first 48 are
  // filed there. Each is still found through its own form.
  std::vector<std::string> words;
  for (int i = 0; i < 60; ++i) words.push_back(std::string("x") + static_cast<char>('!' + i));
  Index ix(words);
  const auto hits = found(ix, "x");
  ASSERT_EQ(hits.size(), 48u);
  EXPECT_EQ(hits.front(), words[0]);
  EXPECT_EQ(hits.back(), words[47]);
  EXPECT_EQ(found(ix, words[59]).front(), words[59]);
}

TEST(Index, GenerationWrapDoesNotHideWords) {
  const std::vector<std::string> words = {"cat", "cut"};
  Index ix(words);
  EXPECT_EQ(found(ix, "cot").size(), 2u);
  ix.SetGeneration(0xFFFFFFFFu);  // the next query wraps the counter
  EXPECT_EQ(found(ix, "cot"), (std::vector<std::string>{"cat", "cut"}));
  EXPECT_EQ(found(ix, "cot"), (std::vector<std::string>{"cat", "cut"}));
}

// Forms crowd into runs of slots, some past the last home slot: every word
// is still found through its own form, and a word not filed is not.
TEST(Index, FindsEveryFormWhereverItsRunEnds) {
  std::vector<std::string> words;
  for (int i = 0; i < 3000; ++i) words.push_back("w" + std::to_string(i * 7919 % 100003));
  Index ix(words);
  for (const std::string& w : words) {
    const std::vector<std::string> hits = found(ix, w);
    EXPECT_NE(std::find(hits.begin(), hits.end(), w), hits.end()) << w;
  }
  EXPECT_TRUE(found(ix, "zzzzzz").empty());
}

TEST(Index, PersianWordsByCodePoint) {
  const std::vector<std::string> words = {"کتاب", "کتب"};
  Index ix(words);
  EXPECT_EQ(found(ix, "کتاپ"), (std::vector<std::string>{"کتاب"}));  // one substitution
  EXPECT_EQ(found(ix, "کتابب"), (std::vector<std::string>{"کتاب"}));
}

// A word's record holds its text when it fits; a longer word is read from the
// list. Both come back whole, next to each other, and the same from a copy of
// the index's arrays (as from the image).
TEST(Index, ShortAndLongWordsReadWhole) {
  const std::string longWord = "pneumonoultramicroscopicsilicovolcanoconiosis";  // 45 bytes
  const std::string longPersian = "بازنشستگی‌هایشان";
  ASSERT_GT(longWord.size(), WordInfo::kInlineText);
  const std::vector<std::string> words = {"ab", longWord, "abc", longPersian};
  Index ix(words);
  Index view(ix.Arrays());
  for (Index* x : {&ix, &view}) {
    for (std::size_t i = 0; i < words.size(); ++i) EXPECT_EQ(x->Word(static_cast<std::int32_t>(i)), words[i]);
    EXPECT_EQ(found(*x, longWord.substr(1)), (std::vector<std::string>{longWord}));
  }
}


// The deep index lists every word within two edits of a query (Dist over
// code points, brute force over the list) and only words below n: short
// words, Persian ones and words longer than 64 code points, whose forms are
// made another way.
TEST(DeepIndex, FindsEveryWordWithinTwoEdits) {
  const std::string longWord(70, 'a');
  std::vector<std::string> words = {"the",  "then", "than",   "hello", "help",  "yellow", "world", "word",
                                    "ward", "kitten", "sitting", "کتاب", "کتابها", "کباب", longWord,
                                    longWord + "b", "b" + longWord.substr(2) + "cd"};
  std::vector<std::uint32_t> off;
  std::string text;
  for (const std::string& w : words) {
    off.push_back(static_cast<std::uint32_t>(text.size()));
    text += w;
  }
  off.push_back(static_cast<std::uint32_t>(text.size()));
  const DeepIndex::Built built = DeepIndex::Build(PackedList{off, text});
  DeepIndex deep({built.entries, built.words, built.slots, built.covered});
  ASSERT_EQ(deep.Covered(), words.size());
  const std::vector<std::string> queries = {"teh",   "hte",     "helo",   "hellow", "wrod",   "wlrd",  "kiten",
                                            "siting", "ktn",    "کتب",    "کتاابها", "تاب",   "xyzzy", longWord.substr(1),
                                            "c" + longWord + "d", longWord.substr(3) + "bb"};
  for (const std::string& q : queries) {
    const std::u32string runes = text::ToRunes(q);
    for (const std::size_t n : {words.size(), std::size_t{5}}) {
      std::vector<std::int32_t> got;
      deep.Probe(runes, n, got);
      for (std::size_t i = 0; i < n; ++i) {
        const bool near = Dist(runes, text::ToRunes(words[i]), 2) <= 2;
        const bool listed = std::find(got.begin(), got.end(), static_cast<std::int32_t>(i)) != got.end();
        if (near) {
          EXPECT_TRUE(listed) << q << " misses " << words[i];
        }
      }
      for (const std::int32_t i : got) EXPECT_LT(static_cast<std::size_t>(i), n) << q;
      EXPECT_TRUE(std::is_sorted(got.begin(), got.end())) << q;
    }
  }
}

}  // namespace
}  // namespace halvex::correct
