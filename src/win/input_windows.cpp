#include <array>

#include "win/win.hpp"

namespace halvex::win {

Status ProbeInjection() {
  const std::array<KeyInput, 1> probe = {vkInput(kVkShift, kKeyEventKeyUp)};
  return SendInputs(probe);
}

}  // namespace halvex::win
