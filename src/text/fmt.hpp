// Messages are written with {fmt}: format strings checked when the program
// is compiled. This header adds the forms of our own values the messages use:
//   text::Quoted(s)       "s" in double quotes, escapes for what is not printable
//   text::QuotedRune(r)   'r' in single quotes, the same escapes
//   text::Padded(s)       s itself, padded by code points (fmt counts wide
//                         characters twice; the log's columns count code points)
//   text::Elapsed(d)      a duration in the compact notation: 1.5ms, 12µs, 1m2.5s
//   Error                 its message
// Each takes a width and an alignment, padded with spaces by code points and
// never cut: fmt::format("{:<22} {:>8}", text::Padded(word), text::Quoted(fix)).
// Text is left-aligned unless the format spec (after the colon) says '>'.
#pragma once

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <string_view>

#include "base/error.hpp"

namespace halvex::text {

// Quotes s in double quotes with backslash escapes for quotes, backslashes and
// characters that are not printable (U+200C becomes \u200c).
std::string Quote(std::string_view s);
// Quotes one code point in single quotes.
std::string QuoteRune(char32_t r);

// Duration in the compact notation: 0s, 850ns, 12µs, 1.5ms, 1.234s, 1m2.5s, 1h0m0s.
std::string Duration(std::chrono::nanoseconds d);

// Pads s with spaces to width code points: on the right when left is true,
// otherwise on the left. Never cuts.
std::string Pad(std::string_view s, int width, bool left);

struct Quoted {
  explicit Quoted(std::string_view s) : Text(s) {}
  std::string_view Text;
};

struct QuotedRune {
  explicit QuotedRune(char32_t r) : Rune(r) {}
  char32_t Rune;
};

struct Padded {
  explicit Padded(std::string_view s) : Text(s) {}
  std::string_view Text;
};

struct Elapsed {
  template <typename Rep, typename Period>
  explicit Elapsed(std::chrono::duration<Rep, Period> d)
      : Span(std::chrono::duration_cast<std::chrono::nanoseconds>(d)) {}
  std::chrono::nanoseconds Span;
};

namespace detail {

// The format spec of our values: an optional '<' or '>', then a width.
class PadSpec {
 public:
  constexpr auto parse(fmt::format_parse_context& ctx) {
    auto it = ctx.begin();
    const auto end = ctx.end();
    if (it != end && (*it == '<' || *it == '>')) {
      left_ = *it == '<';
      ++it;
    }
    while (it != end && *it >= '0' && *it <= '9') {
      width_ = width_ * 10 + (*it - '0');
      ++it;
    }
    if (it != end && *it != '}') ctx.on_error("invalid spec: only an alignment ('<' or '>') and a width");
    return it;
  }

 protected:
  auto write(fmt::format_context& ctx, std::string_view s) const {
    if (width_ == 0) return std::copy(s.begin(), s.end(), ctx.out());
    const std::string padded = Pad(s, width_, left_);
    return std::copy(padded.begin(), padded.end(), ctx.out());
  }

 private:
  int width_ = 0;
  bool left_ = true;
};

}  // namespace detail
}  // namespace halvex::text

template <>
struct fmt::formatter<halvex::text::Quoted> : halvex::text::detail::PadSpec {
  auto format(const halvex::text::Quoted& q, fmt::format_context& ctx) const {
    return write(ctx, halvex::text::Quote(q.Text));
  }
};

template <>
struct fmt::formatter<halvex::text::QuotedRune> : halvex::text::detail::PadSpec {
  auto format(const halvex::text::QuotedRune& q, fmt::format_context& ctx) const {
    return write(ctx, halvex::text::QuoteRune(q.Rune));
  }
};

template <>
struct fmt::formatter<halvex::text::Padded> : halvex::text::detail::PadSpec {
  auto format(const halvex::text::Padded& p, fmt::format_context& ctx) const { return write(ctx, p.Text); }
};

template <>
struct fmt::formatter<halvex::text::Elapsed> : halvex::text::detail::PadSpec {
  auto format(const halvex::text::Elapsed& e, fmt::format_context& ctx) const {
    return write(ctx, halvex::text::Duration(e.Span));
  }
};

template <>
struct fmt::formatter<halvex::Error> : halvex::text::detail::PadSpec {
  auto format(const halvex::Error& e, fmt::format_context& ctx) const { return write(ctx, e.message()); }
};
