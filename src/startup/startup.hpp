// Start at sign-in: one string value in the current user's "Run" key.
#pragma once

#include <string>
#include <vector>

#include "base/error.hpp"

namespace halvex::startup {

// Registers the running executable, its path in double quotes, to start at sign-in.
Status Enable();
// Removes the registration; a registration that is not there counts as removed.
Status Disable();
// True when the registration exists and reads as a string.
bool Enabled();

// The "startup" verb: takes the arguments after it, returns the exit code.
int runStartup(const std::vector<std::string>& args);

}  // namespace halvex::startup
