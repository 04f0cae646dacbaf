// Start at sign-in.
#pragma once

#include <string>
#include <vector>

namespace halvex::startup {

// The "startup" verb: takes the arguments after it, returns the exit code.
int runStartup(const std::vector<std::string>& args);

}  // namespace halvex::startup
