// The verb dispatch of the built executable: exact stdout, stderr and exit
// status.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Outcome {
  std::string out, err;
  int status = -1;
};

std::string slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

Outcome run(const std::vector<std::string>& args) {
  char dir[] = "/tmp/halvex-entry-XXXXXX";
  const std::string d = mkdtemp(dir);
  std::string cmd = "'" + std::string(HALVEX_EXE) + "'";
  for (const auto& a : args) cmd += " '" + a + "'";
  cmd += " </dev/null >" + d + "/out 2>" + d + "/err";
  Outcome r;
  const int rc = std::system(cmd.c_str());
  r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  r.out = slurp(d + "/out");
  r.err = slurp(d + "/err");
  std::system(("rm -rf " + d).c_str());
  return r;
}

const std::string kHelp = slurp(std::string(HALVEX_SOURCE_DIR) + "/tests/golden/help.txt");

TEST(Entry, HelpTextIsExact) {
  // Name, space, version, then the 685-byte usage text with one final LF.
  ASSERT_EQ(kHelp.size(), std::string("HalvexAutoCorrect 2.1.0").size() + 685);
  EXPECT_EQ(kHelp.substr(0, kHelp.find('\n') + 1), "HalvexAutoCorrect 2.1.0 \u2014 tray autocorrector for English and Persian\n");
  EXPECT_EQ(kHelp.back(), '\n');
  EXPECT_NE(kHelp.substr(kHelp.size() - 2), "\n\n");
}

TEST(Entry, VerbsAndStatuses) {
  struct Case {
    std::vector<std::string> args;
    std::string out, err;
    int status;
  };
  const std::vector<Case> cases = {
      {{"version"}, "HalvexAutoCorrect 2.1.0\n", "", 0},
      {{"-v"}, "HalvexAutoCorrect 2.1.0\n", "", 0},
      {{"--version", "extra", "args"}, "HalvexAutoCorrect 2.1.0\n", "", 0},
      {{"help"}, "", kHelp, 0},
      {{"-h", "x"}, "", kHelp, 0},
      {{"--help"}, "", kHelp, 0},
      {{"Explain"}, "", "unknown mode: Explain\n" + kHelp, 2},
      {{"VERSION"}, "", "unknown mode: VERSION\n" + kHelp, 2},
      {{"--"}, "", "unknown mode: --\n" + kHelp, 2},
  };
  for (const auto& c : cases) {
    const Outcome r = run(c.args);
    SCOPED_TRACE(c.args.front());
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.status, c.status);
  }
}

}  // namespace
