// Start at sign-in exists only on Windows; elsewhere there is nothing to register.
#include "startup/startup.hpp"

namespace halvex::startup {

namespace {

Status unsupported() { return Fail("start at sign-in is only available on Windows", ErrorKind::NotSupported); }

}  // namespace

System Native() {
  System s;
  s.registered = [] { return Registered{}; };
  s.admin = [] { return false; };
  s.elevated = [] { return false; };
  s.requireAdmin = [] { return false; };
  s.writeRunValue = unsupported;
  s.deleteRunValue = unsupported;
  s.createTask = unsupported;
  s.deleteTask = unsupported;
  s.elevatedTask = [](bool) { return unsupported(); };
  return s;
}

}  // namespace halvex::startup
