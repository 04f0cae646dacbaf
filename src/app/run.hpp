// Entry into the tray application.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"

namespace halvex::app {

// The one argument of the elevated relaunch. The copy started with it never
// asks for elevation again, so a system that grants the request without
// giving an elevated token cannot start copies without end.
inline constexpr std::string_view kRelaunchMarker = "--relaunched-elevated";

class App;

// What RunApp runs on the main thread once the controller has started; the
// controller is stopped when it comes back. The program passes tray::RunTray.
using TrayLoop = std::function<void(const std::shared_ptr<App>&)>;

// How this copy was started.
struct Launch {
  bool relaunched = false;  // this is the copy the elevated relaunch started
  // Arguments the elevated relaunch passes on after its marker ("--sign-in"
  // when the sign-in registration started this copy).
  std::vector<std::string> passOn;
  // Another copy runs already: asks it to show itself (the program passes
  // tray::AskToShowSettings). Only for a start by the user: never for a
  // relaunch, a start at sign-in or watch mode.
  std::function<Status()> askRunning;
};

// Runs the tray application until loop returns; returns the exit status.
int RunApp(bool watch, const std::string& logPath, const TrayLoop& loop, const Launch& how = {});

}  // namespace halvex::app
