// The settings window: the mode, the on/off settings, start at sign-in, the
// exceptions, the user's replacements and the excluded programs, edited
// through SettingsModel. Every accepted change is handed to apply at once;
// bad input gets its message beside the field and changes nothing.
//
// The window knows the rest of the program only through these callbacks,
// all called on the window's thread.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "base/error.hpp"
#include "config/config.hpp"
#include "tray/recent.hpp"

namespace halvex::tray {

struct SettingsHooks {
  // The settings as they stand now.
  std::function<config::Config()> current;
  // Applies and saves a new record; "" when done, else what went wrong
  // (shown in the window's status line; the window then shows current()).
  std::function<std::string(const config::Config&)> apply;
  // Start at sign-in: whether it is on, and turning it on or off (which
  // may ask for administrator rights and wait for the answer).
  std::function<bool()> startupOn;
  std::function<Status(bool on)> setStartup;
  // The process names of the running programs, for "Running…"; empty
  // means the system's list.
  std::function<std::vector<std::string>()> runningPrograms;
  // The recent corrections, newest first (RecentFixes::Last); empty: none.
  std::function<std::vector<Fix>()> recent;
};

// Opens the window, or brings the open one to the front, and returns once it
// is closed; runs the calling thread's messages meanwhile, so a tray on the
// same thread keeps working. Fails where there is no window system.
Status ShowSettings(const SettingsHooks& hooks);

}  // namespace halvex::tray
