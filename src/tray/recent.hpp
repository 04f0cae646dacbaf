// The recent corrections' menu: the last fixes the program typed (kept by
// the controller, app/recent.hpp) with what the user can do about one.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/recent.hpp"
#include "config/config.hpp"
#include "tray/platform.hpp"

namespace halvex::tray {

// The record of a fix lives with the controller, which records them.
using app::Fix;
using app::FixPlace;
using app::RecentFixes;

// Texts of the recent corrections' menu.
inline constexpr std::string_view kRecentTitle = "Recent corrections";
inline constexpr std::string_view kRecentNone = "No corrections yet";
inline constexpr std::string_view kRecentTip = "The last fixes it typed; pick one to keep that word or program from being fixed";

// What the recent corrections' menu asks the settings for.
struct RecentActions {
  std::function<void(const std::string& word)> neverCorrect;
  std::function<void(const std::string& program)> dontFixIn;
};

// "teh \u2192 the  (notepad.exe, 14:03)": one fix as the menu and the
// settings window list it; timeText gives the time of day.
std::string FixLine(const Fix& f, const std::function<std::string(std::chrono::system_clock::time_point)>& timeText);
// The time of day in the local time zone, "14:03".
std::string LocalTimeOfDay(std::chrono::system_clock::time_point t);

// The "Recent corrections" submenu: one submenu per fix, newest first,
// offering "Never correct <word>" and "Don't fix in <program>"; an offer that
// is already in the settings c is shown disabled.
Entry RecentMenu(const std::vector<Fix>& fixes, const config::Config& c, const RecentActions& act,
                 const std::function<std::string(std::chrono::system_clock::time_point)>& timeText = LocalTimeOfDay);

}  // namespace halvex::tray
