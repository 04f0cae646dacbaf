// Synthetic input where the platform has none: nothing can be typed.
#include "win/error.hpp"
#include "win/input.hpp"

namespace halvex::win {

Status SendInputs(std::span<const KeyInput> inputs) {
  if (inputs.empty()) return {};
  return std::unexpected(NotSupported("synthetic keyboard input"));
}

Status SendMouse(std::span<const MouseInput> inputs) {
  if (inputs.empty()) return {};
  return std::unexpected(NotSupported("synthetic mouse input"));
}

Status ProbeInjection() {
  return Fail("win: synthetic keyboard input is not supported on this platform", ErrorKind::NotSupported);
}

}  // namespace halvex::win
