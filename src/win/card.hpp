// The suggestion card: a small top-most window near the caret that lists the
// candidates for a word and never takes the focus, and the arithmetic of its
// size and place, which is the same on every platform.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "base/error.hpp"
#include "win/screen.hpp"

namespace halvex::win {

inline constexpr int kPopupMaxWidth = 420;
inline constexpr int kPopupPadding = 40;  // added to the widest text
inline constexpr int kPopupRowGap = 5;

// The card font's size in pixels for a DPI (18 at 96).
constexpr int PopupFontSize(int dpi) { return 14 * dpi / 72; }
// The card's height for n rows.
constexpr int PopupHeight(int n, int dpi) {
  const int l = PopupFontSize(dpi);
  return 2 * l * n + kPopupRowGap * (n - 1) + 14;
}
// A text's width when nothing can measure it: half the size per UTF-16 unit.
constexpr int EstimateTextWidth(int size, int units) { return size * units / 2; }
// The selection moved by step with wrap-around over n rows.
constexpr int MoveSelection(int sel, int step, int n) { return ((step + sel) % n + n) % n; }

// One monitor: its whole rectangle, its work area (without the taskbar and
// docked bars) and its DPI.
struct Monitor {
  Rect area;
  Rect work;
  int dpi = kDefaultDpi;
};

// Where a card goes and the DPI it is drawn at.
struct CardPlace {
  Rect rect;
  int dpi = kDefaultDpi;
};

// The monitor that holds the point, else the nearest one; -1 without monitors.
constexpr int MonitorAt(std::int32_t x, std::int32_t y, std::span<const Monitor> monitors) {
  int best = -1;
  std::int64_t bestDist = 0;
  for (std::size_t i = 0; i < monitors.size(); ++i) {
    const Rect& r = monitors[i].area;
    const std::int64_t dx = x < r.Left ? r.Left - x : (x >= r.Right ? x - r.Right + 1 : 0);
    const std::int64_t dy = y < r.Top ? r.Top - y : (y >= r.Bottom ? y - r.Bottom + 1 : 0);
    const std::int64_t dist = dx * dx + dy * dy;
    if (best < 0 || dist < bestDist) {
      best = static_cast<int>(i);
      bestDist = dist;
    }
  }
  return best;
}

// A point a program gave in its own logical pixels, as physical screen
// pixels: a program that is not aware of the monitor's DPI sees its window at
// 96 DPI and the system scales it, so its caret's offset inside the window's
// logical rectangle is scaled onto the window's physical rectangle (both as
// the system reports them). A window the system does not scale has the same
// size in both and keeps its offset.
constexpr CaretPos PhysicalPoint(std::int32_t x, std::int32_t y, const Rect& logical, const Rect& physical) {
  const std::int64_t lw = logical.Right - logical.Left, lh = logical.Bottom - logical.Top;
  const std::int64_t pw = physical.Right - physical.Left, ph = physical.Bottom - physical.Top;
  const std::int64_t dx = x - logical.Left, dy = y - logical.Top;
  const std::int64_t px = lw > 0 ? dx * pw / lw : dx;
  const std::int64_t py = lh > 0 ? dy * ph / lh : dy;
  return CaretPos{static_cast<std::int32_t>(physical.Left + px), static_cast<std::int32_t>(physical.Top + py), true};
}

// The card for a caret point: measured at the DPI of the monitor that holds
// the caret (measure gives width and height for a DPI) and kept inside that
// monitor's work area: 4 pixels inside its left, top and right edges, and
// lifted above the caret line when it would cross the bottom edge (the
// taskbar). Without monitors the card goes at the point at 96 DPI.
template <typename Measure>
constexpr CardPlace PlaceCard(std::int32_t x, std::int32_t y, std::span<const Monitor> monitors, Measure measure) {
  const int i = MonitorAt(x, y, monitors);
  const int dpi = i < 0 ? kDefaultDpi : monitors[static_cast<std::size_t>(i)].dpi;
  const auto [w, h] = measure(dpi);
  if (i < 0) return CardPlace{Rect{x, y, x + w, y + h}, dpi};
  const Rect& wa = monitors[static_cast<std::size_t>(i)].work;
  const int lift = 64 * dpi / kDefaultDpi;
  if (wa.Right - 4 < x + w) x = wa.Right - w - 4;
  if (x < wa.Left + 4) x = wa.Left + 4;
  if (wa.Bottom - 4 < y + h) y = wa.Bottom - h - lift;
  if (y < wa.Top + 4) y = wa.Top + 4;
  return CardPlace{Rect{x, y, x + w, y + h}, dpi};
}

// The card on a thread of its own. Show, Hide, Move and Selected may be
// called from any thread except the card's; they change the fields below
// only under mu.
class Popup {
 public:
  struct Impl;  // each implementation's own state
  explicit Popup(std::unique_ptr<Impl> impl);
  // Closes the card and waits for its thread; never on the card thread.
  ~Popup();

  WindowHandle hwnd = 0;          // 0 when the window could not be made
  std::mutex mu;                  // guards the four fields below
  std::vector<std::string> items; // candidate texts in display order
  bool rtl = false;               // the candidates are right-to-left text
  bool visible = false;
  int sel = 0;                    // selected row

  // Sizes the card for the texts, places it at (x, y) inside the screen,
  // selects row 0, shows it without activating it and paints it. Nothing
  // with no texts or no window.
  void Show(const std::vector<std::string>& texts, bool rtl, std::int32_t x, std::int32_t y);
  // Hides the card; items and selection stay.
  void Hide();
  // Moves the selection with wrap-around and repaints; nothing while hidden.
  void Move(int step);
  int Selected() {
    std::lock_guard lk(mu);
    return sel;
  }
  bool Visible() {
    std::lock_guard lk(mu);
    return visible;
  }
  // The window exists (the card may be used).
  bool Exists() const { return hwnd != 0; }
  // Closes the window and waits for the card thread; never on the card thread.
  void Close();

 private:
  std::unique_ptr<Impl> impl_;
};

// The result of starting the card: the card is returned even on failure, and
// then has no window and must not be used.
struct PopupStart {
  std::shared_ptr<Popup> popup;
  Status err;
};

// Starts the card thread, which registers the class and creates the hidden
// window; returns once that has succeeded or failed.
PopupStart StartPopup();

}  // namespace halvex::win
