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

// Taken from Defaults and not spelled out, so the built-in list can change without touching these
// tests.
const std::vector<std::string> kDefaultIgnore = Defaults().IgnoreProcesses;

// Returns a value, so it cannot use ASSERT, which needs a void function. After a failed decode it
// hands back an empty Config, and the caller's checks go on from there.
Config decodeOk(const std::string& text) {
  auto r = Decode(text);
  // The streamed operands are evaluated only when the check fails, so error() is not called on a
  // result that holds a value.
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
  // Version has no repair: an absent key leaves it at zero, unlike the numbers below, where zero
  // means unset.
  EXPECT_EQ(c.Version, 0);
  // The distance comes from the careful preset, the rest from the defaults.
  EXPECT_EQ(c.AutoMaxDist, 1);
  EXPECT_EQ(c.AutoMinLen, 4);
  EXPECT_EQ(c.AutoMinGap, 110);
  EXPECT_EQ(c.AutoMinCand, 5);
  EXPECT_EQ(c.AutoMaxRankEn, 30000);
  EXPECT_EQ(c.AutoMaxRankFa, 30000);
  EXPECT_EQ(c.AutoDeepScan, 6000);
  // An absent list is filled with the defaults; an empty list written in the file stays empty.
  EXPECT_EQ(c.IgnoreProcesses, kDefaultIgnore);
  EXPECT_TRUE(c.Replacements.empty());
  EXPECT_TRUE(c.NeverCorrect.empty());
}

TEST(Decode, ChosenModeSurvivesSaveButZeroGapIsRaised) {
  // Both presets set the gap to zero, the value that decoding takes for "not set".
  for (const char* mode : {"direct", "fluent"}) {
    Config c = Defaults();
    ASSERT_TRUE(c.SetMode(mode));
    const std::string text = halvex::config::Encode(c);
    // Shows that the zero really is written to the text, so the 110 checked below comes from
    // reading it back.
    EXPECT_NE(text.find("\"auto_min_score_gap\": 0,"), std::string::npos) << mode;
    const Config back = decodeOk(text);
    EXPECT_EQ(back.Mode, mode);
    EXPECT_EQ(back.AutoMinGap, 110) << mode;
    // The length and the distance are not zero in these presets, so they come back as they were
    // saved.
    EXPECT_EQ(back.AutoMinLen, 2) << mode;
    EXPECT_EQ(back.AutoMaxDist, 2) << mode;
  }
}

TEST(Decode, Repairs) {
  struct Case {
    std::string json;
    // Each case checks just the fields it is about; the other repaired values are left to the
    // tests around it.
    std::function<void(const Config&)> check;
  };
  // For the distance only zero means unset: -1 is kept, and 0 takes the distance of the mode, 2
  // for "direct". "Direct" with a capital is not recognised and gets 1. Words in never_correct are
  // lowercased before they enter the set, so three spellings of one word leave one entry, accented
  // letters included.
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
         // An unknown mode is neither an error nor replaced. The name is kept as written, and only
         // the distance falls back to 1.
         EXPECT_EQ(c.Mode, "turbo");
         EXPECT_EQ(c.AutoMaxDist, 1);
       }},
      {R"({"mode": ""})", [](const Config& c) { EXPECT_EQ(c.Mode, "balanced"); }},
      {R"({"auto_min_len": -3, "auto_min_candidate_len": 0, "auto_min_score_gap": -1,
           "auto_max_rank_en": -5, "auto_max_rank_fa": 0, "auto_deep_scan_words": -100, "mode": "careful"})",
       [](const Config& c) {
         // Default values, not the careful preset's.
         EXPECT_EQ(c.AutoMinLen, 4);
         // For these fields every value below 1 counts as unset, so -3, 0 and -100 all end as
         // defaults even though the mode is "careful".
         EXPECT_EQ(c.AutoMinCand, 5);
         EXPECT_EQ(c.AutoMinGap, 110);
         EXPECT_EQ(c.AutoMaxRankEn, 30000);
         EXPECT_EQ(c.AutoMaxRankFa, 30000);
         EXPECT_EQ(c.AutoDeepScan, 6000);
       }},
      // A file from before the card waited loads with the default wait.
      {R"({"enabled": true})", [](const Config& c) { EXPECT_EQ(c.CardMinMs, 300); }},
      {R"({"card_min_ms": -5})", [](const Config& c) { EXPECT_EQ(c.CardMinMs, 300); }},
      {R"({"card_min_ms": 1})", [](const Config& c) { EXPECT_EQ(c.CardMinMs, 1); }},
      {R"({"auto_min_len": 1, "auto_min_score_gap": 1, "auto_max_rank_en": 1})",
       [](const Config& c) {
         // One is the smallest value that is kept, which fixes the edge of the repair.
         EXPECT_EQ(c.AutoMinLen, 1);
         EXPECT_EQ(c.AutoMinGap, 1);
         EXPECT_EQ(c.AutoMaxRankEn, 1);
       }},
      {"null",
       [](const Config& c) {
         // A bare null is read like an empty object: switches stay off, and the empty mode and the
         // missing list are repaired.
         EXPECT_FALSE(c.Enabled);
         EXPECT_EQ(c.Mode, "balanced");
         EXPECT_EQ(c.IgnoreProcesses, kDefaultIgnore);
       }},
  };
  for (const auto& tc : cases) {
    // The checks run inside lambdas, so without the trace a failure would not say which JSON text
    // it belongs to.
    SCOPED_TRACE(tc.json);
    tc.check(decodeOk(tc.json));
  }
}

