// The checks `selftest` makes of the platform through the controller, so
// that the command-line tools need not call the platform layer.
#pragma once

#include "base/error.hpp"

namespace halvex::app {

// Sends one synthetic key event (a release of Shift) the way the typist
// sends its batches; an error of kind NotSupported where the platform has no
// synthetic input, another error when the system refuses it.
Status ProbeInjection();

}  // namespace halvex::app
