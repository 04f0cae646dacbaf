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

// The program to register for the running executable: the console twin
// (a name ending in ".com", in any letter case) registers the windowed ".exe"
// beside it, which opens no console window at sign-in; any other path is
// registered as it is. Works on narrow and wide strings alike.
template <typename S>
S RunTarget(S path) {
  const std::size_t n = path.size();
  auto lower = [](auto c) { return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c; };
  if (n >= 4 && path[n - 4] == '.' && lower(path[n - 3]) == 'c' && lower(path[n - 2]) == 'o' &&
      lower(path[n - 1]) == 'm') {
    path[n - 3] = 'e';
    path[n - 2] = 'x';
    path[n - 1] = 'e';
  }
  return path;
}

// The "startup" verb: takes the arguments after it, returns the exit code.
int RunStartup(const std::vector<std::string>& args);

}  // namespace halvex::startup
