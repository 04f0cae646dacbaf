// The suggestion card where the platform has no window for it: the start
// fails and the card does nothing.
#include "win/card.hpp"
#include "win/error.hpp"

namespace halvex::win {

struct Popup::Impl {};

Popup::Popup(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Popup::~Popup() = default;

PopupStart StartPopup() {
  return PopupStart{std::make_shared<Popup>(nullptr),
                    std::unexpected(NotSupported("popup window: suggestion card"))};
}

void Popup::Show(const std::vector<std::string>&, bool, std::int32_t, std::int32_t) {}

// Never shown, so there is nothing to hide, move or close.
void Popup::Hide() {}
void Popup::Move(int) {}
void Popup::Close() {}

}  // namespace halvex::win