TEST(Decode, KeyMatchingRepeatsAndNulls) {
  struct Case {
    std::string json;
    std::function<void(const Config&)> check;
  };
  // When a key is repeated the last one wins as a whole: a second replacements object takes the
  // place of the first and is not merged with it. A null after a value clears that value, so
  // "careful" followed by null ends as the repaired "balanced". Values under unknown keys are
  // skipped, even numbers too large for a double.
  const std::vector<Case> cases = {
      {R"({"ENABLED": true, "Auto_Min_Len": 7, "MODE": "careful"})",
       [](const Config& c) {
         // Case is ignored in the keys only; a mode name still has to match exactly.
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
         // Inside the map too the later entry wins, and a null value becomes an empty string and
         // keeps its key.
         EXPECT_EQ(c.Replacements, (std::map<std::string, std::string>{{"teh", "tea"}, {"x", ""}}));
       }},
      {R"({"replacements": {"a": "b"}, "replacements": {"c": "d"}})",
       [](const Config& c) { EXPECT_EQ(c.Replacements, (std::map<std::string, std::string>{{"c", "d"}})); }},
      {R"({"unknown": [1, {"deep": [true, null]}], "version": 3})", [](const Config& c) { EXPECT_EQ(c.Version, 3); }},
      {R"({"unknown": [1e999, -1e-999, 18446744073709551616], "version": 3})",
       [](const Config& c) { EXPECT_EQ(c.Version, 3); }},
      {R"({"auto_max_rank_en": 2147483647, "auto_max_rank_fa": -2147483648, "version": -0})",
       [](const Config& c) {
         // The largest 32-bit value is accepted. One more is an error, as the list of rejected
         // texts shows.
         EXPECT_EQ(c.AutoMaxRankEn, 2147483647);
         // The smallest 32-bit value passes the range check first, so it reaches the repair and is
         // not rejected.
         EXPECT_EQ(c.AutoMaxRankFa, 30000);  // negative, so repaired
         EXPECT_EQ(c.Version, 0);
       }},
      {R"({"auto_deep_scan_words": 9223372036854775807})",
       [](const Config& c) { EXPECT_EQ(c.AutoDeepScan, 9223372036854775807); }},
      {R"({"replacements": {"\u003cb\u003e": "\ud83d\ude00", "lone": "\ud800x", "esc": "\"\\\/\b\f\n\r\t"}})",
       [](const Config& c) {
         // The two escapes form one surrogate pair: 0x3D shifted left by ten bits, plus 0x200 and
         // 0x10000, gives U+1F600, which is these four bytes in UTF-8.
         EXPECT_EQ(c.Replacements.at("<b>"), "\xF0\x9F\x98\x80");
         // A high surrogate without its partner becomes U+FFFD, and the "x" after it is kept.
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
  // Integers are judged by how they are written as well as by value: 4.0 and 1e2 are whole numbers
  // but are refused for the point and the exponent. The rank fields stop at 32 bits and
  // auto_min_len at 64. The long run of brackets must end in an error and not exhaust the stack.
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
    // Cut to 80 characters so that the text of 100000 brackets does not flood the failure message.
    EXPECT_FALSE(r.has_value()) << text.substr(0, 80);
    // error() may be called only when there is no value, so a text that was wrongly accepted skips
    // this check.
    if (!r) {
      EXPECT_FALSE(r.error().message().empty());
    }
  }
}

