#include "tray/loop.hpp"

#include "tray/menu.hpp"

namespace halvex::tray {

void RunTray(const std::shared_ptr<app::App>& app) {
  if (auto st = Start(app); !st) {
    if (st.error().Is(ErrorKind::NotSupported)) {
      // A platform without a notification area (run from a terminal): a
      // tray-less corrector until a signal stops the controller.
      app->Logf("tray unavailable, running without it: {}", st.error());
      app->WaitStopped();
      return;
    }
    // The tray is the only way to quit: without it the program would run on
    // invisibly. Say so and end.
    app->Logf("tray could not start, quitting: {}", st.error());
    Alert("Halvex AutoCorrect",
          "The tray icon could not be created, so Halvex AutoCorrect is quitting: " + st.error().message());
  }
}

}  // namespace halvex::tray
