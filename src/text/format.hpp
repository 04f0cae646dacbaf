// Message formatting with the placeholders used throughout the program:
//   %d integer   %s string   %q quoted string (or 'c' for a char32_t)
//   %v plain value (bool as true/false, Error as its message, a
//      std::chrono duration in the notation of Duration, a char32_t as its
//      number)   %x lower hex (of a string: its bytes)
//   %w error message   %f / %.Nf floating point   %c a code point
//   %% a percent sign
// A width after the percent sign pads with spaces to that many code points
// (never cutting); a minus sign left-aligns; a zero pads numbers with zeros
// (%02d). An argument that does not fit its verb, a missing one and a
// left-over one show up in the text (%!d(abc), %!s(MISSING), %!(EXTRA 5)).
// Being replaced by {fmt} (text/fmt.hpp): what is left of src/app and src/tray
// still writes its messages with it.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "base/error.hpp"
#include "text/fmt.hpp"

namespace halvex::text {

namespace detail {
using Arg = std::variant<long long, unsigned long long, double, bool, std::string_view, char32_t,
                         const Error*, std::chrono::nanoseconds>;

template <typename T>
inline constexpr bool kIsDuration = false;
template <typename R, typename P>
inline constexpr bool kIsDuration<std::chrono::duration<R, P>> = true;

template <typename T>
Arg ToArg(const T& v) {
  using D = std::decay_t<T>;
  if constexpr (std::is_same_v<D, bool>) {
    return Arg(v);
  } else if constexpr (std::is_same_v<D, char32_t>) {
    return Arg(v);
  } else if constexpr (std::is_integral_v<D> && std::is_signed_v<D>) {
    return Arg(static_cast<long long>(v));
  } else if constexpr (std::is_integral_v<D>) {
    return Arg(static_cast<unsigned long long>(v));
  } else if constexpr (std::is_enum_v<D>) {
    return Arg(static_cast<long long>(v));
  } else if constexpr (std::is_floating_point_v<D>) {
    return Arg(static_cast<double>(v));
  } else if constexpr (std::is_same_v<D, Error>) {
    return Arg(&v);
  } else if constexpr (kIsDuration<D>) {
    return Arg(std::chrono::duration_cast<std::chrono::nanoseconds>(v));
  } else {
    return Arg(std::string_view(v));
  }
}

std::string FormatArgs(std::string_view fmt, const std::vector<Arg>& args);
}  // namespace detail

template <typename... Ts>
std::string Format(std::string_view fmt, const Ts&... args) {
  return detail::FormatArgs(fmt, std::vector<detail::Arg>{detail::ToArg(args)...});
}

}  // namespace halvex::text