// The message names the first byte that cannot be read, what was being read
// there and its offset in the file; the tray shows it as it is.
TEST(Decode, ErrorMessagesNameTheFirstUnreadableByte) {
  // The digits take the number beyond the range of a double, which must not disturb the offset.
  // The bracket, the sign and the 1 fill offsets 0 to 2, the 400 zeros 3 to 402 and the point 403,
  // so the "e" is at 404.
  const std::string huge = "[-1" + std::string(400, '0') + ".e1]";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "unexpected end of JSON input"},
      {"[1, ", "unexpected end of JSON input"},
      {R"({"mode": "careful",})", "invalid JSON: unexpected character '}' looking for the beginning of an object key (offset 19)"},
      {R"({"a": 1, tr})", "invalid JSON: unexpected character 't' looking for the beginning of an object key (offset 9)"},
      {R"({"mode" "careful"})", "invalid JSON: unexpected character '\"' after an object key (offset 8)"},
      {R"({"a" tru})", "invalid JSON: unexpected character 't' after an object key (offset 5)"},
      {R"({"a": 1 "b": 2})", "invalid JSON: unexpected character '\"' after an object value (offset 8)"},
      {R"({"a": 01})", "invalid JSON: unexpected character '1' after an object value (offset 7)"},
      {"[1 2]", "invalid JSON: unexpected character '2' after an array element (offset 3)"},
      {"{} x", "invalid JSON: unexpected character 'x' after the top-level value (offset 3)"},
      {std::string("{\"a\": 1}\0", 9), "invalid JSON: unexpected byte 0x00 after the top-level value (offset 8)"},
      {R"({"a": tru})", "invalid JSON: unexpected character 't' in literal true (offset 6)"},
      {R"({"a": 1.x})", "invalid JSON: unexpected character 'x' after a decimal point (offset 8)"},
      {R"({"a": 1e+x})", "invalid JSON: unexpected character 'x' in a number's exponent (offset 9)"},
      {R"({"a": -x})", "invalid JSON: unexpected character 'x' in a number (offset 7)"},
      {R"({"a": +1})", "invalid JSON: unexpected character '+' looking for the beginning of a value (offset 6)"},
      {R"({"enabled": "yes", "x": })", "invalid JSON: unexpected character '}' looking for the beginning of a value (offset 24)"},
      {R"({"a": "\x"})", "invalid JSON: unexpected character 'x' in a string escape (offset 8)"},
      {R"({"a": "\u12"})", "invalid JSON: unexpected character '1' in a \\u escape (offset 9)"},
      {R"({"a": "\ud800\u12"})", "invalid JSON: unexpected character '1' in a \\u escape (offset 15)"},
      {"{\"a\": \"tab\there\"}", "invalid JSON: unexpected byte 0x09 in a string literal (offset 10)"},
      {"{\"a\x01\": 1}", "invalid JSON: unexpected byte 0x01 in a string literal (offset 3)"},
      // Files over several lines: the line breaks and tabs between tokens are read like spaces.
      {"{\n  \"a\": 1,\n  tr\n}\n", "invalid JSON: unexpected character 't' looking for the beginning of an object key (offset 14)"},
      {"{\n\t\"mode\"\n\ttru\n}", "invalid JSON: unexpected character 't' after an object key (offset 11)"},
      {"[1,\r\n  ]", "invalid JSON: unexpected character ']' looking for the beginning of a value (offset 7)"},
      {"{\"a\":\n  \"b\"\n  \"c\": 1}", "invalid JSON: unexpected character '\"' after an object value (offset 14)"},
      {"{\n  \"a\": \"x\n\"}", "invalid JSON: unexpected byte 0x0a in a string literal (offset 11)"},
      // Offsets count the file's bytes: invalid UTF-8 and a number too large
      // for a double are read, and do not shift what follows.
      {"{\"\xFF\": \"\xFE\", \"b\" 1}", "invalid JSON: unexpected character '1' after an object key (offset 15)"},
      {"[1e999 x]", "invalid JSON: unexpected character 'x' after an array element (offset 7)"},
      {R"({"a": 2-1e999})", "invalid JSON: unexpected character '-' after an object value (offset 7)"},
      {huge, "invalid JSON: unexpected character 'e' after a decimal point (offset 404)"},
      {R"(["\ud800" x])", "invalid JSON: unexpected character 'x' after an array element (offset 10)"},
      {"\xEF\xBB\xBF\xEF\xBB\xBF{}", "invalid JSON: unexpected byte 0xef looking for the beginning of a value (offset 0)"},
      {std::string(513, '['), "invalid JSON: nested too deeply"},
      {std::string(512, '['), "unexpected end of JSON input"},
      {"\"text\"", "json: cannot use string as the settings record"},
      {"42", "json: cannot use number as the settings record"},
      // A number is quoted as it is written.
      {R"({"enabled": 1.50})", "json: cannot use number 1.50 as the boolean of \"enabled\""},
      {R"({"Auto_Min_Len": 1e999})", "json: cannot use number 1e999 as the 64-bit integer of \"auto_min_len\""},
      {R"({"auto_max_rank_en": 2147483648})", "json: cannot use number 2147483648 as the 32-bit integer of \"auto_max_rank_en\""},
      {R"({"replacements": {"a": -0}})", "json: cannot use number -0 as the map of strings of \"replacements\""},
      {R"({"ignore_processes": ["a", [1]]})", "json: cannot use array as the list of strings of \"ignore_processes\""},
  };
  for (const auto& [text, want] : cases) {
    auto r = Decode(text);
    // Has to be an ASSERT, because the next line reads the error, which exists only when decoding
    // failed.
    ASSERT_FALSE(r.has_value()) << text.substr(0, 80);
    // The full message is compared, so a change of wording or offset has to be made in the table
    // as well.
    EXPECT_EQ(r.error().message(), want) << text.substr(0, 80);
  }
}

}  // namespace
