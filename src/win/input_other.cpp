#include "win/probe.hpp"

namespace halvex::win {

Status ProbeInjection() {
  return Fail("win: synthetic keyboard input is not supported on this platform", ErrorKind::NotSupported);
}

}  // namespace halvex::win
