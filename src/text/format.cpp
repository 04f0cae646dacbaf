/*
 * Formats text in the printf manner from a format string and a list of typed arguments. FormatArgs
 * reads the format from left to right and parses each directive; convert turns the next argument
 * into text and reports whether it counts as a number, and appendPadded uses that to choose
 * between zeros and spaces. Mismatches between format and arguments do not stop the work: they
 * appear in the result as markers that begin with %!. No state outlives a call.
 */
#include "text/format.hpp"

#include <charconv>
#include <cstdio>

#include "text/text.hpp"
#include "text/unicode.hpp"
#include "text/utf8.hpp"

namespace halvex::text {
namespace {

constexpr char kHex[] = "0123456789abcdef";

void appendHex(std::string& out, unsigned long long v, int digits) {
  for (int i = digits - 1; i >= 0; --i) out.push_back(kHex[(v >> (4 * i)) & 0xF]);
}

std::string spec(char verb) { return std::string("%!") + verb; }

}  // namespace

namespace detail {
namespace {

// A width or precision of -1 means none was given, which differs from 0: %f prints six decimals,
// %.0f prints none.
struct Directive {
  bool minus = false;
  bool zero = false;
  int width = -1;
  int prec = -1;
  char verb = 0;
};

std::string plain(const Arg& a);

std::string number(long long v) { return std::to_string(v); }

std::string hex(unsigned long long v) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v, 16);
  return std::string(buf, r.ptr);
}

std::string fixedPoint(double v, int prec) {
  char buf[512];
  // snprintf returns the full length even when the buffer was too small, so a result of 512 or
  // more leads to a second pass with a string of the right size. That string has one extra byte
  // for the terminator, which the resize removes.
  const int n = std::snprintf(buf, sizeof buf, "%.*f", prec < 0 ? 6 : prec, v);
  if (n < 0) return "";
  if (static_cast<std::size_t>(n) < sizeof buf) return std::string(buf, static_cast<std::size_t>(n));
  std::string big(static_cast<std::size_t>(n) + 1, '\0');
  std::snprintf(big.data(), big.size(), "%.*f", prec < 0 ? 6 : prec, v);
  big.resize(static_cast<std::size_t>(n));
  return big;
}

std::string shortest(double v) {
  char buf[64];
  // Without a format or precision, to_chars gives the shortest text that reads back as the same
  // double, in scientific notation where that is shorter: 0.1 stays 0.1, but 100000.0 becomes
  // 1e+05.
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

// The plain text form of a value (%v).
std::string plain(const Arg& a) {
  struct V {
    std::string operator()(long long v) const { return number(v); }
    std::string operator()(unsigned long long v) const { return std::to_string(v); }
    std::string operator()(double v) const { return shortest(v); }
    std::string operator()(bool v) const { return v ? "true" : "false"; }
    std::string operator()(std::string_view v) const { return std::string(v); }
    // A code point prints as its number here, so 'A' gives 65; the character itself needs %c or
    // %q.
    std::string operator()(char32_t v) const { return std::to_string(static_cast<unsigned long>(v)); }
    std::string operator()(const Error* e) const { return e ? e->message() : "<nil>"; }
    std::string operator()(std::chrono::nanoseconds d) const { return Duration(d); }
  };
  return std::visit(V{}, a);
}

bool isNumeric(const Arg& a) {
  return std::holds_alternative<long long>(a) || std::holds_alternative<unsigned long long>(a) ||
         std::holds_alternative<char32_t>(a);
}

// Converts one argument under one directive; numeric verbs may pad with zeros.
std::string convert(const Directive& d, const Arg& a, bool& numeric) {
  numeric = false;
  // The marker for a verb that does not fit the argument's type: %d with the text abc gives
  // %!d(abc). The value stays visible, and numeric is false, so it is padded with spaces.
  const auto bad = [&] { return spec(d.verb) + "(" + plain(a) + ")"; };
  switch (d.verb) {
    case 'd':
      if (std::holds_alternative<long long>(a) || std::holds_alternative<unsigned long long>(a) ||
          std::holds_alternative<char32_t>(a)) {
        numeric = true;
        return plain(a);
      }
      // %d shows a duration as its raw count of nanoseconds, while %s and %v use the compact form.
      if (const auto* ns = std::get_if<std::chrono::nanoseconds>(&a)) {
        numeric = true;
        return std::to_string(ns->count());
      }
      return bad();
    case 's':
      if (const auto* e = std::get_if<const Error*>(&a)) return *e ? (*e)->message() : "<nil>";
      if (const auto* s = std::get_if<std::string_view>(&a)) return std::string(*s);
      if (std::holds_alternative<std::chrono::nanoseconds>(a)) return plain(a);
      return bad();
    case 'v':
    case 'w':
      numeric = isNumeric(a) || std::holds_alternative<double>(a);
      return plain(a);
    case 'q':
      if (const auto* s = std::get_if<std::string_view>(&a)) return Quote(*s);
      if (const auto* e = std::get_if<const Error*>(&a)) return Quote(*e ? (*e)->message() : "<nil>");
      if (const auto* r = std::get_if<char32_t>(&a)) return QuoteRune(*r);
      if (const auto* i = std::get_if<long long>(&a)) {
        // The range is checked before the cast, because narrowing could turn a bad value into a
        // valid character: 0x100000041 would become 'A'.
        return QuoteRune(*i < 0 || *i > 0x10FFFF ? kRuneError : static_cast<char32_t>(*i));
      }
      if (const auto* u = std::get_if<unsigned long long>(&a)) {
        return QuoteRune(*u > 0x10FFFF ? kRuneError : static_cast<char32_t>(*u));
      }
      return bad();
    case 'x':
      if (const auto* i = std::get_if<long long>(&a)) {
        numeric = true;
        // Negating as unsigned also works for the smallest long long, whose magnitude does not fit
        // the signed type. -255 gives -ff.
        if (*i < 0) return "-" + hex(0ULL - static_cast<unsigned long long>(*i));
        return hex(static_cast<unsigned long long>(*i));
      }
      if (const auto* u = std::get_if<unsigned long long>(&a)) {
        numeric = true;
        return hex(*u);
      }
      if (const auto* r = std::get_if<char32_t>(&a)) {
        numeric = true;
        return hex(*r);
      }
      if (const auto* s = std::get_if<std::string_view>(&a)) {
        std::string out;
        for (char c : *s) appendHex(out, static_cast<unsigned char>(c), 2);
        return out;
      }
      return bad();
    case 'f':
      // Set ahead for the three accepted types and taken back below when none of them matched.
      numeric = true;
      if (const auto* f = std::get_if<double>(&a)) return fixedPoint(*f, d.prec);
      if (const auto* i = std::get_if<long long>(&a)) return fixedPoint(static_cast<double>(*i), d.prec);
      if (const auto* u = std::get_if<unsigned long long>(&a)) return fixedPoint(static_cast<double>(*u), d.prec);
      numeric = false;
      return bad();
    case 'c':
      if (const auto* r = std::get_if<char32_t>(&a)) return EncodeRune(*r);
      if (const auto* i = std::get_if<long long>(&a)) {
        return EncodeRune(*i < 0 || *i > 0x10FFFF ? kRuneError : static_cast<char32_t>(*i));
      }
      return bad();
    default:
      return bad();
  }
}

void appendPadded(std::string& out, const Directive& d, const std::string& s, bool numeric) {
  if (d.width < 0) {
    out += s;
    return;
  }
  // A minus flag overrides the zero flag, since zeros after a number would change its value. The
  // zeros go between sign and digits: -42 in width 6 becomes -00042.
  if (d.zero && !d.minus && numeric) {
    const int n = RuneLen(s);
    if (n >= d.width) {
      out += s;
      return;
    }
    std::size_t sign = (!s.empty() && (s[0] == '-' || s[0] == '+')) ? 1 : 0;
    out.append(s, 0, sign);
    out.append(static_cast<std::size_t>(d.width - n), '0');
    out.append(s, sign);
    return;
  }
  out += Pad(s, d.width, d.minus);
}

}  // namespace

// next moves on only when a directive takes an argument, so after the loop it shows how many were
// left unused.
std::string FormatArgs(std::string_view fmt, const std::vector<Arg>& args) {
  std::string out;
  out.reserve(fmt.size() + 16 * args.size());
  std::size_t next = 0;
  std::size_t i = 0;
  while (i < fmt.size()) {
    const char c = fmt[i];
    if (c != '%') {
      const std::size_t j = fmt.find('%', i);
      const std::size_t end = j == std::string_view::npos ? fmt.size() : j;
      out.append(fmt.substr(i, end - i));
      i = end;
      continue;
    }
    ++i;
    Directive d;
    // Leading zeros are taken as flags here, before the width is read: %05d means zero padding and
    // width 5.
    while (i < fmt.size() && (fmt[i] == '-' || fmt[i] == '0')) {
      if (fmt[i] == '-') d.minus = true;
      else d.zero = true;
      ++i;
    }
    while (i < fmt.size() && fmt[i] >= '0' && fmt[i] <= '9') {
      d.width = (d.width < 0 ? 0 : d.width) * 10 + (fmt[i] - '0');
      // Capping after each digit keeps the next multiplication within int and bounds the padding a
      // format can ask for.
      if (d.width > 1'000'000) d.width = 1'000'000;
      ++i;
    }
    if (i < fmt.size() && fmt[i] == '.') {
      ++i;
      // A dot without digits means precision 0, not the default of six.
      d.prec = 0;
      while (i < fmt.size() && fmt[i] >= '0' && fmt[i] <= '9') {
        d.prec = d.prec * 10 + (fmt[i] - '0');
        if (d.prec > 100) d.prec = 100;
        ++i;
      }
    }
    // The format ended inside a directive: "50%" gives 50%!(NOVERB). Unused arguments are still
    // reported below.
    if (i >= fmt.size()) {
      out += "%!(NOVERB)";
      break;
    }
    d.verb = fmt[i++];
    // A percent sign takes no argument, and flags or a width before it have no effect.
    if (d.verb == '%') {
      out.push_back('%');
      continue;
    }
    // The loop goes on, so each further directive without an argument gets its own marker.
    if (next >= args.size()) {
      out += spec(d.verb) + "(MISSING)";
      continue;
    }
    bool numeric = false;
    const std::string s = convert(d, args[next++], numeric);
    appendPadded(out, d, s, numeric);
  }
  // Surplus arguments are listed in plain form: the format "a" with 1 and true gives a%!(EXTRA 1,
  // true).
  if (next < args.size()) {
    out += "%!(EXTRA ";
    for (std::size_t k = next; k < args.size(); ++k) {
      if (k > next) out += ", ";
      out += plain(args[k]);
    }
    out += ")";
  }
  return out;
}

}  // namespace detail
}  // namespace halvex::text
