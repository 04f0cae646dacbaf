// Entry into the tray application.
#pragma once

#include <string>

namespace halvex::app {

// Runs the tray application until the user quits; returns the exit status.
int runApp(bool watch, const std::string& logPath);

}  // namespace halvex::app
