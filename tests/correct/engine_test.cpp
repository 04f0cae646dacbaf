#include <gtest/gtest.h>

#include "correct/internal.hpp"
#include "fixture.hpp"

namespace halvex::correct {
namespace {

using testing::engineWith;

#define ZW "\u200C"

struct Want {
  Action action;
  const char* word;
  const char* fix;
  std::int64_t span;
  const char* reason;
};

void expectDecision(const Decision& d, const Want& w, const std::string& what) {
  EXPECT_EQ(d.Action, w.action) << what;
  EXPECT_EQ(d.Word, w.word) << what;
  EXPECT_EQ(d.Fix, w.fix) << what;
  EXPECT_EQ(d.Span, w.span) << what;
  EXPECT_EQ(d.Reason, w.reason) << what;
}

Token word(std::string w) { return {std::move(w), "", 0, false}; }
Token after(std::string prev, std::string w, std::int64_t gap = 1) { return {std::move(w), std::move(prev), gap, false}; }

TEST(Check, RuleGatesWithDefaults) {
  auto e = engineWith(DefaultTuning());
  const std::string long25(25, 'a');
  const std::string fa13 = "کتابکتابکتابک";
  const std::string fa12 = "کتابکتابکتاب";
  struct Case {
    Token t;
    Want want;
  } cases[] = {
      {word("   "), {Action::None, "   ", "", 0, "empty"}},
      {word("123"), {Action::None, "123", "", 0, "not-a-word"}},
      {word("--"), {Action::None, "--", "", 0, "not-a-word"}},
      {word("abc123"), {Action::None, "abc123", "", 0, "token-like"}},
      {word("id_42"), {Action::None, "id_42", "", 0, "token-like"}},
      {word("me@home"), {Action::None, "me@home", "", 0, "token-like"}},
      {word("don't"), {Action::None, "don't", "", 0, "token-like"}},
      {word("dont"), {Action::Auto, "dont", "don't", 4, "typo-map"}},
      {word("teh"), {Action::Auto, "teh", "the", 3, "typo-map"}},
      {word("Teh"), {Action::Auto, "Teh", "The", 3, "typo-map"}},
      {word("TEH"), {Action::Auto, "TEH", "THE", 3, "typo-map"}},
      {word("alot"), {Action::Auto, "alot", "a lot", 4, "typo-map"}},
      {word("oncall"), {Action::Auto, "oncall", "on call", 6, "typo-map"}},
      // Days and months keep their capital, however the typo was typed.
      {word("firday"), {Action::Auto, "firday", "Friday", 6, "typo-map"}},
      {word("Febuary"), {Action::Auto, "Febuary", "February", 7, "typo-map"}},
      {word("WENSDAY"), {Action::Auto, "WENSDAY", "WEDNESDAY", 7, "typo-map"}},
      {word("im"), {Action::Auto, "im", "I'm", 2, "typo-map"}},
      {word("openAI"), {Action::None, "openAI", "", 0, "camelcase"}},
      {word("iPhone"), {Action::None, "iPhone", "", 0, "camelcase"}},
      {word("https"), {Action::None, "https", "", 0, "technical"}},
      {word("localhost"), {Action::None, "localhost", "", 0, "technical"}},
      {word("xkcdq"), {Action::None, "xkcdq", "", 0, "no-vowel"}},
      {word("x\u00E7\u00F1\u00E7"), {Action::None, "x\u00E7\u00F1\u00E7", "", 0, "no-vowel"}},  // four letters
      {word("x\u00E7\u00F1"), {Action::None, "x\u00E7\u00F1", "", 0, "no-candidate"}},  // three letters in five bytes
      {word("U.S.A"), {Action::None, "U.S.A", "", 0, "abbreviation"}},
      {word("na\u00EFve\u0663"), {Action::None, "na\u00EFve\u0663", "", 0, "token-like"}},  // a digit beyond ASCII
      {word("caf\u00E9Bar"), {Action::None, "caf\u00E9Bar", "", 0, "camelcase"}},
      {word("rhythm"), {Action::None, "rhythm", "", 0, "known"}},
      {word("nth"), {Action::None, "nth", "", 0, "known"}},
      {word(long25), {Action::None, long25.c_str(), "", 0, "too-long"}},
      {word(fa13), {Action::None, fa13.c_str(), "", 0, "too-long"}},
      {word("i"), {Action::Auto, "i", "I", 1, "capital-i"}},
      {word("I"), {Action::None, "I", "", 0, "below-threshold"}},
      {word("hello"), {Action::None, "hello", "", 0, "known"}},
      {word("hello "), {Action::Auto, "hello ", "hello", 6, "normalize"}},
      {word("\u0643\u062A\u0627\u0628"), {Action::Auto, "\u0643\u062A\u0627\u0628", "کتاب", 4, "normalize"}},
      {word("\u0645\u064A"), {Action::Auto, "\u0645\u064A", "می", 2, "normalize"}},
      {word(ZW "کتاب"), {Action::Auto, ZW "کتاب", "کتاب", 5, "normalize"}},
      {after("کتاب", "ها"), {Action::Auto, "کتاب ها", "کتاب" ZW "ها", 7, "half-space"}},
      {after("نمی", "رود"), {Action::Auto, "نمی رود", "نمی" ZW "رود", 7, "half-space"}},
      {after("خوب", "تر"), {Action::Auto, "خوب تر", "خوبتر", 6, "half-space"}},
      {after("خانه", "تر"), {Action::None, "تر", "", 0, "below-threshold"}},  // no such comparative
      {after("را", "ها"), {Action::None, "ها", "", 0, "script-mismatch"}},     // no such plural
      {after("کتاب", "ها", 2), {Action::None, "ها", "", 0, "script-mismatch"}},
      {after("ارزش", "مند"), {Action::Auto, "ارزش مند", "ارزشمند", 8, "half-space"}},
      {after("نا", "کتاب"), {Action::None, "کتاب", "", 0, "known"}},  // no such word: نا is strength
      // عا typed for a first آ or ا, unless a word one edit away is more frequent.
      {word("عاقا"), {Action::Auto, "عاقا", "آقا", 4, "sound-alike"}},
      {word("عالان"), {Action::Auto, "عالان", "الان", 5, "sound-alike"}},
      {word("عاکس"), {Action::None, "عاکس", "", 0, "unknown-word"}},  // not اکس: عکس is more frequent
      // A tanween typed on a word is no letter: the word is decided as it is
      // without it, and the fix keeps it.
      {word("ملثاً"), {Action::Auto, "ملثاً", "مثلاً", 5, "distance-1"}},
      {word("هتماً"), {Action::Auto, "هتماً", "حتماً", 5, "sound-alike"}},
      // A short vowel written out as و or ی after a consonant is taken out;
      // after a long vowel, a letter less is no safe fix.
      {word("تصادوف"), {Action::Auto, "تصادوف", "تصادف", 6, "distance-1"}},
      {word("بیرادر"), {Action::Auto, "بیرادر", "برادر", 6, "distance-1"}},
      {word("کتاوب"), {Action::None, "کتاوب", "", 0, "unknown-word"}},
      // A fix onto a spelling the typo table corrects goes on to its word.
      {word("اسلن"), {Action::Auto, "اسلن", "اصلاً", 4, "sound-alike"}},
      {after("می", "\u0634\u0648\u062F" ZW), {Action::Auto, "می شود", "می" ZW "شود", 7, "half-space"}},
      {after("The", "the"), {Action::None, "the", "", 0, "known"}},  // doubled words are off by default
      {word("tehran"), {Action::None, "tehran", "", 0, "known"}},     // proper nouns are off by default
  };
  for (const Case& c : cases) {
    expectDecision(e->Check(c.t), c.want, c.t.Prev + "|" + c.t.Text);
  }
  EXPECT_NE(e->Check(word(fa12)).Reason, "too-long");
  EXPECT_NE(e->Check(word(std::string(24, 'a'))).Reason, "too-long");
  EXPECT_NE(e->Check(word("NASA")).Reason, "camelcase");
  EXPECT_NE(e->Check(word("\u00C9COLE")).Reason, "camelcase");
  // A lone capital I is not a word of the lists; it offers its neighbours.
  const Decision capitalI = e->Check(word("I"));
  ASSERT_FALSE(capitalI.Candidates.empty());
  EXPECT_EQ(capitalI.Candidates[0].Text, "in");
}

TEST(Check, DoubledWordsAndProperNouns) {
  Tuning cfg = DefaultTuning();
  cfg.RemoveDoubles = true;
  cfg.CapitaliseProper = true;
  auto e = engineWith(cfg);
  struct Case {
    Token t;
    Want want;
  } cases[] = {
      {after("The", "the"), {Action::Auto, "The the", "", 4, "double-word"}},
      {after("The", "the", 2), {Action::None, "the", "", 0, "known"}},
      {word("tehran"), {Action::Auto, "tehran", "Tehran", 6, "proper-noun"}},
      {word("Tehran"), {Action::None, "Tehran", "", 0, "known"}},
      {word("TEHRAN"), {Action::None, "TEHRAN", "", 0, "known"}},
      {word("nvidia"), {Action::Auto, "nvidia", "NVIDIA", 6, "proper-noun"}},
      {word("iphone"), {Action::Auto, "iphone", "iPhone", 6, "proper-noun"}},
      {word("halvex"), {Action::Auto, "halvex", "Halvex", 6, "proper-noun"}},
      {word("mr"), {Action::Auto, "mr", "Mr", 2, "proper-noun"}},
      {word("ok"), {Action::Auto, "ok", "OK", 2, "proper-noun"}},
      {word("zorro"), {Action::Auto, "zorro", "Zorro", 5, "proper-noun"}},  // from the names list
      {word("will"), {Action::None, "will", "", 0, "known"}},  // a name, but an everyday word
  };
  for (const Case& c : cases) expectDecision(e->Check(c.t), c.want, c.t.Prev + "|" + c.t.Text);
}

// A word typed as the engine's own proper form of it (an acronym, a name) is
// spelled right, with or without capitalising of proper nouns, even with a
// word of the lists one letter away; typed in another case it is still
// looked at.
TEST(Check, AWordTypedInItsProperFormIsKnown) {
  auto d = std::make_shared<dict::Dict>(*testing::fixtureDict());
  for (const char* w : {"nasal", "pelham"}) {
    d->EnRanked.emplace_back(w);
    d->EnValid.emplace_back(w);
    d->EnRank.try_emplace(w, static_cast<std::int32_t>(d->EnRanked.size()));
  }
  std::sort(d->EnValid.begin(), d->EnValid.end());
  for (const bool proper : {false, true}) {
    Tuning cfg = DefaultTuning();
    cfg.CapitaliseProper = proper;
    auto e = New(d, nullptr, nullptr, nullptr, cfg);
    const Want want[] = {
        {Action::None, "NASA", "", 0, "known"},
        {Action::None, "Elham", "", 0, "known"},
        {Action::Auto, "Nasa", "Nasal", 4, "distance-1"},  // not the acronym's form
    };
    const char* typed[] = {"NASA", "Elham", "Nasa"};
    for (std::size_t i = 0; i < std::size(typed); ++i) expectDecision(e->Check(word(typed[i])), want[i], typed[i]);
  }
}

TEST(Check, UserListsAndKeptWords) {
  const Replacements custom = {{"Brb", "be right back"}, {"xq", "کتاب"}};
  const KeepWords keep = {"Zapxqw", "teh", "کتاب"};
  auto e = engineWith(DefaultTuning(), &custom, &keep);
  struct Case {
    Token t;
    Want want;
  } cases[] = {
      {word("brb"), {Action::Auto, "brb", "be right back", 3, "custom"}},  // keys re-keyed by WithTuning
      {word("Brb"), {Action::Auto, "Brb", "Be right back", 3, "custom"}},
      {word("xq"), {Action::None, "xq", "", 0, "no-candidate"}},           // replacement in another script
      {word("zapxqw"), {Action::None, "zapxqw", "", 0, "user-keep"}},
      {word("teh"), {Action::None, "teh", "", 0, "user-keep"}},           // kept words beat the typo table too
      {word("Teh"), {Action::None, "Teh", "", 0, "user-keep"}},
      {word("کتاب"), {Action::None, "کتاب", "", 0, "user-keep"}},
      {after("کتاب", "ها"), {Action::None, "ها", "", 0, "script-mismatch"}},  // no join with a kept word
  };
  for (const Case& c : cases) expectDecision(e->Check(c.t), c.want, c.t.Prev + "|" + c.t.Text);
}

TEST(New, KeepsMapKeysAsGivenWhileWithConfigRekeysThem) {
  const Replacements custom = {{"Teh", "tea"}};
  auto fresh = New(testing::fixtureDict(), nullptr, &custom, nullptr, DefaultTuning());
  EXPECT_EQ(fresh->Check(word("teh")).Reason, "typo-map");
  auto derived = fresh->WithTuning(&custom, nullptr, DefaultTuning());
  EXPECT_EQ(derived->Check(word("teh")).Fix, "tea");
  EXPECT_EQ(derived->Check(word("teh")).Reason, "custom");
  // An absent map inherits nothing.
  auto bare = derived->WithTuning(nullptr, nullptr, DefaultTuning());
  EXPECT_EQ(bare->Check(word("teh")).Reason, "typo-map");
}

TEST(Gazetteer, EachDictionaryHasItsOwnNames) {
  auto d = std::make_shared<dict::Dict>(*testing::fixtureDict());
  d->Names = {"Else", "ELSE-where", "Zorro", "ZoRRo"};  // a later spelling of a name wins
  Tuning cfg = DefaultTuning();
  cfg.CapitaliseProper = true;
  auto e = New(d, nullptr, nullptr, nullptr, cfg);
  EXPECT_EQ(e->ProperFixFor("zorro"), "ZoRRo");
  EXPECT_EQ(e->ProperFixFor("else"), "Else");
  EXPECT_EQ(testing::fixtureEngine()->ProperFixFor("zorro"), "Zorro");
  EXPECT_EQ(testing::fixtureEngine()->ProperFixFor("else"), "");
}

TEST(Score, Arithmetic) {
  auto e = engineWith(DefaultTuning());
  struct Case {
    std::u32string_view q, r;
    std::int64_t dist;
    std::int32_t rank;
    double total;
    std::int64_t want;
  } cases[] = {
      // 1000 + 52 (frequency) - 240 + 40 (first letter) + 40 (prefix) - 30 (length) + 250 (trailing letter)
      {U"hellow", U"hello", 1, 2373, 9859, 1112},
      {U"hellow", U"yellow", 1, 953, 9859, 846},
      {U"hellow", U"hollow", 1, 9426, 9859, 809},
      {U"abc", U"abd", 1, 1, 10, 1000 + 340 - 240 + 40 + 16},       // the most frequent word
      {U"abc", U"abd", 1, dict::kUnranked, 10, 700 - 240 + 40 + 16},  // unranked
      {U"abc", U"abd", 1, 50, 10, 1000 - 240 + 40 + 16},              // rank past the list: no frequency
      {U"xbcd", U"abce", 2, 50, 10, 1000 - 480 - 220},                // distance 2, first letters differ
      {U"teh", U"the", 1, 50, 10, 1000 - 240 + 40 + 8 + 90},          // transposition
  };
  for (const Case& c : cases) EXPECT_EQ(e->Score(c.q, c.r, c.dist, FrequencyBase(c.rank, c.total)), c.want);
}

TEST(SilentOK, DistanceTwoNeedsALongFrequentWordWithTheSameStart) {
  auto e = engineWith(DefaultTuning());
  EXPECT_TRUE(e->SilentOK("ab", "xy", 1, 99999));
  EXPECT_TRUE(e->SilentOK("bycicle", "bicycle", 2, 4000));
  EXPECT_FALSE(e->SilentOK("bycicle", "bicycle", 2, 4001));
  EXPECT_FALSE(e->SilentOK("byci", "bicy", 2, 10));
  EXPECT_FALSE(e->SilentOK("Xycicle", "bicycle", 2, 10));
}

TEST(Choose, OutcomesOfTheFinalChoice) {
  auto def = engineWith(DefaultTuning());
  auto fluent = engineWith(FluentTuning());
  struct Case {
    Engine* e;
    const char* typed;
    Want want;
  } cases[] = {
      {def.get(), "hellow", {Action::Auto, "hellow", "hello", 6, "distance-1"}},
      {def.get(), "Hellow", {Action::Auto, "Hellow", "Hello", 6, "distance-1"}},
      {def.get(), "HELLOW", {Action::Auto, "HELLOW", "HELLO", 6, "distance-1"}},
      // Short words in capitals that no list knows are acronyms, left as typed
      // in every mode, however near a word of the lists ("CEO" is a letter
      // from "COO"); unless the fix is a common word with a swapped pair.
      {def.get(), "HEKP", {Action::None, "HEKP", "", 0, "acronym"}},
      {def.get(), "CUY", {Action::None, "CUY", "", 0, "acronym"}},
      {fluent.get(), "HELO", {Action::None, "HELO", "", 0, "acronym"}},
      {def.get(), "HELP", {Action::None, "HELP", "", 0, "known"}},
      {def.get(), "HTAT", {Action::Auto, "HTAT", "THAT", 4, "distance-1"}},
      {def.get(), "MDOE", {Action::Auto, "MDOE", "MODE", 4, "distance-1"}},
      {def.get(), "HTEIR", {Action::Auto, "HTEIR", "THEIR", 5, "distance-1"}},
      // The typed word is a word and one letter more, and as near to a word
      // one letter longer: the longer form may be meant, so a card, in every
      // mode ("hellow" has no longer neighbour).
      {def.get(), "happend", {Action::Suggest, "happend", "", 0, "ambiguous"}},
      {fluent.get(), "happend", {Action::Suggest, "happend", "", 0, "ambiguous"}},
      // Unless it is a common ending spelt wrong and the word it spells is in
      // the lists, ranked or not: that word, not the shorter one.
      {def.get(), "totaly", {Action::Auto, "totaly", "totally", 6, "ending"}},
      {fluent.get(), "totaly", {Action::Auto, "totaly", "totally", 6, "ending"}},
      {def.get(), "carefuly", {Action::Auto, "carefuly", "carefully", 8, "ending"}},
      {def.get(), "familys", {Action::Auto, "familys", "families", 7, "ending"}},
      {def.get(), "containg", {Action::Auto, "containg", "containing", 8, "ending"}},
      {def.get(), "moveing", {Action::Auto, "moveing", "moving", 7, "ending"}},
      // A consonant left single before an ending, where the word with it
      // doubled is the most frequent candidate, over another letter changed.
      {def.get(), "admited", {Action::Auto, "admited", "admitted", 7, "ending"}},
      {fluent.get(), "totall", {Action::Auto, "totall", "totally", 6, "distance-1"}},
      {def.get(), "comming", {Action::Auto, "comming", "coming", 7, "distance-1"}},
      {def.get(), "modle", {Action::Auto, "modle", "model", 5, "distance-1"}},
      {def.get(), "helo", {Action::Suggest, "helo", "", 0, "ambiguous"}},
      {fluent.get(), "helo", {Action::Auto, "helo", "help", 4, "distance-1"}},
      {def.get(), "zapxqw", {Action::None, "zapxqw", "", 0, "no-candidate"}},
      {def.get(), "restaraunt", {Action::None, "restaraunt", "", 0, "unknown-word"}},
      {def.get(), "a", {Action::None, "a", "", 0, "below-threshold"}},
      {fluent.get(), "ther", {Action::None, "ther", "", 0, "short-result"}},
      {def.get(), "bycicle", {Action::None, "bycicle", "", 0, "no-candidate"}},  // no deep probe at distance 1
      {fluent.get(), "bycicle", {Action::Auto, "bycicle", "bicycle", 7, "best-guess"}},  // rank past 4000
      {def.get(), "\u0628\u0627", {Action::None, "\u0628\u0627", "", 0, "script-mismatch"}},
      // A Persian fix that writes its verb prefix joined gets the half-space.
      {def.get(), "مییخوانم", {Action::Auto, "مییخوانم", "می" ZW "خوانم", 8, "distance-1"}},
  };
  for (const Case& c : cases) expectDecision(c.e->Check(word(c.typed)), c.want, c.typed);

  const Decision helo = def->Check(word("helo"));
  ASSERT_EQ(helo.Candidates.size(), 3u);  // help leads held by 3 points, less than the gap of 110
  EXPECT_EQ(helo.Candidates[0].Text, "help");
  EXPECT_EQ(helo.Candidates[1].Text, "held");
  EXPECT_EQ(helo.Candidates[2].Text, "hell");
  const Decision hellow = def->Check(word("hellow"));
  ASSERT_FALSE(hellow.Candidates.empty());
  EXPECT_EQ(hellow.Candidates[0], (Candidate{"hello", hellow.Candidates[0].Score, 1, 11}));
  EXPECT_TRUE(def->Check(word("\u0628\u0627")).Candidates.empty());
}

TEST(Choose, CandidatesSortByScoreThenRank) {
  auto e = engineWith(DefaultTuning());
  const auto cands = e->Candidates(text::Script::Latin, "cet");
  ASSERT_GE(cands.size(), 2u);
  for (std::size_t i = 1; i < cands.size(); ++i) {
    EXPECT_TRUE(cands[i - 1].Score > cands[i].Score ||
                (cands[i - 1].Score == cands[i].Score && cands[i - 1].Rank <= cands[i].Rank));
  }
  EXPECT_EQ(cands[0].Text, "cat");
}

TEST(Finalise, CapitalisesTheFirstWordOfASentence) {
  Tuning cfg = DefaultTuning();
  cfg.CapitaliseSentences = true;
  auto e = engineWith(cfg);
  auto start = [](std::string w) { return Token{std::move(w), "", 0, true}; };
  struct Case {
    Token t;
    Want want;
  } cases[] = {
      {start("hello"), {Action::Auto, "hello", "Hello", 5, "sentence-cap"}},
      {start("hellow"), {Action::Auto, "hellow", "Hello", 6, "distance-1"}},
      {start("iPhone"), {Action::None, "iPhone", "", 0, "camelcase"}},
      {start("Hello"), {Action::None, "Hello", "", 0, "known"}},
      {start("کتاب"), {Action::None, "کتاب", "", 0, "known"}},
      {word("hello"), {Action::None, "hello", "", 0, "known"}},
  };
  for (const Case& c : cases) expectDecision(e->Check(c.t), c.want, c.t.Text);
  // Off by default.
  expectDecision(engineWith(DefaultTuning())->Check(start("hello")), {Action::None, "hello", "", 0, "known"}, "default");
}

TEST(DeepProbes, ListsFrequentWordsOfNearbyLength) {
  Tuning cfg = FluentTuning();
  cfg.DeepScanWords = 12;
  auto e = engineWith(cfg);
  auto probe = [&e](std::u32string_view q) {
    std::vector<std::string> words;
    for (auto p : e->DeepProbes(text::Script::Latin, q)) {
      words.emplace_back(e->Dictionary().Ranked(text::Script::Latin)[static_cast<std::size_t>(p)]);
    }
    return words;
  };
  // The index gives the words within two edits (and any that share a hash).
  EXPECT_EQ(probe(U"hellp"), (std::vector<std::string>{"hello", "help"}));
  EXPECT_EQ(probe(U"abcde"), std::vector<std::string>{});
  // The walk gives every word of nearby length: 3 to 7 among the first 12.
  e->WalkDeepProbe();
  EXPECT_EQ(probe(U"abcde"), (std::vector<std::string>{"the", "and", "will", "hello", "help"}));
}

TEST(Action, Names) {
  EXPECT_EQ(String(Action::None), "none");
  EXPECT_EQ(String(Action::Auto), "auto");
  EXPECT_EQ(String(Action::Suggest), "suggest");
  EXPECT_EQ(String(static_cast<Action>(7)), "none");
}

}  // namespace
}  // namespace halvex::correct
