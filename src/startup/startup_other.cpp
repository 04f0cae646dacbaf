// Start at sign-in exists only on Windows; elsewhere there is nothing to register.
#include "startup/startup.hpp"

namespace halvex::startup {

Status Enable() {
  return Fail("start at sign-in is only available on Windows", ErrorKind::NotSupported);
}

Status Disable() {
  return Fail("start at sign-in is only available on Windows", ErrorKind::NotSupported);
}

bool Enabled() { return false; }

}  // namespace halvex::startup
