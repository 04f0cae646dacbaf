// Process services of the tray application: elevation, the elevated
// relaunch, the executable's path and the single-instance guard.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/error.hpp"

namespace halvex::win {

// The process runs elevated (true where the platform has no such notion).
bool IsElevated();
// Asks the system to start the program with administrator rights.
Status RunElevated(const std::string& path, const std::vector<std::string>& args);
// This program's executable file.
Result<std::string> ExecutablePath();
// Whether pid is this program's own process (0 never is).
bool IsOwnProcess(std::uint32_t pid);

// The release function of the single-instance guard; a second call does nothing.
using Release = std::function<void()>;
// Takes the named guard, private to the user's logon; AlreadyRunning when
// another process holds it. The guard is held until the release function is
// called, every copy of it is gone, or the process ends.
Result<Release> SingleInstance(const std::string& name);

}  // namespace halvex::win
