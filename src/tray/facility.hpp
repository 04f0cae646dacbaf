// The notification-area icon and its menu.
//
// A Facility holds everything the menu has said about the icon: the .ico
// bytes, the tooltip and the entries in the order they were added. The menu's
// tasks change it from any thread and wait on it for clicks; the platform's
// loop (Run) draws it, reports clicks and the opening of the menu, and ends
// when the menu asks it to quit. Tests drive the same object with a loop of
// their own.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"

namespace halvex::tray {

// Handle of one entry: its position among all entries added, separators
// included. kNoItem stands for none.
using Item = int;
inline constexpr Item kNoItem = -1;

// One entry of the menu as the platform draws it.
struct Entry {
  enum class Kind : std::uint8_t { Plain, Checkbox, Separator };
  Kind kind = Kind::Plain;
  std::string title;
  std::string tooltip;
  bool checked = false;
  bool enabled = true;

  bool operator==(const Entry&) const = default;
};

// What the platform draws, copied out under the facility's lock.
struct View {
  std::vector<unsigned char> icon;  // .ico file bytes
  std::string tooltip;
  std::vector<Entry> entries;
  std::uint64_t version = 0;  // grows with every change
};

class Facility {
 public:
  Facility() = default;
  Facility(const Facility&) = delete;
  Facility& operator=(const Facility&) = delete;

  // ------------------------------------------------------ menu side, any thread
  void SetIcon(std::span<const unsigned char> ico);
  void SetTooltip(std::string_view tip);
  Item AddItem(std::string_view title, std::string_view tooltip);
  Item AddCheckbox(std::string_view title, std::string_view tooltip, bool checked);
  void AddSeparator();
  void SetTitle(Item i, std::string_view title);
  void Check(Item i);
  void Uncheck(Item i);
  void Enable(Item i);
  void Disable(Item i);

  // Waits for the next click on one of the items and answers which; kNoItem
  // once the facility is closed. Each click is delivered to one waiter once.
  Item WaitClick(std::initializer_list<Item> items);
  // Waits until the menu is about to open; false once the facility is closed.
  bool WaitOpening();
  // Waits d, or less when the facility closes meanwhile; false when closed.
  bool Sleep(std::chrono::milliseconds d);

  // Asks the loop to end; only the first request has an effect.
  void Quit();

  // ----------------------------------------------------------- platform side
  View Snapshot() const;
  // A click on entry i. Clicks on separators, disabled entries and unknown
  // handles are dropped (false), as are clicks after Close.
  bool Click(Item i);
  // The menu is about to open.
  void Opening();
  // The same, then waits at most d until a task has taken the notification and
  // come back for the next one (its refresh is done); false on timeout.
  bool OpeningSync(std::chrono::milliseconds d);
  bool QuitRequested() const;
  // Waits until Quit has been asked for or the facility is closed.
  void WaitQuit();
  // Wakes every waiter for good; later clicks are dropped.
  void Close();
  bool Closed() const;

  // The loop's handlers: changed runs after each change of the view, on the
  // changing thread, outside the lock; quit runs once, on the thread that
  // asked first, when Quit is asked for. Empty functions unbind them.
  void Bind(std::function<void()> changed, std::function<void()> quit);

 private:
  std::function<void()> onChange;
  std::function<void()> onQuit;

  template <typename F>
  void edit(F&& f);

  mutable std::mutex mu_;
  std::condition_variable cv_;
  View view_;
  std::vector<std::size_t> pending_;  // clicks not yet taken, per entry
  std::uint64_t openAsked_ = 0;   // Opening calls
  std::uint64_t openTaken_ = 0;   // taken by WaitOpening
  std::uint64_t openServed_ = 0;  // taken ones whose task came back
  bool quit_ = false;
  bool closed_ = false;
};

// The platform's loop: creates the icon, calls ready once it exists, draws
// and reports until Quit, removes the icon and then calls exit. Runs on the
// calling thread. Fails, without calling either callback, when the platform
// has no notification area or the loop cannot be set up.
using Loop = std::function<Status(Facility& f, const std::function<void()>& ready,
                                  const std::function<void()>& exit)>;
Status Run(Facility& f, const std::function<void()>& ready, const std::function<void()>& exit);

// Tells the user something went wrong when there is no tray to show it in:
// a message box on Windows, standard error elsewhere.
void Alert(std::string_view title, std::string_view text);

// Starts the file browser on a folder, the path as its one argument, without
// waiting for it.
Status Browse(const std::filesystem::path& dir);

// --------------------------------------------------------- portable helpers
// The bytes of the program's icon (.ico), compiled in.
std::span<const unsigned char> IconBytes();

// One image of an .ico file.
struct IconImage {
  int size = 0;  // width in pixels (256 for the stored 0)
  int bits = 0;
  std::size_t offset = 0;
  std::size_t length = 0;
  bool png = false;
};
// The images of an .ico file, checked against its length.
Result<std::vector<IconImage>> ParseIco(std::span<const unsigned char> ico);
// The image to draw at `want` pixels: the smallest at least that large, else
// the largest.
const IconImage* PickIcon(const std::vector<IconImage>& images, int want);

// Pixels of a decoded image, rows top to bottom, four bytes per pixel in the
// order red, green, blue, alpha.
struct Pixels {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> rgba;
};
// Decodes a PNG image of 8-bit RGB or RGBA samples without interlacing (the
// form the icon's images take); any other form is refused.
Result<Pixels> DecodePng(std::span<const unsigned char> png);

// One argument for a Windows command line, quoted so that the program's
// argument splitter gives it back unchanged.
std::string QuoteArg(std::string_view arg);

}  // namespace halvex::tray
