// Entry into the tray application.
#pragma once

#include <string>

#include "app/tray_hook.hpp"

namespace halvex::app {

// Runs the tray application until the user quits; returns the exit status.
int runApp(bool watch, const std::string& logPath);

// The same with the main thread's loop given; runApp passes RunTray.
int runAppWith(bool watch, const std::string& logPath, const TrayLoop& loop);

}  // namespace halvex::app
