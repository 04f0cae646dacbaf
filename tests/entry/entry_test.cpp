// The verb dispatch of the built executable: exact stdout, stderr and exit
// status.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../support/run.hpp"
#include "halvex_version.h"

namespace {

using halvex::testsupport::Outcome;
using halvex::testsupport::Slurp;

Outcome run(const std::vector<std::string>& args) { return halvex::testsupport::RunExe(args); }

// Golden copy of the help output. Its first line carries the version, so a change to
// HALVEX_VERSION needs a matching change in help.txt.
const std::string kHelp = Slurp(std::string(HALVEX_GOLDEN_DIR) + "/help.txt");
const std::string kVersionLine = std::string("HalvexAutoCorrect ") + HALVEX_VERSION;

// Checks the golden file itself without running the executable; VerbsAndStatuses then compares
// real output with it. The size assertion stops the test early, so the substr near the end cannot
// start out of range.
TEST(Entry, HelpTextIsExact) {
  // Name, space, version, then the 685-byte usage text with one final LF.
  ASSERT_EQ(kHelp.size(), kVersionLine.size() + 685);
  // With no LF in the file, npos + 1 wraps to 0 and the empty prefix fails the comparison.
  EXPECT_EQ(kHelp.substr(0, kHelp.find('\n') + 1), kVersionLine + " \u2014 tray autocorrector for English and Persian\n");
  EXPECT_EQ(kHelp.back(), '\n');
  EXPECT_NE(kHelp.substr(kHelp.size() - 2), "\n\n");
}

TEST(Entry, VerbsAndStatuses) {
  struct Case {
    std::vector<std::string> args;
    std::string out, err;
    int status;
  };
  // Verbs match by exact case, and words after a known verb change nothing. Help goes to stderr
  // even with status 0.
  const std::vector<Case> cases = {
      {{"version"}, kVersionLine + "\n", "", 0},
      {{"-v"}, kVersionLine + "\n", "", 0},
      {{"--version", "extra", "args"}, kVersionLine + "\n", "", 0},
      {{"help"}, "", kHelp, 0},
      {{"-h", "x"}, "", kHelp, 0},
      {{"--help"}, "", kHelp, 0},
      {{"Explain"}, "", "unknown mode: Explain\n" + kHelp, 2},
      {{"VERSION"}, "", "unknown mode: VERSION\n" + kHelp, 2},
      {{"--"}, "", "unknown mode: --\n" + kHelp, 2},
  };
  for (const auto& c : cases) {
    const Outcome r = run(c.args);
    // Names the failing case by its first argument, so args must not be empty.
    SCOPED_TRACE(c.args.front());
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.status, c.status);
  }
}

}  // namespace
