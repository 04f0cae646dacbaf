#include "startup/startup.hpp"

#include <cstdio>
#include <string>
#include <string_view>

namespace halvex::startup {
namespace {

void writeLine(std::FILE* f, std::string_view s) {
  std::string line(s);
  line.push_back('\n');
  std::fwrite(line.data(), 1, line.size(), f);
  std::fflush(f);
}

}  // namespace

int runStartup(const std::vector<std::string>& args) {
  const std::string sub = args.empty() ? std::string("status") : args[0];
  if (sub == "on") {
    if (auto st = Enable(); !st) {
      writeLine(stderr, st.error().message());
      return 1;
    }
    writeLine(stdout, "starts at sign-in");
    return 0;
  }
  if (sub == "off") {
    if (auto st = Disable(); !st) {
      writeLine(stderr, st.error().message());
      return 1;
    }
    writeLine(stdout, "will not start at sign-in");
    return 0;
  }
  if (sub == "status") {
    writeLine(stdout, Enabled() ? "enabled" : "disabled");
    return 0;
  }
  writeLine(stderr, "usage: HalvexAutoCorrect startup on|off|status");
  return 2;
}

}  // namespace halvex::startup
