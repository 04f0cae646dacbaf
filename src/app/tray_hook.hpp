// The main thread's loop while the tray application runs.
//
// RunApp calls RunTray on the main thread after the controller has started
// and stops the controller once it comes back. RunTray runs the tray menu,
// which returns when the user picks "Quit". Where the platform has no
// notification area, it keeps the program running as a tray-less corrector
// and returns once the controller has been stopped (by SIGINT or SIGTERM).
#pragma once

#include <functional>
#include <memory>

namespace halvex::app {

class App;

// Runs until the user quits (or, without a tray, until the controller stops).
void RunTray(const std::shared_ptr<App>& app);

// What RunApp runs on the main thread; RunTray unless a caller passes another.
using TrayLoop = std::function<void(const std::shared_ptr<App>&)>;

}  // namespace halvex::app
