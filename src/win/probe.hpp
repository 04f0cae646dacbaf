// Probe of the synthetic-input path.
#pragma once

#include "base/error.hpp"

namespace halvex::win {

// Sends one synthetic key event (a release of Shift) through the system's
// input injection; an error when the system refuses it or has none.
Status ProbeInjection();

}  // namespace halvex::win
