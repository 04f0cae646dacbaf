// The main thread's loop while the tray application runs.
//
// app::RunApp runs RunTray on the main thread after the controller has
// started and stops the controller once it comes back. RunTray runs the tray
// menu, which returns when the user picks "Quit". Where the platform has no
// notification area, it keeps the program running as a tray-less corrector
// and returns once the controller has been stopped (by SIGINT or SIGTERM).
#pragma once

#include <memory>

#include "app/app.hpp"

namespace halvex::tray {

// Runs until the user quits (or, without a tray, until the controller stops).
void RunTray(const std::shared_ptr<app::App>& app);

}  // namespace halvex::tray
