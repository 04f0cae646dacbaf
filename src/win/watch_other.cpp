// What the hooks cannot hear, where the platform has no hooks: the keyboard
// is unknown, no window is out of reach and nothing is watched.
#include "win/error.hpp"
#include "win/watch.hpp"

namespace halvex::win {

KeyboardNow ReadKeyboard() { return KeyboardNow{}; }

bool InputUnseen(std::uint32_t) { return false; }

struct InputWatch::Impl {};

InputWatch::InputWatch(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
InputWatch::~InputWatch() = default;

Result<std::unique_ptr<InputWatch>> StartInputWatch(InputNoticeHandler) {
  return std::unexpected(NotSupported("input notifications"));
}

}  // namespace halvex::win
