// The tray menu: shows the controller's state and drives its settings.
//
// The menu keeps no settings of its own. Its entries are read from the
// controller each time the menu opens, and a chosen entry's action calls the
// controller on the tray's thread; the controller's settings operations are
// thread-safe and quick. The little the menu remembers is what it has shown:
// whether the modes were marked yet and which program the ignore item named.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/app.hpp"
#include "base/error.hpp"
#include "tray/platform.hpp"
#include "tray/settings_window.hpp"

namespace halvex::tray {

// Texts of the menu.
inline constexpr std::string_view kTooltip = "Halvex AutoCorrect \u2014 fixes typos as you type, English and Persian";
// While the settings file does not load: the tooltip (followed by the
// reason) and the note after the status line.
inline constexpr std::string_view kTooltipNotLoaded =
    "Halvex AutoCorrect \u2014 config.json did not load, running on defaults without saving: ";
inline constexpr std::string_view kStatusNotLoaded = " (config.json did not load: changes are not saved)";
inline constexpr std::string_view kLoading = "Loading dictionaries\u2026";
inline constexpr std::string_view kModeMark = "\u2713  ";
inline constexpr std::string_view kModeBlank = "     ";
// Labels of the mode items, in menu order (the names are app::kModeNames).
inline constexpr std::string_view kModeLabels[] = {"Fluent - fix everything", "Direct - phone style",
                                                   "Balanced (default)", "Careful"};

// Texts of the settings items.
inline constexpr std::string_view kSettingsItem = "Settings\u2026";
inline constexpr std::string_view kStartupItem = "Start at sign-in";
// Before the reason, when the settings window's change could not be saved.
inline constexpr std::string_view kNotSaved = "Changed for now but not saved: config.json did not load: ";

class Menu {
 public:
  // Sets welcome, showSettings and the start-at-sign-in calls to their
  // defaults on the controller and the system.
  explicit Menu(std::shared_ptr<app::App> a);

  // The entries in menu order, as the controller stands now.
  std::vector<Entry> Entries();
  // The icon's tooltip.
  std::string Tooltip() const;
  // The dictionaries are still loading: the status line and the tooltip may
  // change without a click, so the loop looks again now and then.
  bool Loading() const { return !app_->Ready(); }
  // "Quit" was chosen.
  bool Quitting() const { return quit_; }

  // Starts the file browser on the settings folder; tests replace it. Runs
  // on a thread of its own, since starting a program can take a moment.
  std::function<Status(const std::filesystem::path&)> browse = Browse;
  // Asked once, when the icon is first in place: true when the first-start
  // notification is due, which from then on counts as shown (welcome.hpp).
  // Empty: never shown.
  std::function<bool()> welcome;
  // Opens the settings window; run on the tray's thread when a second start
  // of the program asks for it (AskToShowSettings). Empty: the ask is ignored.
  std::function<void()> showSettings;
  // Start at sign-in: whether it is on, and turning it on or off (which may
  // wait on a UAC prompt); the system's by default, tests replace them.
  std::function<bool()> startupOn;
  std::function<Status(bool on)> setStartup;
  // Shows the settings window with the hooks; returns once it is closed.
  std::function<Status(const SettingsHooks&)> showWindow = ShowSettings;

  // The settings window's view of the controller: the settings store, start
  // at sign-in and the recent corrections.
  SettingsHooks Hooks();
  // The first-start notification is due (welcome.hpp): clears welcome_pending
  // through the settings store, which saves it, and returns true.
  bool TakeWelcome();

 private:
  // The status line; proc is the focused program, "" for none.
  std::string status(bool ready, const config::Config& c, const std::string& proc) const;
  void openSettingsFolder();
  void reloadSettings();
  void openWindow();

  std::shared_ptr<app::App> app_;
  bool quit_ = false;
  bool marked_ = false;  // the mode items carry their marks (from the first look at a live controller)
  std::string named_;    // the program the ignore item names
  bool windowOpen_ = false;  // the settings window is open (its loop runs under an action)
  std::jthread opener_;  // the last "Open settings folder"; joined before the next one starts
};

// Runs the tray on the calling thread until the user quits: a Menu for the
// controller, shown by loop.
using Loop = std::function<Status(Menu&)>;
Status Start(std::shared_ptr<app::App> a, const Loop& loop);
// The same with the platform's loop.
Status Start(std::shared_ptr<app::App> a);

}  // namespace halvex::tray
