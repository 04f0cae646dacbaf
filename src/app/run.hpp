// Entry into the tray application.
#pragma once

#include <string>
#include <string_view>

#include "app/tray_hook.hpp"

namespace halvex::app {

// The one argument of the elevated relaunch. The copy started with it never
// asks for elevation again, so a system that grants the request without
// giving an elevated token cannot start copies without end.
inline constexpr std::string_view kRelaunchMarker = "--relaunched-elevated";

// Runs the tray application until the user quits; returns the exit status.
// relaunched: this is the copy the elevated relaunch started.
int RunApp(bool watch, const std::string& logPath, bool relaunched = false);

// The same with the main thread's loop given; RunApp passes RunTray.
int RunAppWith(bool watch, const std::string& logPath, const TrayLoop& loop, bool relaunched = false);

}  // namespace halvex::app
