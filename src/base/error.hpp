// Error values shared by every module. Operations that can fail return
// std::expected<T, Error>; nothing throws across a module boundary.
#pragma once

#include <expected>
#include <memory>
#include <string>
#include <utility>

namespace halvex {

// Tags a caller may need to tell errors apart by.
enum class ErrorKind {
  Generic,
  AlreadyRunning,  // another instance holds the single-instance guard
  HookError,       // any failure of the Windows layer
  InjectionError,  // synthetic input refused or partly accepted
  NotSupported,    // the operation does not exist on this platform
};

class Error {
 public:
  Error() = default;
  explicit Error(std::string message, ErrorKind kind = ErrorKind::Generic)
      : msg_(std::move(message)), kind_(kind) {}

  // Wraps an error: the new message is prefix + cause's message, and the cause
  // stays reachable (the "%w" of the messages).
  static Error Wrap(std::string prefix, const Error& cause) {
    Error e(std::move(prefix) + cause.message(), cause.kind_);
    e.cause_ = std::make_shared<const Error>(cause);
    return e;
  }
  static Error Wrap(std::string prefix, const Error& cause, ErrorKind kind) {
    Error e = Wrap(std::move(prefix), cause);
    e.kind_ = kind;
    return e;
  }

  const std::string& message() const { return msg_; }
  ErrorKind Kind() const { return kind_; }
  const Error* Cause() const { return cause_.get(); }

  // True when this error or any error it wraps has the kind.
  bool Is(ErrorKind k) const {
    for (const Error* e = this; e != nullptr; e = e->Cause()) {
      if (e->kind_ == k) return true;
    }
    return false;
  }

 private:
  std::string msg_;
  ErrorKind kind_ = ErrorKind::Generic;
  std::shared_ptr<const Error> cause_;
};

template <typename T>
using Result = std::expected<T, Error>;

// Result of an operation that yields nothing but may fail.
using Status = std::expected<void, Error>;

inline std::unexpected<Error> Fail(std::string message, ErrorKind kind = ErrorKind::Generic) {
  return std::unexpected<Error>(Error(std::move(message), kind));
}

}  // namespace halvex
