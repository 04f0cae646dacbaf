#include "startup/startup.hpp"

#include <string>

#include "base/output.hpp"

namespace halvex::startup {

int RunStartup(const std::vector<std::string>& args) {
  const std::string sub = args.empty() ? std::string("status") : args[0];
  if (sub == "on") {
    if (auto st = Enable(); !st) {
      WriteErrLine(st.error().message());
      return 1;
    }
    WriteOutLine("starts at sign-in");
    return 0;
  }
  if (sub == "off") {
    if (auto st = Disable(); !st) {
      WriteErrLine(st.error().message());
      return 1;
    }
    WriteOutLine("will not start at sign-in");
    return 0;
  }
  if (sub == "status") {
    WriteOutLine(Enabled() ? "enabled" : "disabled");
    return 0;
  }
  WriteErrLine("usage: HalvexAutoCorrect startup on|off|status");
  return 2;
}

}  // namespace halvex::startup
