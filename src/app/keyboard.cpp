#include "app/keyboard.hpp"

namespace halvex::app {

void LayoutKeyboard::SetLayout(win::LayoutHandle l) {
  if (l == layout_) return;
  layout_ = l;
  cache_.clear();
  miss_.clear();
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
  if (auto it = cache_.find(c); it != cache_.end()) return it->second;
  if (miss_.contains(c)) return std::nullopt;
  const std::optional<win::KeyPos> p = win::KeyPlace(c, layout_);
  if (p) {
    cache_.emplace(c, *p);
  } else {
    miss_.insert(c);
  }
  return p;
}

}  // namespace halvex::app
