// The tray menu: shows the controller's state and drives its settings.
//
// The menu keeps no settings of its own: every change goes through the
// controller, and the titles are re-read from it. Each item (or group of
// items) is served by its own long-lived task; the tasks may refresh at the
// same time, which is safe because they only read the controller and set
// titles and marks on the facility.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/app.hpp"
#include "app/queue.hpp"
#include "base/error.hpp"
#include "tray/facility.hpp"

namespace halvex::tray {

// Texts of the menu.
inline constexpr std::string_view kTooltip = "Halvex AutoCorrect \u2014 fixes typos as you type, English and Persian";
// While the settings file does not load: the tooltip (followed by the
// reason) and the note after the status line.
inline constexpr std::string_view kTooltipNotLoaded =
    "Halvex AutoCorrect \u2014 config.json did not load, running on defaults without saving: ";
inline constexpr std::string_view kStatusNotLoaded = " (config.json did not load: changes are not saved)";
inline constexpr std::string_view kStarting = "Starting\u2026";
inline constexpr std::string_view kLoading = "Loading dictionaries\u2026";
inline constexpr std::string_view kModeMark = "\u2713  ";
inline constexpr std::string_view kModeBlank = "     ";
// Labels of the mode items, in menu order (the names are app::kModeNames).
inline constexpr std::string_view kModeLabels[] = {"Fluent - fix everything", "Direct - phone style",
                                                   "Balanced (default)", "Careful"};

struct Menu {
  Menu(std::shared_ptr<app::App> a, Facility& f);
  ~Menu();  // closes the facility and joins the tasks
  Menu(const Menu&) = delete;
  Menu& operator=(const Menu&) = delete;

  std::shared_ptr<app::App> app;
  std::shared_ptr<app::Signal> quit;  // closed by exit
  Item status = kNoItem;
  Item enabled = kNoItem;
  Item auto_ = kNoItem;
  Item suggest = kNoItem;
  Item double_ = kNoItem;
  Item halfSpace = kNoItem;
  Item capitalI = kNoItem;
  Item typoMap = kNoItem;
  Item diagnostics = kNoItem;
  Item fluent = kNoItem;
  Item direct = kNoItem;
  Item balanced = kNoItem;
  Item careful = kNoItem;
  Item ignore = kNoItem;
  Item neverFix = kNoItem;
  Item stats = kNoItem;
  Item openFolder = kNoItem;
  Item reload = kNoItem;
  Item quitItem = kNoItem;

  // Starts the file browser on the settings folder; tests replace it.
  std::function<Status(const std::filesystem::path&)> browse = Browse;

  // Called by the facility once its icon exists: builds the menu, starts the tasks.
  void ready();
  // Called by the facility after its loop ended: closes quit.
  void exit();

  void refresh();
  void refreshUntilReady();
  void syncChecks();
  void syncModes();

  // The checkbox items with their setting keys (config::kToggles), in menu order.
  std::vector<std::pair<Item, std::string_view>> toggles() const;
  // The mode items, in menu order (app::kModeNames).
  std::vector<Item> modes() const { return {fluent, direct, balanced, careful}; }

 private:
  void handle(Item it, std::string_view key);
  void handleIgnore();
  void handleNeverFix();
  void handleMode();
  void handleCommands();
  void serveOpenFolder();
  void serveReload();
  void refreshOnOpen();
  void openSettingsFolder();
  void reloadSettings();
  void spawn(void (Menu::*fn)());

  Facility& tray;
  std::mutex tasksMu;
  std::vector<std::thread> tasks;
};

// Runs the tray on the calling thread until the user quits: builds a Menu for
// the controller, runs loop with the menu's ready and exit, and waits until
// the menu's quit signal is closed.
Status Start(std::shared_ptr<app::App> a, Facility& f, const Loop& loop);
// The same with the platform's facility.
Status Start(std::shared_ptr<app::App> a);

}  // namespace halvex::tray
