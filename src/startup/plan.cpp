#include "startup/plan.hpp"

namespace halvex::startup {

Method Wanted(bool requireAdmin, bool admin, bool protectedPlace) {
  return requireAdmin && admin && protectedPlace ? Method::Task : Method::RunValue;
}

Plan PlanOn(const Facts& f) {
  Plan p;
  if (Wanted(f.requireAdmin, f.admin, f.protectedPlace) == Method::Task) {
    // The task is made once; a Run value beside it would start a second,
    // unelevated copy, so it goes.
    p.createTask = !f.now.task;
    p.elevate = p.createTask && !f.elevated;
    p.deleteRunValue = f.now.runValue;
    p.after = {false, true};
  } else {
    // The Run value is written every time, so it names the running program.
    p.writeRunValue = true;
    p.deleteTask = f.now.task;
    // Only an administrator can be asked for elevation; a standard user's
    // delete is tried as it is and fails with the system's reason.
    p.elevate = p.deleteTask && !f.elevated && f.admin;
    p.after = {true, false};
  }
  return p;
}

Plan PlanOff(const Facts& f) {
  Plan p;
  p.deleteTask = f.now.task;
  p.elevate = p.deleteTask && !f.elevated && f.admin;
  // Deleting a Run value that is not there succeeds, as "off" always has.
  p.deleteRunValue = true;
  p.after = {false, false};
  return p;
}

std::string_view StatusText(const Registered& r) {
  if (r.task) return kStatusTask;
  if (r.runValue) return kStatusRunValue;
  return kStatusOff;
}

}  // namespace halvex::startup
