// Entry into the tray application.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace halvex::app {

// The one argument of the elevated relaunch. The copy started with it never
// asks for elevation again, so a system that grants the request without
// giving an elevated token cannot start copies without end.
inline constexpr std::string_view kRelaunchMarker = "--relaunched-elevated";

class App;

// What RunApp runs on the main thread once the controller has started; the
// controller is stopped when it comes back. The program passes tray::RunTray.
using TrayLoop = std::function<void(const std::shared_ptr<App>&)>;

// Runs the tray application until loop returns; returns the exit status.
// relaunched: this is the copy the elevated relaunch started.
int RunApp(bool watch, const std::string& logPath, const TrayLoop& loop, bool relaunched = false);

}  // namespace halvex::app
