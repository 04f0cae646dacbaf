/*
 * Holds one process-wide sign-in flag, atomic so threads can share it; WelcomeDue judges only its
 * arguments, not that flag.
 */
#include "tray/welcome.hpp"

#include <atomic>

namespace halvex::tray {

namespace {
std::atomic<bool> gAtSignIn{false};
}  // namespace

void SetStartedAtSignIn(bool atSignIn) { gAtSignIn = atSignIn; }
bool StartedAtSignIn() { return gAtSignIn; }

bool WelcomeDue(const config::Config& c, bool atSignIn) { return c.WelcomePending && !atSignIn; }

}  // namespace halvex::tray
