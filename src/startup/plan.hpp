// What "startup on" and "startup off" change, decided without touching the
// system: the facts go in (the settings' wish for administrator rights,
// whether the user is an administrator and the process elevated, what is
// registered now), the steps come out.
//
// Two ways to start at sign-in exist. The Run value starts the program as the
// user signs in, with the rights the user has. A scheduled task with a logon
// trigger and the highest run level starts it with administrator rights and no
// UAC prompt; only an elevated process may register one, so an unelevated
// "on" asks once for elevation and lets an elevated copy of itself create it.
#pragma once

#include <cstdint>
#include <string_view>

namespace halvex::startup {

// What is registered: the Run value, the task, both or neither.
struct Registered {
  bool runValue = false;
  bool task = false;

  bool operator==(const Registered&) const = default;
};

// Everything the decision needs to know.
struct Facts {
  bool requireAdmin = false;  // the settings ask for administrator rights
  bool admin = false;         // the user is an administrator (elevated or not)
  bool elevated = false;      // this process runs elevated
  Registered now;
  // The program lives where only administrators may write (Program Files,
  // the Windows folder). A task that starts a program the user could replace
  // with administrator rights and no prompt would hand those rights to any
  // program the user runs, so it is made only for such a place.
  bool protectedPlace = false;
};

// The way "on" registers the program: the task when the settings ask for
// administrator rights, the user has them and the program lives where only
// administrators may write; else the Run value.
enum class Method : std::uint8_t { RunValue, Task };
Method Wanted(bool requireAdmin, bool admin, bool protectedPlace);

// The steps, done in this order: the task (created or deleted, by this
// process or, when elevate is set, by an elevated copy of it), then the Run
// value (written or deleted).
struct Plan {
  bool createTask = false;
  bool deleteTask = false;
  bool elevate = false;  // the task step needs an elevated copy ("startup on|off --task")
  bool writeRunValue = false;
  bool deleteRunValue = false;
  Registered after;  // what is registered once every step has succeeded

  bool operator==(const Plan&) const = default;
};

Plan PlanOn(const Facts& f);
Plan PlanOff(const Facts& f);

// The line "startup status" prints for what is registered.
std::string_view StatusText(const Registered& r);

// The lines "startup on" and "startup off" print once done.
inline constexpr std::string_view kOnRunValue = "starts at sign-in";
inline constexpr std::string_view kOnTask = "starts at sign-in with administrator rights (scheduled task)";
inline constexpr std::string_view kOff = "will not start at sign-in";
inline constexpr std::string_view kStatusOff = "disabled";
inline constexpr std::string_view kStatusRunValue = "enabled";
inline constexpr std::string_view kStatusTask = "enabled with administrator rights (scheduled task)";

}  // namespace halvex::startup
