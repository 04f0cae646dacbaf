// The first-start notification: one balloon from the tray icon saying what
// the program does and where its icon and settings are, shown once (the
// settings' welcome_pending, cleared and saved once shown) and never when the
// program was started at sign-in.
#pragma once

#include <string_view>

#include "config/config.hpp"

namespace halvex::tray {

inline constexpr std::string_view kWelcomeTitle = "Halvex AutoCorrect is running";
inline constexpr std::string_view kWelcomeText =
    "It corrects English and Persian typos as you type. Its icon is in the notification area (under the ^ "
    "arrow when hidden): right-click it for Settings\u2026, the modes and Quit.";

// Set once, before the tray starts, when the program was started by the
// sign-in registration (its "--sign-in" argument).
void SetStartedAtSignIn(bool atSignIn);
bool StartedAtSignIn();

// The balloon is due: the settings still wait for it and the user started
// the program.
bool WelcomeDue(const config::Config& c, bool atSignIn);

}  // namespace halvex::tray
