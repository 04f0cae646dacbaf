// Start at sign-in: a string value in the current user's "Run" key, or a
// scheduled task that starts the program with administrator rights (plan.hpp
// says which one and when).
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "startup/plan.hpp"

namespace halvex::startup {

// The argument the registration passes to the program, so that a start at
// sign-in can be told from one by the user.
inline constexpr std::string_view kSignInArg = "--sign-in";

// The system calls behind "startup", replaceable by tests.
struct System {
  std::function<Registered()> registered;
  std::function<bool()> admin;     // the user is an administrator
  std::function<bool()> elevated;  // this process runs elevated
  std::function<bool()> requireAdmin;  // the settings ask for administrator rights
  // The executable lives where only administrators may write; unset means no.
  std::function<bool()> protectedPlace;
  // Registers the running executable's path in double quotes, followed by
  // kSignInArg, as the Run value.
  std::function<Status()> writeRunValue;
  // Removes the Run value; one that is not there counts as removed.
  std::function<Status()> deleteRunValue;
  // Creates the task (only an elevated process can), or deletes it (one
  // that is not there counts as deleted).
  std::function<Status()> createTask;
  std::function<Status()> deleteTask;
  // Runs "startup on --task" (on) or "startup off --task" with
  // administrator rights, through the UAC prompt, and waits for it.
  std::function<Status(bool on)> elevatedTask;
};

// Whether the settings ask for administrator rights: the file's value, or the
// default's when the file does not load.
bool SettingsRequireAdmin();

// The real system (on Windows; elsewhere every change fails as unsupported).
System Native();

// Carries out a plan; what is registered afterwards, or the first failure.
Status Apply(const Plan& p, const System& sys);

// Registers the program to start at sign-in, the way the settings and the
// user's rights call for (plan.hpp), asking for elevation when needed.
Status Enable();
Status Enable(const System& sys);
// Removes every registration; one that is not there counts as removed.
Status Disable();
Status Disable(const System& sys);
// What is registered now.
Registered Current();
// True when either registration exists (the Run value reading as a string).
bool Enabled();

// The program to register for the running executable: the console twin
// (a name ending in ".com", in any letter case) registers the windowed ".exe"
// beside it, which opens no console window at sign-in; any other path is
// registered as it is. Works on narrow and wide strings alike.
template <typename S>
S RunTarget(S path) {
  const std::size_t n = path.size();
  auto lower = [](auto c) { return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c; };
  if (n >= 4 && path[n - 4] == '.' && lower(path[n - 3]) == 'c' && lower(path[n - 2]) == 'o' &&
      lower(path[n - 1]) == 'm') {
    path[n - 3] = 'e';
    path[n - 2] = 'x';
    path[n - 1] = 'e';
  }
  return path;
}

// The "startup" verb: takes the arguments after it, returns the exit code.
// "startup on|off --task" creates or deletes the task alone, and is what an
// unelevated "on" or "off" runs elevated.
int RunStartup(const std::vector<std::string>& args);
int RunStartup(const std::vector<std::string>& args, const System& sys);

}  // namespace halvex::startup
