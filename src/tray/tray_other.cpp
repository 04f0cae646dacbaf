// The tray facility where there is no desktop backend yet: it refuses clearly.
#include <string>

#include "base/output.hpp"
#include "tray/facility.hpp"

namespace halvex::tray {

Status Run(Facility&, const std::function<void()>&, const std::function<void()>&) {
  return Fail("tray: no notification area on this platform", ErrorKind::NotSupported);
}

void Alert(std::string_view title, std::string_view text) {
  WriteErrLine(std::string(title) + ": " + std::string(text));
}

Status Browse(const std::filesystem::path&) { return Fail("tray: no file browser on this platform", ErrorKind::NotSupported); }

}  // namespace halvex::tray
