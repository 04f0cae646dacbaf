// The recent corrections: the last fixes the program typed, kept in memory
// only, and the menu that lists them with what the user can do about one.
//
// Nothing typed into a password field or a program the user excluded is ever
// recorded; the caller, which knows both, passes them along with the fix.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "config/config.hpp"
#include "tray/platform.hpp"

namespace halvex::tray {

struct Fix {
  std::string typed;    // the word as typed
  std::string fixed;    // what replaced it
  std::string program;  // the process name of the program it was typed in
  std::chrono::system_clock::time_point when;
};

// Where a fix was typed, as far as recording it goes.
struct FixPlace {
  bool passwordField = false;
  bool excludedProgram = false;
};

// The last kCapacity fixes, newest first; safe to use from any thread.
class RecentFixes {
 public:
  static constexpr std::size_t kCapacity = 20;

  // Keeps the fix unless it came from a password field or an excluded
  // program; true when kept.
  bool Record(Fix f, FixPlace where);
  std::vector<Fix> Last() const;
  void Clear();

 private:
  mutable std::mutex mu_;
  std::deque<Fix> fixes_;  // newest first
};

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
