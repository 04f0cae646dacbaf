// Modes, the ignore list, the never-correct set and the engine's settings.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/config.hpp"

using halvex::config::Config;
using halvex::config::Defaults;
using halvex::config::Preset;

namespace {

TEST(Modes, PresetsAndBalancedEqualsDefaults) {
  const auto& modes = halvex::config::Modes();
  const std::vector<std::pair<std::string, Preset>> want = {
      {"direct", {{2, 0, 3, 2, 8000, 60000, 60000}, false}},
      {"balanced", {{4, 110, 5, 1, 6000, 30000, 30000}, false}},
      {"careful", {{5, 200, 5, 1, 6000, 8000, 8000}, false}},
      {"fluent", {{2, 0, 5, 2, 10000, 60000, 60000}, true}},
  };
  // The loop below looks up only the expected names, so this size check is what catches an
  // additional mode.
  ASSERT_EQ(modes.size(), want.size());
  for (const auto& [name, p] : want) {
    ASSERT_TRUE(modes.contains(name)) << name;
    EXPECT_EQ(modes.at(name), p) << name;
  }
  Config c = Defaults();
  // Choosing balanced on a fresh record must change nothing. The balanced row and the defaults
  // therefore have to be edited together: length 4, gap 110, candidate length 5, distance 1.
  ASSERT_TRUE(c.SetMode("balanced"));
  EXPECT_EQ(c, Defaults());
}

TEST(Modes, SetModeCopiesThresholdsAndOnlyFluentTouchesSwitches) {
  for (const auto& [name, p] : halvex::config::Modes()) {
    Config c = Defaults();
    // The default is true, so it is switched off first. Fluent must turn it on, and the other
    // modes must leave it off.
    c.AutoReplace = false;
    ASSERT_TRUE(c.SetMode(name));
    EXPECT_EQ(c.Mode, name);
    EXPECT_EQ(c.AutoMinLen, p.AutoMinLen) << name;
    EXPECT_EQ(c.AutoMinGap, p.AutoMinGap) << name;
    EXPECT_EQ(c.AutoMinCand, p.AutoMinCand) << name;
    EXPECT_EQ(c.AutoMaxDist, p.AutoMaxDist) << name;
    EXPECT_EQ(c.AutoDeepScan, p.AutoDeepScan) << name;
    EXPECT_EQ(c.AutoMaxRankEn, p.AutoMaxRankEn) << name;
    EXPECT_EQ(c.AutoMaxRankFa, p.AutoMaxRankFa) << name;
    const bool fluent = name == "fluent";
    EXPECT_EQ(c.TightenPunctuation, fluent) << name;
    EXPECT_EQ(c.CapitaliseSentences, fluent) << name;
    EXPECT_EQ(c.CapitaliseProper, fluent) << name;
    EXPECT_EQ(c.RemoveDoubles, fluent) << name;
    EXPECT_EQ(c.CommitBest, fluent) << name;
    EXPECT_EQ(c.AutoReplace, fluent) << name;
  }
}

// Leaving "fluent" turns off the switches it turned on that no box shows
// (Auto-replace has one and stays on); a switch set by hand in another mode
// stays through a change between the other modes.
TEST(Modes, UnknownNameChangesNothingAndLeavingFluentTurnsItsSwitchesOff) {
  Config c = Defaults();
  // Names match exactly, including case and trailing spaces. A rejected name must return false
  // before any field is changed.
  for (const char* name : {"Fluent", "DIRECT", "", "turbo", "fluent "}) {
    EXPECT_FALSE(c.SetMode(name)) << name;
    EXPECT_EQ(c, Defaults()) << name;
  }
  ASSERT_TRUE(c.SetMode("fluent"));
  ASSERT_TRUE(c.SetMode("careful"));
  EXPECT_EQ(c.AutoMinGap, 200);
  EXPECT_FALSE(c.TightenPunctuation);
  EXPECT_FALSE(c.CapitaliseSentences);
  EXPECT_FALSE(c.CapitaliseProper);
  EXPECT_FALSE(c.RemoveDoubles);
  EXPECT_FALSE(c.CommitBest);
  EXPECT_TRUE(c.AutoReplace);

  Config hand = Defaults();
  hand.CapitaliseSentences = true;
  ASSERT_TRUE(hand.SetMode("careful"));
  // Neither careful nor direct is fluent, so this change must not run the switch-off that leaving
  // fluent brings, and the switch set by hand survives.
  ASSERT_TRUE(hand.SetMode("direct"));
  EXPECT_TRUE(hand.CapitaliseSentences);
  ASSERT_TRUE(hand.SetMode("fluent"));
  ASSERT_TRUE(hand.SetMode("fluent"));  // choosing it again keeps them on
  EXPECT_TRUE(hand.CommitBest);
}

TEST(IgnoreList, MatchesIgnoringCaseAndOneExeSuffix) {
  Config c = Defaults();
  c.IgnoreProcesses.push_back("Code");
  // One suffix is dropped from both sides. This entry becomes game.exe, which matches a query of
  // game.exe.exe, while a query of game.exe becomes game and does not match.
  c.IgnoreProcesses.push_back("game.exe.exe");
  const std::vector<std::pair<std::string, bool>> cases = {
      {"", true},
      {"CMD.EXE", true},
      {"cmd", true},
      {"Cmd.Exe", true},
      {"KeePassXC.exe", true},
      {"code.exe", true},
      {"CODE", true},
      {"game.exe.exe", true},
      {"game.exe", false},
      {"game", false},
      {"cmd.exe.exe", false},
      {"notepad.exe", false},
      {"cmd.ex", false},
      {"xcmd.exe", false},
  };
  for (const auto& [name, want] : cases) EXPECT_EQ(c.Ignored(name), want) << name;

  c.IgnoreProcesses.clear();
  // An empty process name counts as ignored even when the list is empty, so the answer does not
  // come from a list entry.
  EXPECT_TRUE(c.Ignored(""));
  EXPECT_FALSE(c.Ignored("cmd.exe"));
}

TEST(IgnoreList, AddAndRemoveCompareWholeNames) {
  Config c = Defaults();
  const auto before = c.IgnoreProcesses.size();
  // The name is stored in lower case at the end of the list. The second spelling then finds it,
  // returns false and adds no duplicate.
  EXPECT_TRUE(c.AddIgnore("Notepad.EXE"));
  EXPECT_FALSE(c.AddIgnore("NOTEPAD.exe"));
  EXPECT_EQ(c.IgnoreProcesses.size(), before + 1);
  EXPECT_EQ(c.IgnoreProcesses.back(), "notepad.exe");
  EXPECT_FALSE(c.AddIgnore("CMD.exe"));

  c.IgnoreProcesses = {"cmd", "Cmd.exe", "a.exe", "CMD.EXE"};
  EXPECT_FALSE(c.RemoveIgnore("cmd.exe.exe"));
  // Removal ignores case but, unlike Ignored, keeps the suffix. Both Cmd.exe and CMD.EXE go in one
  // call, while the bare cmd stays until it is named itself.
  EXPECT_TRUE(c.RemoveIgnore("cmd.EXE"));
  EXPECT_EQ(c.IgnoreProcesses, (std::vector<std::string>{"cmd", "a.exe"}));
  EXPECT_FALSE(c.RemoveIgnore("cmd.exe"));
  EXPECT_TRUE(c.RemoveIgnore("CMD"));
  EXPECT_EQ(c.IgnoreProcesses, std::vector<std::string>{"a.exe"});
}

TEST(NeverCorrect, LowerCasesWordsOnBothSides) {
  Config c = Defaults();
  EXPECT_FALSE(c.IsNeverCorrect("tehran"));
  c.AddNeverCorrect("Tehran");
  c.AddNeverCorrect("TEHRAN");
  // Lower-casing must reach beyond ASCII: É becomes é, so École is found below. The two spellings
  // of Tehran collapse into one entry.
  c.AddNeverCorrect("ÉCOLE");
  EXPECT_EQ(c.NeverCorrect, (std::set<std::string>{"tehran", "école"}));
  EXPECT_TRUE(c.IsNeverCorrect("tehran"));
  EXPECT_TRUE(c.IsNeverCorrect("TeHrAn"));
  EXPECT_TRUE(c.IsNeverCorrect("École"));
  EXPECT_FALSE(c.IsNeverCorrect("tehra"));
}

TEST(EngineSettings, DerivedFieldByField) {
  Config c = Defaults();
  // The numbers differ from one another, so two thresholds swapped in EngineTuning would show up
  // here.
  c.AutoMaxDist = 3;
  c.AutoMinLen = 7;
  c.AutoMinGap = 42;
  c.AutoMaxRankEn = 111;
  c.AutoMaxRankFa = 222;
  c.AutoMinCand = 9;
  c.AutoDeepScan = 12345;
  c.CapitaliseSentences = true;
  c.CapitaliseProper = false;
  c.RemoveDoubles = true;
  c.CommitBest = false;
  c.EnableHalfSpace = false;
  c.EnableTypoMap = true;
  c.EnableCapitalI = false;
  const auto e = c.EngineTuning();
  EXPECT_EQ(e.AutoMaxDist, 3);
  // The search distance stays at 2 although AutoMaxDist is 3, so it is not derived from that
  // setting.
  EXPECT_EQ(e.SearchMaxDist, 2);
  EXPECT_EQ(e.AutoMinLen, 7);
  EXPECT_EQ(e.AutoMinGap, 42);
  EXPECT_EQ(e.AutoMaxRankEn, 111);
  EXPECT_EQ(e.AutoMaxRankFa, 222);
  // One less than the silent length: 7 - 1 = 6.
  EXPECT_EQ(e.MinLenSuggest, 6);
  EXPECT_EQ(e.AutoMinCandidateLen, 9);
  EXPECT_EQ(e.SuggestCount, 3);
  EXPECT_TRUE(e.CapitaliseSentences);
  EXPECT_FALSE(e.CapitaliseProper);
  EXPECT_TRUE(e.RemoveDoubles);
  EXPECT_FALSE(e.CommitBest);
  EXPECT_EQ(e.DeepScanWords, 12345);
  // EnableJoin comes from EnableHalfSpace, and EnableCapital below from EnableCapitalI. The names
  // differ between the record and the engine.
  EXPECT_FALSE(e.EnableJoin);
  EXPECT_TRUE(e.EnableTypoMap);
  EXPECT_FALSE(e.EnableCapital);

  // The suggestion length is the silent length minus one, but at least 3.
  for (const auto& [minLen, want] : std::vector<std::pair<std::int64_t, std::int64_t>>{
           {2, 3}, {3, 3}, {4, 3}, {5, 4}, {-7, 3}, {INT64_MIN, 3}}) {
    // The smallest 64-bit value is among the cases because subtracting one from it overflows. The
    // lower bound has to be applied before the subtraction.
    c.AutoMinLen = minLen;
    EXPECT_EQ(c.EngineTuning().MinLenSuggest, want) << minLen;
  }
}

TEST(EngineSettings, DefaultsGiveTheEngineDefaultsExceptTheSilentLength) {
  auto want = halvex::correct::DefaultTuning();
  want.AutoMinLen = 4;  // the settings file's default, not the engine's 3
  const auto e = Defaults().EngineTuning();
  EXPECT_EQ(e.AutoMaxDist, want.AutoMaxDist);
  EXPECT_EQ(e.SearchMaxDist, want.SearchMaxDist);
  EXPECT_EQ(e.AutoMinLen, want.AutoMinLen);
  EXPECT_EQ(e.AutoMinGap, want.AutoMinGap);
  EXPECT_EQ(e.AutoMaxRankEn, want.AutoMaxRankEn);
  EXPECT_EQ(e.AutoMaxRankFa, want.AutoMaxRankFa);
  // Follows from the silent length of 4: 4 - 1 = 3, which is also the lower bound.
  EXPECT_EQ(e.MinLenSuggest, 3);
  EXPECT_EQ(e.AutoMinCandidateLen, want.AutoMinCandidateLen);
  EXPECT_EQ(e.SuggestCount, want.SuggestCount);
  EXPECT_EQ(e.DeepScanWords, want.DeepScanWords);
  EXPECT_EQ(e.EnableJoin, want.EnableJoin);
  EXPECT_EQ(e.EnableTypoMap, want.EnableTypoMap);
  EXPECT_EQ(e.EnableCapital, want.EnableCapital);
  EXPECT_FALSE(e.CapitaliseSentences || e.CapitaliseProper || e.RemoveDoubles || e.CommitBest);
}

TEST(Defaults, EachRecordOwnsItsIgnoreList) {
  Config a = Defaults();
  // Emptying and refilling this list must not reach the record made next. A list shared between
  // records would lose its first and last default entries.
  a.IgnoreProcesses.clear();
  a.AddIgnore("x.exe");
  const Config b = Defaults();
  EXPECT_EQ(b.IgnoreProcesses.front(), "mstsc.exe");
  EXPECT_EQ(b.IgnoreProcesses.back(), "conhost.exe");
  EXPECT_TRUE(b.Ignored("pwsh"));
  EXPECT_TRUE(b.NeverCorrect.empty());
  EXPECT_TRUE(b.Replacements.empty());
}

}  // namespace
