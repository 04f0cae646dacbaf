// The scheduled task that starts the program at sign-in with administrator
// rights, as the Task Scheduler's XML.
#pragma once

#include <string>
#include <string_view>

namespace halvex::startup {

// The task's definition for the user ("DOMAIN\name"): fired by that user's
// sign-in, run in the user's session with the highest rights the user has,
// for as long as the user stays signed in, at the ordinary priority (a
// task's default is below it), one copy at a time. UTF-8; the caller gives
// it to the Task Scheduler as UTF-16.
std::string TaskXml(std::string_view user, std::string_view command, std::string_view arguments,
                    std::string_view workingDir);

// The task's name for a user ("DOMAIN\name" or "name"): one task per user of
// the computer, named after the user without the domain.
std::string TaskName(std::string_view user);

}  // namespace halvex::startup
