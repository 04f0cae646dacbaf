// The tray facility where there is no desktop backend yet: it refuses clearly.
#include "tray/facility.hpp"

namespace halvex::tray {

Status Run(Facility&, const std::function<void()>&, const std::function<void()>&) {
  return Fail("tray: no notification area on this platform", ErrorKind::NotSupported);
}

Status Browse(const std::filesystem::path&) { return Fail("tray: no file browser on this platform", ErrorKind::NotSupported); }

}  // namespace halvex::tray
