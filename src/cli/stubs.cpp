// Placeholders for verbs that are not built yet.
#include <cstdio>

#include "app/run.hpp"
#include "cli/cli.hpp"
#include "startup/startup.hpp"

namespace halvex {
namespace {
int notYet(const char* verb) {
  std::fprintf(stderr, "HalvexAutoCorrect: %s is not available in this build yet\n", verb);
  return 1;
}
}  // namespace
namespace cli {
int Explain(const std::vector<std::string>&) { return notYet("explain"); }
int Sentence(const std::vector<std::string>&) { return notYet("sentence"); }
int Selftest() { return notYet("selftest"); }
}  // namespace cli
namespace app {
int runApp(bool, const std::string&) { return notYet("the tray application"); }
}  // namespace app
}  // namespace halvex
