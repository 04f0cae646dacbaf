// The errors of the platform layer. Every one has the kind HookError (the
// single-instance guard: AlreadyRunning; refused synthetic input:
// InjectionError; a facility the platform lacks: NotSupported) and a text that starts with "win: ", except system error
// texts passed on as they are.
#pragma once

#include <string>
#include <string_view>

#include "base/error.hpp"

namespace halvex::win {

// An error of the platform layer: "win: " + msg, kind HookError.
inline Error HookError(std::string_view msg) {
  return Error("win: " + std::string(msg), ErrorKind::HookError);
}

// Another process holds the single-instance guard.
inline Error AlreadyRunning(std::string_view name) {
  return Error("win: another instance already holds " + std::string(name), ErrorKind::AlreadyRunning);
}

// The system accepted only sent of n synthetic events.
inline Error InjectionError(int n, int sent) {
  return Error("win: SendInput accepted " + std::to_string(sent) + "/" + std::to_string(n) + " events",
               ErrorKind::InjectionError);
}

// What a platform without the facility answers: "win: <what> not supported on this platform".
inline Error NotSupported(std::string_view what) {
  return Error("win: " + std::string(what) + " not supported on this platform", ErrorKind::NotSupported);
}

}  // namespace halvex::win
