/*
 * Builds the two strings that the Windows side hands to the Task Scheduler: the task's XML
 * definition and the name it is registered under. Both are pure string work with no shared state
 * or system calls. The XML is put together line by line, and text from the caller goes through one
 * escaping helper first, so a user name or path cannot break the markup.
 */
#include "startup/task.hpp"

namespace halvex::startup {

namespace {

// Each input character is looked at once and the result is never scanned again, so the ampersands
// added here are not escaped a second time: a&b becomes a&amp;b. Bytes of multi-byte UTF-8
// characters pass through unchanged.
std::string escaped(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (const char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace

std::string TaskXml(std::string_view user, std::string_view command, std::string_view arguments,
                    std::string_view workingDir) {
  const std::string u = escaped(user);
  std::string x;
  // The declaration names UTF-16 although this string is UTF-8, because createTask widens the text
  // before registering it; the declaration has to match what the scheduler receives.
  x += "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n";
  x += "<Task version=\"1.2\" xmlns=\"http://schemas.microsoft.com/windows/2004/02/mit/task\">\n";
  x += "  <RegistrationInfo>\n";
  x += "    <Author>" + u + "</Author>\n";
  x += "    <Description>Starts Halvex AutoCorrect with administrator rights when you sign in, so that it also "
       "corrects in programs run as administrator.</Description>\n";
  x += "  </RegistrationInfo>\n";
  x += "  <Triggers>\n";
  x += "    <LogonTrigger>\n";
  x += "      <Enabled>true</Enabled>\n";
  x += "      <UserId>" + u + "</UserId>\n";
  x += "    </LogonTrigger>\n";
  x += "  </Triggers>\n";
  x += "  <Principals>\n";
  x += "    <Principal id=\"Author\">\n";
  x += "      <UserId>" + u + "</UserId>\n";
  x += "      <LogonType>InteractiveToken</LogonType>\n";
  x += "      <RunLevel>HighestAvailable</RunLevel>\n";
  x += "    </Principal>\n";
  x += "  </Principals>\n";
  x += "  <Settings>\n";
  x += "    <MultipleInstancesPolicy>IgnoreNew</MultipleInstancesPolicy>\n";
  x += "    <DisallowStartIfOnBatteries>false</DisallowStartIfOnBatteries>\n";
  x += "    <StopIfGoingOnBatteries>false</StopIfGoingOnBatteries>\n";
  x += "    <AllowHardTerminate>true</AllowHardTerminate>\n";
  x += "    <StartWhenAvailable>false</StartWhenAvailable>\n";
  x += "    <AllowStartOnDemand>true</AllowStartOnDemand>\n";
  x += "    <Enabled>true</Enabled>\n";
  // A zero duration means no time limit; with the scheduler's default limit a long session would
  // have its program stopped.
  x += "    <ExecutionTimeLimit>PT0S</ExecutionTimeLimit>\n";
  x += "    <Priority>4</Priority>\n";
  x += "  </Settings>\n";
  // The context must equal the id of the principal above, which ties the command to that user and
  // run level.
  x += "  <Actions Context=\"Author\">\n";
  x += "    <Exec>\n";
  x += "      <Command>" + escaped(command) + "</Command>\n";
  if (!arguments.empty()) x += "      <Arguments>" + escaped(arguments) + "</Arguments>\n";
  if (!workingDir.empty()) x += "      <WorkingDirectory>" + escaped(workingDir) + "</WorkingDirectory>\n";
  x += "    </Exec>\n";
  x += "  </Actions>\n";
  x += "</Task>\n";
  return x;
}

// Creating, finding and deleting the task all rely on the same name for the same user. DOMAIN\anna
// and plain anna both give "HalvexAutoCorrect (anna)".
std::string TaskName(std::string_view user) {
  const std::size_t slash = user.rfind('\\');
  const std::string_view name = slash == std::string_view::npos ? user : user.substr(slash + 1);
  return "HalvexAutoCorrect (" + std::string(name) + ")";
}

}  // namespace halvex::startup
