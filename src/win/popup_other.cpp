// The suggestion card where the platform has no window for it: the start
// fails and the card does nothing.
#include "win/win.hpp"

namespace halvex::win {

PopupStart StartPopup() {
  return PopupStart{std::make_shared<Popup>(),
                    std::unexpected(HookError("popup window: suggestion card not supported on this platform"))};
}

void Popup::Show(const std::vector<std::string>&, bool, std::int32_t, std::int32_t) {}

void Popup::Hide() {
  std::lock_guard lk(mu);
  visible = false;
}

void Popup::Move(int step) {
  std::lock_guard lk(mu);
  if (visible && !items.empty()) sel = moveSelection(sel, step, static_cast<int>(items.size()));
}

void Popup::Close() {}

}  // namespace halvex::win
