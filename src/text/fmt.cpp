// The forms of our values in messages; see fmt.hpp.
#include "text/fmt.hpp"

#include "text/text.hpp"
#include "text/unicode.hpp"
#include "text/utf8.hpp"

namespace halvex::text {
namespace {

constexpr char kHex[] = "0123456789abcdef";

// Writes exactly the given number of digits, highest first, with leading zeros; higher bits of v
// are dropped. With 4 digits, 0x200C gives 200c.
void appendHex(std::string& out, unsigned long long v, int digits) {
  for (int i = digits - 1; i >= 0; --i) out.push_back(kHex[(v >> (4 * i)) & 0xF]);
}

// Appends r as it appears inside quotes: printable characters unchanged,
// everything else as a backslash escape.
void appendQuotedRune(std::string& out, char32_t r, char quote) {
  // Just the quote character in use is escaped, so an apostrophe stays bare inside double quotes.
  if (r == static_cast<char32_t>(quote) || r == '\\') {
    out.push_back('\\');
    out.push_back(static_cast<char>(r));
    return;
  }
  if (uni::IsPrint(r)) {
    AppendRune(out, r);
    return;
  }
  switch (r) {
    case '\a': out += "\\a"; return;
    case '\b': out += "\\b"; return;
    case '\f': out += "\\f"; return;
    case '\n': out += "\\n"; return;
    case '\r': out += "\\r"; return;
    case '\t': out += "\\t"; return;
    case '\v': out += "\\v"; return;
    default: break;
  }
  // The escape's length follows the value: two digits for ASCII controls, four up to U+FFFF, eight
  // above. The fixed lengths show where an escape ends when more hex digits follow it.
  if (r < ' ' || r == 0x7F) {
    out += "\\x";
    appendHex(out, r, 2);
  } else if (r < 0x10000) {
    out += "\\u";
    appendHex(out, r, 4);
  } else {
    out += "\\U";
    appendHex(out, r, 8);
  }
}

// Returns the fraction of v / 10^prec as ".ddd" without trailing zeros (empty
// when the fraction is zero); v becomes the integer part.
std::string fracDigits(unsigned long long& v, int prec) {
  std::string digits;
  bool print = false;
  for (int i = 0; i < prec; ++i) {
    const unsigned digit = static_cast<unsigned>(v % 10);
    print = print || digit != 0;
    if (print) digits.insert(digits.begin(), static_cast<char>('0' + digit));
    v /= 10;
  }
  if (print) digits.insert(digits.begin(), '.');
  return digits;
}

}  // namespace

std::string Quote(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 2);
  out.push_back('"');
  while (!s.empty()) {
    const Decoded d = DecodeRune(s);
    // The width separates a byte that does not decode from a kRuneError character properly encoded
    // in the text, which is longer than one byte. The bad byte is shown by its own value, such as
    // \xff.
    if (d.rune == kRuneError && d.width == 1) {
      out += "\\x";
      appendHex(out, static_cast<unsigned char>(s[0]), 2);
    } else {
      appendQuotedRune(out, d.rune, '"');
    }
    s.remove_prefix(d.width);
  }
  out.push_back('"');
  return out;
}

std::string QuoteRune(char32_t r) {
  // Surrogates and values above the Unicode range have no valid encoding, so they are shown as
  // kRuneError.
  if (r > kMaxRune || (r >= 0xD800 && r <= 0xDFFF)) r = kRuneError;
  std::string out = "'";
  appendQuotedRune(out, r, '\'');
  out.push_back('\'');
  return out;
}

std::string Duration(std::chrono::nanoseconds d) {
  const long long n = d.count();
  if (n == 0) return "0s";
  const bool neg = n < 0;
  // Magnitude without overflow for the most negative value.
  unsigned long long u = neg ? 0ULL - static_cast<unsigned long long>(n) : static_cast<unsigned long long>(n);
  std::string out;
  if (u < 1'000'000'000ULL) {
    const char* unit;
    int prec;
    if (u < 1'000ULL) {
      unit = "ns";
      prec = 0;
    } else if (u < 1'000'000ULL) {
      unit = "\u00b5s";
      prec = 3;
    } else {
      unit = "ms";
      prec = 6;
    }
    // fracDigits reduces u to its integer part, so it must run before u is printed; hence the
    // separate statement.
    const std::string frac = fracDigits(u, prec);
    out = std::to_string(u) + frac + unit;
  } else {
    // Seconds, minutes and hours are split off in turn and put in front: 62.5 s gives 2.5s, then
    // 1m2.5s. Hours are not split into days, and once there are hours the minutes appear even when
    // zero, as in 1h0m0s.
    const std::string frac = fracDigits(u, 9);
    out = std::to_string(u % 60) + frac + "s";
    u /= 60;
    if (u > 0) {
      out = std::to_string(u % 60) + "m" + out;
      u /= 60;
      if (u > 0) out = std::to_string(u) + "h" + out;
    }
  }
  return neg ? "-" + out : out;
}

std::string Pad(std::string_view s, int width, bool left) {
  const int n = RuneLen(s);
  std::string out;
  // This also covers a zero or negative width and keeps the unsigned casts below from seeing a
  // negative count.
  if (n >= width) {
    out.assign(s);
    return out;
  }
  out.reserve(s.size() + static_cast<std::size_t>(width - n));
  if (left) {
    out.assign(s);
    out.append(static_cast<std::size_t>(width - n), ' ');
  } else {
    out.append(static_cast<std::size_t>(width - n), ' ');
    out.append(s);
  }
  return out;
}

}  // namespace halvex::text
