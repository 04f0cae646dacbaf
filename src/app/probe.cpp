/*
 * Forwards the synthetic input check to the platform layer, result unchanged.
 */
#include "app/probe.hpp"

#include "win/input.hpp"

namespace halvex::app {

Status ProbeInjection() { return win::ProbeInjection(); }

}  // namespace halvex::app
