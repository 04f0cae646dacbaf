/*
 * Carries out the start-at-sign-in choice and reports it. Facts are read through a System, PlanOn
 * or PlanOff turns them into steps, and Apply runs those steps, task before Run value. Nothing is
 * cached here, so each request reads the registration again; overloads without a System use
 * Native().
 */
#include "startup/startup.hpp"

#include <string>

#include "base/output.hpp"
#include "config/config.hpp"

namespace halvex::startup {

namespace {

// The settings are read only for "on": "off" and "status" never depend on them.
Facts factsOf(const System& sys, bool on) {
  Facts f;
  f.requireAdmin = on && sys.requireAdmin();
  f.admin = sys.admin();
  f.elevated = sys.elevated();
  f.now = sys.registered();
  // Calling an empty std::function throws, so this optional member is tested first; the others
  // read here are called untested and must be set.
  f.protectedPlace = on && sys.protectedPlace && sys.protectedPlace();
  return f;
}

}  // namespace

bool SettingsRequireAdmin() {
  config::Loaded loaded = config::Load();
  return loaded.config ? loaded.config->RequireAdmin : config::Defaults().RequireAdmin;
}

Status Apply(const Plan& p, const System& sys) {
  Status first;
  if (p.createTask || p.deleteTask) {
    // The flag picks the direction: createTask with elevate calls elevatedTask(true), while
    // deleteTask with elevate passes false.
    first = p.elevate ? sys.elevatedTask(p.createTask) : (p.createTask ? sys.createTask() : sys.deleteTask());
    // Without the task the Run value stays as it was, so the program still
    // starts at sign-in somehow.
    if (!first && p.createTask) return first;
  }
  // Removing goes on past a failure: as much as can go, goes.
  if (p.writeRunValue) {
    // Only the earliest failure is kept: if deleting the task failed and this write fails too, the
    // caller gets the task's error.
    if (Status st = sys.writeRunValue(); !st && first) first = st;
  }
  if (p.deleteRunValue) {
    if (Status st = sys.deleteRunValue(); !st && first) first = st;
  }
  return first;
}

Status Enable(const System& sys) { return Apply(PlanOn(factsOf(sys, true)), sys); }
Status Disable(const System& sys) { return Apply(PlanOff(factsOf(sys, false)), sys); }
Status Enable() { return Enable(Native()); }
Status Disable() { return Disable(Native()); }
Registered Current() { return Native().registered(); }
bool Enabled() {
  const Registered r = Current();
  return r.runValue || r.task;
}

int RunStartup(const std::vector<std::string>& args) { return RunStartup(args, Native()); }

int RunStartup(const std::vector<std::string>& args, const System& sys) {
  const std::string sub = args.empty() ? std::string("status") : args[0];
  const bool taskOnly = args.size() > 1 && args[1] == "--task";
  auto failed = [](const Status& st) {
    WriteErrLine(st.error().message());
    return 1;
  };
  if (sub == "on") {
    // This branch skips the plan, so the elevated copy neither asks for elevation again nor
    // touches the Run value.
    if (taskOnly) {
      if (Status st = sys.createTask(); !st) return failed(st);
      WriteOutLine(kOnTask);
      return 0;
    }
    // The plan is kept because its after field, true only once Apply succeeds, picks the message.
    const Plan p = PlanOn(factsOf(sys, true));
    if (Status st = Apply(p, sys); !st) return failed(st);
    WriteOutLine(p.after.task ? kOnTask : kOnRunValue);
    return 0;
  }
  if (sub == "off") {
    if (Status st = taskOnly ? sys.deleteTask() : Disable(sys); !st) return failed(st);
    WriteOutLine(kOff);
    return 0;
  }
  if (sub == "status") {
    WriteOutLine(StatusText(sys.registered()));
    return 0;
  }
  WriteErrLine("usage: HalvexAutoCorrect startup on|off|status");
  return 2;
}

}  // namespace halvex::startup
