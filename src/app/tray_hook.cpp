#include "app/tray_hook.hpp"

#include "app/app.hpp"
#include "tray/menu.hpp"

namespace halvex::app {

void RunTray(const std::shared_ptr<App>& app) {
  if (auto st = tray::Start(app); !st) {
    // No notification area: run as a tray-less corrector until a signal
    // stops the controller.
    app->logf("tray unavailable, running without it: %v", st.error());
    app->stop.Wait();
  }
}

}  // namespace halvex::app
