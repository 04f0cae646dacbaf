// Decoding the settings file's text: key matching, zero values, repairs and
// the errors that reject a file.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "config/config.hpp"

using halvex::config::Config;
using halvex::config::Decode;
using halvex::config::Defaults;

namespace {

const std::vector<std::string> kDefaultIgnore = Defaults().IgnoreProcesses;

Config decodeOk(const std::string& text) {
  auto r = Decode(text);
  EXPECT_TRUE(r.has_value()) << text << "\n -> " << r.error().message();
  return r ? *r : Config{};
}

TEST(Decode, OnlyModeLeavesEverythingElseZeroUntilRepaired) {
  const Config c = decodeOk(R"({"mode": "careful"})");
  EXPECT_EQ(c.Mode, "careful");
  // Booleans stay false: nothing is pre-filled with defaults.
  EXPECT_FALSE(c.RequireAdmin);
  EXPECT_FALSE(c.Enabled);
  EXPECT_FALSE(c.AutoReplace);
  EXPECT_FALSE(c.Suggest);
  EXPECT_FALSE(c.FixDoubleSpace);
  EXPECT_FALSE(c.EnableHalfSpace);
  EXPECT_FALSE(c.EnableCapitalI);
  EXPECT_FALSE(c.EnableTypoMap);
  EXPECT_EQ(c.Version, 0);
  // The distance comes from the careful preset, the rest from the defaults.
  EXPECT_EQ(c.AutoMaxDist, 1);
  EXPECT_EQ(c.AutoMinLen, 4);
  EXPECT_EQ(c.AutoMinGap, 110);
  EXPECT_EQ(c.AutoMinCand, 5);
  EXPECT_EQ(c.AutoMaxRankEn, 30000);
  EXPECT_EQ(c.AutoMaxRankFa, 30000);
  EXPECT_EQ(c.AutoDeepScan, 6000);
  EXPECT_EQ(c.IgnoreProcesses, kDefaultIgnore);
  EXPECT_TRUE(c.Replacements.empty());
  EXPECT_TRUE(c.NeverCorrect.empty());
}

TEST(Decode, ChosenModeSurvivesSaveButZeroGapIsRaised) {
  for (const char* mode : {"direct", "fluent"}) {
    Config c = Defaults();
    ASSERT_TRUE(c.SetMode(mode));
    const std::string text = halvex::config::Encode(c);
    EXPECT_NE(text.find("\"auto_min_score_gap\": 0,"), std::string::npos) << mode;
    const Config back = decodeOk(text);
    EXPECT_EQ(back.Mode, mode);
    EXPECT_EQ(back.AutoMinGap, 110) << mode;
    EXPECT_EQ(back.AutoMinLen, 2) << mode;
    EXPECT_EQ(back.AutoMaxDist, 2) << mode;
  }
}

TEST(Decode, Repairs) {
  struct Case {
    std::string json;
    std::function<void(const Config&)> check;
  };
  const std::vector<Case> cases = {
      {R"({"ignore_processes": []})", [](const Config& c) { EXPECT_TRUE(c.IgnoreProcesses.empty()); }},
      {R"({"ignore_processes": null})", [](const Config& c) { EXPECT_EQ(c.IgnoreProcesses, kDefaultIgnore); }},
      {R"({})", [](const Config& c) { EXPECT_EQ(c.IgnoreProcesses, kDefaultIgnore); }},
      {R"({"ignore_processes": ["Code.exe", null]})",
       [](const Config& c) { EXPECT_EQ(c.IgnoreProcesses, (std::vector<std::string>{"Code.exe", ""})); }},
      {R"({"never_correct": ["Tehran", "TEHRAN", "tehran"]})",
       [](const Config& c) { EXPECT_EQ(c.NeverCorrect, (std::set<std::string>{"tehran"})); }},
      {R"({"never_correct": ["ÉCOLE", "École"]})",
       [](const Config& c) { EXPECT_EQ(c.NeverCorrect, (std::set<std::string>{"école"})); }},
      {R"({"replacements": null})", [](const Config& c) { EXPECT_TRUE(c.Replacements.empty()); }},
      {R"({"auto_max_distance": -1})", [](const Config& c) { EXPECT_EQ(c.AutoMaxDist, -1); }},
      {R"({"auto_max_distance": 0, "mode": "direct"})", [](const Config& c) { EXPECT_EQ(c.AutoMaxDist, 2); }},
      {R"({"auto_max_distance": 0, "mode": "Direct"})", [](const Config& c) { EXPECT_EQ(c.AutoMaxDist, 1); }},
      {R"({"mode": "turbo"})",
       [](const Config& c) {
         EXPECT_EQ(c.Mode, "turbo");
         EXPECT_EQ(c.AutoMaxDist, 1);
       }},
      {R"({"mode": ""})", [](const Config& c) { EXPECT_EQ(c.Mode, "balanced"); }},
      {R"({"auto_min_len": -3, "auto_min_candidate_len": 0, "auto_min_score_gap": -1,
           "auto_max_rank_en": -5, "auto_max_rank_fa": 0, "auto_deep_scan_words": -100, "mode": "careful"})",
       [](const Config& c) {
         // Default values, not the careful preset's.
         EXPECT_EQ(c.AutoMinLen, 4);
         EXPECT_EQ(c.AutoMinCand, 5);
         EXPECT_EQ(c.AutoMinGap, 110);
         EXPECT_EQ(c.AutoMaxRankEn, 30000);
         EXPECT_EQ(c.AutoMaxRankFa, 30000);
         EXPECT_EQ(c.AutoDeepScan, 6000);
       }},
      {R"({"auto_min_len": 1, "auto_min_score_gap": 1, "auto_max_rank_en": 1})",
       [](const Config& c) {
         EXPECT_EQ(c.AutoMinLen, 1);
         EXPECT_EQ(c.AutoMinGap, 1);
         EXPECT_EQ(c.AutoMaxRankEn, 1);
       }},
      {"null",
       [](const Config& c) {
         EXPECT_FALSE(c.Enabled);
         EXPECT_EQ(c.Mode, "balanced");
         EXPECT_EQ(c.IgnoreProcesses, kDefaultIgnore);
       }},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.json);
    tc.check(decodeOk(tc.json));
  }
}

