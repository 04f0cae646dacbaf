// Placeholders for verbs that are not built yet.
#include <cstdio>

#include "app/run.hpp"
#include "startup/startup.hpp"

namespace halvex {
namespace {
int notYet(const char* verb) {
  std::fprintf(stderr, "HalvexAutoCorrect: %s is not available in this build yet\n", verb);
  return 1;
}
}  // namespace
namespace app {
int runApp(bool, const std::string&) { return notYet("the tray application"); }
}  // namespace app
}  // namespace halvex
