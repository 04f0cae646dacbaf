// Entry point: dispatches on the first argument.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "app/run.hpp"
#include "base/output.hpp"
#include "cli/cli.hpp"
#include "halvex_version.h"
#include "startup/startup.hpp"
#include "tray/loop.hpp"
#include "tray/platform.hpp"
#include "tray/welcome.hpp"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#include "base/win32.hpp"
#endif

namespace {

constexpr std::string_view kProgram = "HalvexAutoCorrect";
constexpr std::string_view kVersion = HALVEX_VERSION;

// The text is checked byte for byte against tests/golden/help.txt.in.
constexpr std::string_view kUsage =
    " \u2014 tray autocorrector for English and Persian\n"
    "\n"
    "  (no arguments)   start the tray app and the keyboard hook\n"
    "  watch            same, but observe and log instead of typing corrections\n"
    "  explain W [W..]  print the decision for each word without touching the keyboard\n"
    "                   (use \"prev::word\" to test a Persian half-space join)\n"
    "  sentence S [S..] show the whole sentence as the corrector would leave it\n"
    "                   (start S with ^ to mark the beginning of a sentence)\n"
    "  selftest         run the accuracy and latency contract\n"
    "  startup on|off|status   control whether the app starts at sign-in\n"
    "\n"
    "Settings live in config.json inside the folder opened from the tray menu.\n";

void printHelp() {
  std::string text;
  text.append(kProgram).append(" ").append(kVersion).append(kUsage);
  halvex::WriteErr(text);
}

}  // namespace

int Dispatch(const std::vector<std::string>& argv) {
  const std::string verb = argv.size() > 1 ? argv[1] : std::string();
  const std::vector<std::string> rest(argv.size() > 2 ? argv.begin() + 2 : argv.end(), argv.end());

  if (verb.empty()) {
    // A second start opens the running copy's settings window.
    halvex::app::Launch how;
    how.askRunning = halvex::tray::AskToShowSettings;
    return halvex::app::RunApp(false, "", halvex::tray::RunTray, how);
  }
  if (verb == "watch") return halvex::app::RunApp(true, "", halvex::tray::RunTray);
  if (verb == halvex::startup::kSignInArg) {
    // Started by the sign-in registration: the same tray, without the
    // first-start notification; the elevated relaunch is told so too.
    halvex::tray::SetStartedAtSignIn(true);
    halvex::app::Launch how;
    how.passOn.emplace_back(halvex::startup::kSignInArg);
    return halvex::app::RunApp(false, "", halvex::tray::RunTray, how);
  }
  if (verb == halvex::app::kRelaunchMarker) {
    halvex::tray::SetStartedAtSignIn(!rest.empty() && rest[0] == halvex::startup::kSignInArg);
    halvex::app::Launch how;
    how.relaunched = true;
    return halvex::app::RunApp(false, "", halvex::tray::RunTray, how);
  }
  if (verb == "explain") return halvex::cli::Explain(rest);
  if (verb == "sentence") return halvex::cli::Sentence(rest);
  if (verb == "selftest") return halvex::cli::Selftest();
  if (verb == "startup") return halvex::startup::RunStartup(rest);
  if (verb == "version" || verb == "-v" || verb == "--version") {
    std::string line;
    line.append(kProgram).append(" ").append(kVersion).append("\n");
    halvex::WriteOut(line);
    return 0;
  }
  if (verb == "help" || verb == "-h" || verb == "--help") {
    printHelp();
    return 0;
  }
  halvex::WriteErr("unknown mode: " + verb + "\n");
  printHelp();
  return 2;
}

#ifdef _WIN32
namespace {

#ifndef HALVEX_CONSOLE_TWIN
bool validHandle(DWORD which) {
  HANDLE h = GetStdHandle(which);
  return h != nullptr && h != INVALID_HANDLE_VALUE && GetFileType(h) != FILE_TYPE_UNKNOWN;
}
#endif

// The GUI build has no console of its own. For a command-line verb it borrows
// the console of the program that started it, unless its output is already
// redirected to a file or pipe.
void attachConsole() {
#ifndef HALVEX_CONSOLE_TWIN
  const bool out = validHandle(STD_OUTPUT_HANDLE);
  const bool err = validHandle(STD_ERROR_HANDLE);
  if ((!out || !err) && AttachConsole(ATTACH_PARENT_PROCESS)) {
    if (!out) std::freopen("CONOUT$", "w", stdout);
    if (!err) std::freopen("CONOUT$", "w", stderr);
    if (!validHandle(STD_INPUT_HANDLE)) std::freopen("CONIN$", "r", stdin);
  }
#endif
  SetConsoleOutputCP(CP_UTF8);
  SetConsoleCP(CP_UTF8);
}

// Exact bytes on every stream: no LF to CRLF translation.
void binaryStreams() {
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  _setmode(_fileno(stdin), _O_BINARY);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> args;
  args.reserve(static_cast<std::size_t>(argc));
  for (int i = 0; i < argc; ++i) args.push_back(halvex::win32::Narrow(argv[i]));
  if (args.size() > 1 && args[1] != "watch" && args[1] != halvex::startup::kSignInArg) attachConsole();
  binaryStreams();
  return Dispatch(args);
}
#else
int main(int argc, char** argv) {
  std::vector<std::string> args(argv, argv + argc);
  return Dispatch(args);
}
#endif
