// The engine's keyboard on the active layout: whether two characters sit on
// neighbouring keys, from the key places the platform knows. No lock: used on
// one thread (the keyboard hook thread).
#pragma once

#include <optional>
#include <unordered_map>

#include "correct/correct.hpp"
#include "win/geometry.hpp"

namespace halvex::app {

class LayoutKeyboard final : public correct::Keyboard {
 public:
  // Switches to a layout; a different handle empties the cache.
  void SetLayout(win::LayoutHandle l);
  win::LayoutHandle Layout() const { return layout_; }

  // True when both characters have a place and the places are neighbours.
  bool Adjacent(char32_t a, char32_t b) override;

  // The place of a character under the current layout, asked of the platform
  // once per character per layout.
  std::optional<win::KeyPos> Pos(char32_t c);

 private:
  win::LayoutHandle layout_ = 0;
  std::unordered_map<char32_t, std::optional<win::KeyPos>> places_;  // nullopt: no key types it
};

}  // namespace halvex::app
