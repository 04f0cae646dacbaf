// Low-level hooks where the platform has none: the start fails, Close is harmless.
#include <chrono>

#include "win/error.hpp"
#include "win/hook.hpp"

namespace halvex::win {

// Empty, but it must be complete before the defaulted destructor, where unique_ptr deletes it.
struct Hook::Impl {};

Hook::Hook(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Hook::~Hook() = default;
void Hook::Close() {}
std::uint32_t Hook::ThreadID() const { return 0; }

namespace {
HookStart unsupported() {
  // The Hook object exists even though its Impl is null, so a caller can still use Close and
  // ThreadID after the failure.
  return HookStart{std::make_unique<Hook>(nullptr),
                   std::unexpected(NotSupported("low-level hooks"))};
}
}  // namespace

HookStart StartKeyHook(HookHandler, HookNotice) { return unsupported(); }

std::uint32_t InputTime() {
  // The cast keeps the low 32 bits, which wrap about every 49.7 days; unsigned subtraction still
  // gives the age: 4 - 4294967290 is 10 ms.
  return static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::steady_clock::now().time_since_epoch())
                                        .count());
}
HookStart StartMouseHook(MouseHandler, HookNotice) { return unsupported(); }

DoubleClickArea DoubleClickSettings() { return DoubleClickArea{}; }

}  // namespace halvex::win
