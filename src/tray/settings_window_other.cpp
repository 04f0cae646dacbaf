// The settings window exists only on Windows.
#include "tray/settings_window.hpp"

namespace halvex::tray {

Status ShowSettings(const SettingsHooks&) {
  return Fail("the settings window is only available on Windows", ErrorKind::NotSupported);
}

}  // namespace halvex::tray
