// The tray where there is no desktop backend yet: it refuses clearly.
#include <string>

#include "base/output.hpp"
#include "tray/platform.hpp"

namespace halvex::tray {

Status Run(Menu&) { return Fail("tray: no notification area on this platform", ErrorKind::NotSupported); }

void Alert(std::string_view title, std::string_view text) {
  WriteErrLine(std::string(title) + ": " + std::string(text));
}

Status AskToShowSettings() { return Fail("tray: no notification area on this platform", ErrorKind::NotSupported); }

Status Browse(const std::filesystem::path&) { return Fail("tray: no file browser on this platform", ErrorKind::NotSupported); }

}  // namespace halvex::tray