TEST(Decode, KeyMatchingRepeatsAndNulls) {
  struct Case {
    std::string json;
    std::function<void(const Config&)> check;
  };
  const std::vector<Case> cases = {
      {R"({"ENABLED": true, "Auto_Min_Len": 7, "MODE": "careful"})",
       [](const Config& c) {
         EXPECT_TRUE(c.Enabled);
         EXPECT_EQ(c.AutoMinLen, 7);
         EXPECT_EQ(c.Mode, "careful");
       }},
      // U+017F LONG S folds to "s".
      {"{\"\xC5\xBFuggest\": true, \"typo_map\": true}",
       [](const Config& c) {
         EXPECT_TRUE(c.Suggest);
         EXPECT_TRUE(c.EnableTypoMap);
       }},
      {R"({"enabled": true, "Enabled": false})", [](const Config& c) { EXPECT_FALSE(c.Enabled); }},
      {R"({"auto_min_len": 7, "auto_min_len": 9})", [](const Config& c) { EXPECT_EQ(c.AutoMinLen, 9); }},
      {R"({"mode": "careful", "mode": null})", [](const Config& c) { EXPECT_EQ(c.Mode, "balanced"); }},
      {R"({"enabled": true, "enabled": null})", [](const Config& c) { EXPECT_FALSE(c.Enabled); }},
      {R"({"ignore_processes": ["a.exe"], "ignore_processes": ["b.exe"]})",
       [](const Config& c) { EXPECT_EQ(c.IgnoreProcesses, std::vector<std::string>{"b.exe"}); }},
      {R"({"ignore_processes": ["a.exe"], "ignore_processes": null})",
       [](const Config& c) { EXPECT_EQ(c.IgnoreProcesses, kDefaultIgnore); }},
      {R"({"replacements": {"teh": "the", "teh": "tea", "x": null}})",
       [](const Config& c) {
         EXPECT_EQ(c.Replacements, (std::map<std::string, std::string>{{"teh", "tea"}, {"x", ""}}));
       }},
      {R"({"replacements": {"a": "b"}, "replacements": {"c": "d"}})",
       [](const Config& c) { EXPECT_EQ(c.Replacements, (std::map<std::string, std::string>{{"c", "d"}})); }},
      {R"({"unknown": [1, {"deep": [true, null]}], "version": 3})", [](const Config& c) { EXPECT_EQ(c.Version, 3); }},
      {R"({"auto_max_rank_en": 2147483647, "auto_max_rank_fa": -2147483648, "version": -0})",
       [](const Config& c) {
         EXPECT_EQ(c.AutoMaxRankEn, 2147483647);
         EXPECT_EQ(c.AutoMaxRankFa, 30000);  // negative, so repaired
         EXPECT_EQ(c.Version, 0);
       }},
      {R"({"auto_deep_scan_words": 9223372036854775807})",
       [](const Config& c) { EXPECT_EQ(c.AutoDeepScan, 9223372036854775807); }},
      {R"({"replacements": {"\u003cb\u003e": "\ud83d\ude00", "lone": "\ud800x", "esc": "\"\\\/\b\f\n\r\t"}})",
       [](const Config& c) {
         EXPECT_EQ(c.Replacements.at("<b>"), "\xF0\x9F\x98\x80");
         EXPECT_EQ(c.Replacements.at("lone"), "\xEF\xBF\xBDx");
         EXPECT_EQ(c.Replacements.at("esc"), "\"\\/\b\f\n\r\t");
       }},
      {"{\"mode\": \"a\xFF\"}", [](const Config& c) { EXPECT_EQ(c.Mode, "a\xEF\xBF\xBD"); }},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.json);
    tc.check(decodeOk(tc.json));
  }
}

