/*
 * Tells whether two characters lie on neighbouring keys, using a cache of key places that holds
 * for one layout.
 */
#include "app/keyboard.hpp"

namespace halvex::app {

void LayoutKeyboard::SetLayout(win::LayoutHandle l) {
  // Each focus refill calls this, mostly with an unchanged handle, which must not empty the cache.
  if (l == layout_) return;
  layout_ = l;
  places_.clear();
}

bool LayoutKeyboard::Adjacent(char32_t a, char32_t b) {
  if (a == b) return false;
  const std::optional<win::KeyPos> pa = Pos(a);
  if (!pa) return false;
  const std::optional<win::KeyPos> pb = Pos(b);
  if (!pb) return false;
  return win::Neighbours(*pa, *pb);
}

std::optional<win::KeyPos> LayoutKeyboard::Pos(char32_t c) {
  if (auto it = places_.find(c); it != places_.end()) return it->second;
  // A character without a place is cached too, as nullopt, so it is not looked up again.
  return places_.emplace(c, win::KeyPlace(c, layout_)).first->second;
}

}  // namespace halvex::app
