// The tray where there is no desktop backend yet: it refuses clearly.
#include <cstdio>
#include <string>

#include "tray/platform.hpp"

namespace halvex::tray {

Status Run(Menu&) { return Fail("tray: no notification area on this platform", ErrorKind::NotSupported); }

void Alert(std::string_view title, std::string_view text) {
  std::string line(title);
  line += ": ";
  line += text;
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

Status Browse(const std::filesystem::path&) { return Fail("tray: no file browser on this platform", ErrorKind::NotSupported); }

}  // namespace halvex::tray
