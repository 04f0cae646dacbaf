// Runs the built executable and compares what it prints, byte for byte.
// Decision timings are masked; the golden lines reflect the compiled-in lists.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "../support/run.hpp"

namespace {

using Output = halvex::testsupport::Outcome;

// Runs the executable with the arguments; env is prepended as "NAME=value"
// words; input becomes its standard input (or the file stdinPath).
Output run(const std::vector<std::string>& args, const std::string& env = "", const std::string& input = "",
           const std::string& stdinPath = "") {
  // The braces follow the field order of RunExe's second parameter: environment, input, input
  // file.
  return halvex::testsupport::RunExe(args, {env, input, stdinPath});
}

// Replaces the decision time at the end of every line with "<t>".
std::string maskTimes(const std::string& s) {
  // Matches just the two spaces, three decimals and "ms" before a line break, so a change in how
  // times are printed shows up as a failed comparison.
  static const std::regex t("  [0-9]+\\.[0-9]{3}ms\n");
  return std::regex_replace(s, t, "  <t>ms\n");
}

TEST(Explain, PrintsOneLinePerWord) {
  // Eight arguments give ten lines, because an argument with two words is decided word by word.
  // The leading ^ is not printed.
  const Output r = run({"explain", "hellow", "helo", "zapxqw", "teh", "^i live", "کتاب ها", "\u0645\u064A", "iPhone"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  // "hellow" is replaced with its best candidate 363 points ahead (1227 to 864); "helo" is only
  // suggested, with 21 between the first two (1004 to 983). The half-space fix has span=7 because
  // it covers both words and the space between them: 4 + 1 + 2.
  EXPECT_EQ(maskTimes(r.out),
            "hellow                 auto     -> hello                span=6  [distance-1]  hello(d=1 s=1227 r=190)  "
            "hollow(d=1 s=864 r=5662)  fellow(d=1 s=863 r=1343)  <t>ms\n"
            "helo                   suggest  -> help(d=1 s=1004 r=130)  hell(d=1 s=983 r=248)  hello(d=1 s=961 r=190)  "
            "[ambiguous]  <t>ms\n"
            "zapxqw                 none      [no-candidate]  <t>ms\n"
            "teh                    auto     -> the                  span=3  [typo-map]  <t>ms\n"
            "i                      auto     -> I                    span=1  [capital-i]  <t>ms\n"
            "live                   none      [known]  <t>ms\n"
            "کتاب                   none      [known]  <t>ms\n"
            "کتاب ها                auto     -> کتاب\u200Cها              span=7  [half-space]  <t>ms\n"
            "\u0645\u064A                     auto     -> می                   span=2  [normalize]  <t>ms\n"
            "iPhone                 none      [camelcase]  <t>ms\n");
}

TEST(Explain, ModeFromTheEnvironment) {
  // The ^ marks a sentence start, so the fix for "hellow" comes out as "Hello" here.
  const Output r = run({"explain", "^hellow", "bycicle", "ther"}, "HALVEX_MODE=fluent");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(maskTimes(r.out),
            "hellow                 auto     -> Hello                span=6  [distance-1]  hello(d=1 s=1227 r=190)  "
            "hollow(d=1 s=864 r=5662)  fellow(d=1 s=863 r=1343)  <t>ms\n"
            "bycicle                auto     -> bicycle              span=7  [best-guess]  bicycle(d=2 s=629 r=4921)  <t>ms\n"
            "ther                   none      [short-result]  <t>ms\n");
}

TEST(Explain, ReadsStandardInputWhenGivenNoWords) {
  // Covers trimming, a CRLF line end, a comment, an empty line, a line of tabs, and a last word
  // without a line break, which must still be read.
  Output r = run({"explain"}, "", "  hello  \r\n# a comment\n\n\t\nteh");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(maskTimes(r.out),
            "hello                  none      [known]  <t>ms\n"
            "teh                    auto     -> the                  span=3  [typo-map]  <t>ms\n");
  // Empty input is no error: status 0 and nothing printed.
  r = run({"explain"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
}

TEST(Tools, RefuseAnUnknownMode) {
  for (const std::vector<std::string>& args : {std::vector<std::string>{"explain", "hello"},
                                               std::vector<std::string>{"sentence", "hello"},
                                               std::vector<std::string>{"selftest"}}) {
    // The capital letter alone makes the name unknown, so mode names are matched exactly.
    const Output r = run(args, "HALVEX_MODE=Careful");
    EXPECT_EQ(r.status, 1) << args[0];
    // Nothing on standard output: the mode is refused before a result is printed.
    EXPECT_EQ(r.out, "") << args[0];
    EXPECT_EQ(r.err, "unknown mode \"Careful\" (use direct, balanced or careful)\n") << args[0];
  }
  // An empty value means the engine defaults.
  EXPECT_EQ(run({"explain", "hello"}, "HALVEX_MODE=").status, 0);
}

TEST(Sentence, PrintsEachTextBeforeAndAfter) {
  // An empty argument still prints its pair of lines. The doubled space in the third text is
  // reduced to one.
  const Output r = run({"sentence", "^i live in iran", "", "^teh  quick", "کتاب ها را می خوانم"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out,
            "in   ^i live in iran\nout  I live in iran\n\n"
            "in   \nout  \n\n"
            "in   ^teh  quick\nout  the quick\n\n"
            "in   کتاب ها را می خوانم\nout  کتاب\u200Cها را می\u200Cخوانم\n\n");
  // In this mode sentence starts are capitalised, also the one after the full stop inside the
  // text, and "iran" becomes "Iran". In the run above both "the" and "iran" stayed lowercase.
  const Output fluent = run({"sentence", "^teh quick brwon fox. it jumps", "^i live in iran"}, "HALVEX_MODE=fluent");
  EXPECT_EQ(fluent.out,
            "in   ^teh quick brwon fox. it jumps\nout  The quick brown fox. It jumps\n\n"
            "in   ^i live in iran\nout  I live in Iran\n\n");
}

TEST(Sentence, UsageWithoutArgumentsNeverReadsInput) {
  // Standard input that never ends: reading it would hang until the timeout.
  const Output r = run({"sentence"}, "", "", "/dev/zero");
  // Wrong usage exits with 2, unlike the 1 of an unknown mode.
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "usage: HalvexAutoCorrect sentence \"^i live in iran\"\n");
}

TEST(Selftest, AllCasesPassAndTheProbeIsSkippedWithoutSyntheticInput) {
  // The surplus argument must not change the run.
  const Output r = run({"selftest", "ignored"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  // Only the timings are left open. The number of cases is fixed text, so adding or removing a
  // self-test case means changing it here.
  static const std::regex layout(
      "engine ready in [0-9.]+(ms|s)\n"
      "\n"
      "skip  SendInput probe skipped: win: synthetic keyboard input is not supported on this platform\n"
      "\n"
      "155 cases, 0 failures\n"
      "latency: best [0-9.]+(ns|\u00b5s|ms|s), mean [0-9.]+(ns|\u00b5s|ms|s), worst [0-9.]+(ns|\u00b5s|ms|s) "
      "\\([0-9]+ decisions per second\\)\n");
  // regex_match has to cover the whole output, so surplus lines before or after the layout fail
  // too.
  EXPECT_TRUE(std::regex_match(r.out, layout)) << r.out;
}

}  // namespace