TEST(Decode, RejectsWrongTypesAndMalformedText) {
  const std::vector<std::string> bad = {
      // wrong JSON type
      R"({"enabled": "yes"})",
      R"({"enabled": 1})",
      R"({"mode": 3})",
      R"({"auto_min_len": "4"})",
      R"({"auto_min_len": true})",
      R"({"ignore_processes": "cmd.exe"})",
      R"({"ignore_processes": [1]})",
      R"({"never_correct": {}})",
      R"({"replacements": []})",
      R"({"replacements": {"a": 1}})",
      // fractional or out of range integers
      R"({"auto_min_len": 1.5})",
      R"({"auto_min_len": 4.0})",
      R"({"auto_min_len": 1e2})",
      R"({"auto_min_len": 9223372036854775808})",
      R"({"auto_min_len": -9223372036854775809})",
      R"({"auto_max_rank_en": 2147483648})",
      R"({"auto_max_rank_fa": -2147483649})",
      // a repeated key is still checked
      R"({"enabled": "yes", "enabled": true})",
      // not a settings object
      "[]",
      "\"text\"",
      "42",
      // malformed
      "",
      "   ",
      "{",
      R"({"mode": "careful",})",
      R"({"mode" "careful"})",
      R"({"mode": "careful"} x)",
      R"({"mode": "careful"}{})",
      R"({mode: "careful"})",
      R"({'mode': 'careful'})",
      R"({"auto_min_len": 01})",
      R"({"auto_min_len": +1})",
      R"({"auto_min_len": 1.})",
      R"({"enabled": True})",
      R"({"mode": "bad \x escape"})",
      R"({"mode": "\u12"})",
      "{\"mode\": \"tab\tinside\"}",
      "\xEF\xBB{}",  // a cut byte-order mark (a whole one is skipped)
      std::string(100000, '['),
  };
  for (const auto& text : bad) {
    auto r = Decode(text);
    EXPECT_FALSE(r.has_value()) << text.substr(0, 80);
    if (!r) {
      EXPECT_FALSE(r.error().message().empty());
    }
  }
}

}  // namespace
