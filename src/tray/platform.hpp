// What the tray needs from the platform: the notification-area loop, a last
// word when there is no tray to say it in, the file browser, and the quoting
// of a command-line argument for it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"

namespace halvex::tray {

class Menu;

// One entry of the menu as the platform draws it.
struct Entry {
  enum class Kind : std::uint8_t { Plain, Checkbox, Separator, Submenu };
  Kind kind = Kind::Plain;
  std::string title;
  std::string tooltip;
  bool checked = false;
  bool enabled = true;
  // What choosing the entry does; run on the tray's thread. Empty for none.
  std::function<void()> action;
  // A submenu's entries (Kind::Submenu, which has no action of its own).
  std::vector<Entry> items = {};
};

// The platform's loop, on the calling thread: puts the program's icon in the
// notification area with the menu's tooltip, builds the menu's entries each
// time it opens, runs the chosen entry's action, and ends once the menu has
// been told to quit. Fails when the platform has no notification area or the
// loop cannot be set up.
Status Run(Menu& m);

// Tells the user something went wrong when there is no tray to show it in:
// a message box on Windows, standard error elsewhere.
void Alert(std::string_view title, std::string_view text);

// A second start of the program asks the running one to open its settings
// window (Menu::showSettings); fails when no running copy has a tray.
Status AskToShowSettings();

// Starts the file browser on a folder, the path as its one argument, without
// waiting for it.
Status Browse(const std::filesystem::path& dir);

// One argument for a Windows command line, quoted so that the program's
// argument splitter gives it back unchanged.
std::string QuoteArg(std::string_view arg);

}  // namespace halvex::tray
