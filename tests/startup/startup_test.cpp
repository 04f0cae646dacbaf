// The "startup" verb of the built executable on a system without the
// registry: status reads "disabled", changes fail, wrong sub-commands are
// usage errors.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../support/run.hpp"
#include "startup/startup.hpp"

namespace {

using halvex::testsupport::Outcome;

// Takes the list by value, so putting the verb in front leaves the caller's list untouched. An
// empty list runs a bare "startup".
Outcome run(std::vector<std::string> args) {
  args.insert(args.begin(), "startup");
  return halvex::testsupport::RunExe(args);
}

// Expected on stderr, together with exit status 2 and an empty stdout.
const std::string kUsage = "usage: HalvexAutoCorrect startup on|off|status\n";

TEST(StartupVerb, SubCommandsWithoutRegistry) {
  struct Case {
    std::vector<std::string> args;
    std::string out;
    int status;
  };
  // No sub-command means "status", but an empty one is a usage error. Names match by exact case,
  // so "ON" is refused, while words after "status" are ignored.
  const std::vector<Case> cases = {
      {{}, "disabled\n", 0},
      {{"status"}, "disabled\n", 0},
      {{"status", "extra"}, "disabled\n", 0},
      {{"ON"}, "", 2},
      {{"Status"}, "", 2},
      {{""}, "", 2},
      {{"enable"}, "", 2},
  };
  for (const auto& tc : cases) {
    std::string label = "startup";
    for (const auto& a : tc.args) label += " [" + a + "]";
    SCOPED_TRACE(label);
    const Outcome r = run(tc.args);
    EXPECT_EQ(r.status, tc.status);
    EXPECT_EQ(r.out, tc.out);
    EXPECT_EQ(r.err, tc.status == 2 ? kUsage : "");
  }
}

TEST(StartupVerb, ChangesFailWithAClearError) {
  for (const char* sub : {"on", "off"}) {
    SCOPED_TRACE(sub);
    // The extra word does not make this a usage error: the status is 1, not 2.
    const Outcome r = run({sub, "ignored"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "start at sign-in is only available on Windows\n");
  }
  // Called inside this process, to check the error's kind, which the executable's exit status
  // cannot show.
  const auto st = halvex::startup::Enable();
  ASSERT_FALSE(st.has_value());
  EXPECT_TRUE(st.error().Is(halvex::ErrorKind::NotSupported));
  EXPECT_FALSE(halvex::startup::Enabled());
}

// Just a final ".com" counts, in any letter case. The stem keeps its case and the new ending is
// lower case. A folder named "my.com" and a name like "telecom", which has no dot, stay as they
// are.
TEST(StartupTarget, ConsoleTwinRegistersTheWindowedProgram) {
  struct Case {
    std::string path, want;
  } cases[] = {
      {R"(C:\Tools\HalvexAutoCorrect.com)", R"(C:\Tools\HalvexAutoCorrect.exe)"},
      {R"(C:\Tools\HALVEXAUTOCORRECT.COM)", R"(C:\Tools\HALVEXAUTOCORRECT.exe)"},
      {R"(C:\Tools\HalvexAutoCorrect.exe)", R"(C:\Tools\HalvexAutoCorrect.exe)"},
      {R"(C:\my.com\HalvexAutoCorrect.exe)", R"(C:\my.com\HalvexAutoCorrect.exe)"},
      {R"(C:\Tools\telecom)", R"(C:\Tools\telecom)"},
      {"com", "com"},
  };
  for (const Case& c : cases) EXPECT_EQ(halvex::startup::RunTarget(c.path), c.want) << c.path;
  // The wide-string form follows the same rule.
  EXPECT_EQ(halvex::startup::RunTarget(std::wstring(L"D:\\a.Com")), L"D:\\a.exe");
}

}  // namespace
