// Low-level hooks where the platform has none: the start fails, Close is harmless.
#include "win/win.hpp"

namespace halvex::win {

namespace {
HookStart unsupported(bool isMouse) {
  auto h = std::make_shared<Hook>();
  h->isMouse = isMouse;
  return HookStart{h, std::unexpected(NotSupported("low-level hooks"))};
}
}  // namespace

HookStart StartKeyHook(HookHandler) { return unsupported(false); }
HookStart StartMouseHook(MouseHandler) { return unsupported(true); }

void Hook::Close() {
  std::call_once(once, [] {});
}

}  // namespace halvex::win
