/*
 * Reads JSON text into a tree of Value nodes by recursive descent, and writes single strings back
 * out in JSON form. One cursor, pos_, is shared by the parser's methods: value picks a branch from
 * the byte under it, object and array call value again for their members, and a branch that
 * succeeds leaves the cursor just past what it consumed. The first error ends the parse and
 * travels up unchanged, so a partly filled tree is never returned. White space is skipped by
 * document, object and array, not by value, which expects the cursor on the first byte of a value.
 */
#include "config/json.hpp"

#include <cstdio>

#include "text/utf8.hpp"

namespace halvex::config::json {
namespace {

// Deeper documents are refused rather than risking the stack.
constexpr int kMaxDepth = 512;

std::string describe(std::string_view in, std::size_t pos) {
  if (pos >= in.size()) return "end of input";
  // Unsigned, so that a byte from 0x80 up is compared and printed as 128 to 255 even where char is
  // signed; 0xE9 gives "byte 0xe9".
  const auto c = static_cast<unsigned char>(in[pos]);
  char buf[32];
  if (c >= 0x20 && c < 0x7F) {
    std::snprintf(buf, sizeof buf, "character '%c'", c);
  } else {
    std::snprintf(buf, sizeof buf, "byte 0x%02x", c);
  }
  return buf;
}

class Parser {
 public:
  explicit Parser(std::string_view in) : in_(in) {}

  Result<Value> document() {
    Value v;
    skipSpace();
    if (auto st = value(v, 0); !st) return std::unexpected(st.error());
    skipSpace();
    if (pos_ != in_.size()) return fail("after the top-level value");
    return v;
  }

 private:
  // Reports the byte at pos_, so the cursor must stand on the offending byte when this is called.
  // At the end of the input the position text is dropped, which is why some callers pass an empty
  // one.
  std::unexpected<Error> fail(std::string_view where) const {
    if (pos_ >= in_.size()) return Fail("unexpected end of JSON input");
    return Fail("invalid JSON: unexpected " + describe(in_, pos_) + " " + std::string(where) +
                " (offset " + std::to_string(pos_) + ")");
  }

  void skipSpace() {
    while (pos_ < in_.size()) {
      const char c = in_[pos_];
      if (c != ' ' && c != '\t' && c != '\n' && c != '\r') break;
      ++pos_;
    }
  }

  bool literal(std::string_view word) {
    // substr stops at the end of the input, so a cut-off word such as "tru" simply compares
    // unequal. On a mismatch the cursor stays on the first letter, and that letter is what the
    // error names.
    if (in_.substr(pos_, word.size()) != word) return false;
    pos_ += word.size();
    return true;
  }

  // Expects a fresh v, because strings, keys and items are appended to what it holds. depth counts
  // the containers around this value: 0 at the top, so 512 nested arrays pass and the 513th is
  // refused.
  Status value(Value& v, int depth) {
    if (pos_ >= in_.size()) return fail("");
    switch (in_[pos_]) {
      case '{':
        return object(v, depth + 1);
      case '[':
        return array(v, depth + 1);
      case '"':
        v.kind = Value::Kind::String;
        return string(v.text);
      case 't':
        if (!literal("true")) return fail("in literal true");
        v.kind = Value::Kind::Bool;
        v.boolean = true;
        return {};
      case 'f':
        if (!literal("false")) return fail("in literal false");
        v.kind = Value::Kind::Bool;
        v.boolean = false;
        return {};
      case 'n':
        if (!literal("null")) return fail("in literal null");
        v.kind = Value::Kind::Null;
        return {};
      default:
        return number(v);
    }
  }

  Status object(Value& v, int depth) {
    if (depth > kMaxDepth) return Fail("invalid JSON: nested too deeply");
    v.kind = Value::Kind::Object;
    ++pos_;  // '{'
    skipSpace();
    // The empty object is settled before the loop, because after a comma the loop insists on
    // another key: {"a":1,} fails at the closing brace.
    if (pos_ < in_.size() && in_[pos_] == '}') {
      ++pos_;
      return {};
    }
    for (;;) {
      skipSpace();
      if (pos_ >= in_.size() || in_[pos_] != '"') return fail("looking for the beginning of an object key");
      std::string key;
      if (auto st = string(key); !st) return st;
      skipSpace();
      if (pos_ >= in_.size() || in_[pos_] != ':') return fail("after an object key");
      ++pos_;
      skipSpace();
      Value item;
      if (auto st = value(item, depth); !st) return st;
      // Key and value are added together, and only once the value has parsed, so keys[i] always
      // belongs to items[i].
      v.keys.push_back(std::move(key));
      v.items.push_back(std::move(item));
      skipSpace();
      if (pos_ < in_.size() && in_[pos_] == ',') {
        ++pos_;
        continue;
      }
      if (pos_ < in_.size() && in_[pos_] == '}') {
        ++pos_;
        return {};
      }
      return fail("after an object value");
    }
  }

  Status array(Value& v, int depth) {
    if (depth > kMaxDepth) return Fail("invalid JSON: nested too deeply");
    v.kind = Value::Kind::Array;
    ++pos_;  // '['
    skipSpace();
    if (pos_ < in_.size() && in_[pos_] == ']') {
      ++pos_;
      return {};
    }
    for (;;) {
      skipSpace();
      Value item;
      // A closing bracket after a comma, as in [1,], reaches value here and is refused, since no
      // value starts with it.
      if (auto st = value(item, depth); !st) return st;
      v.items.push_back(std::move(item));
      skipSpace();
      if (pos_ < in_.size() && in_[pos_] == ',') {
        ++pos_;
        continue;
      }
      if (pos_ < in_.size() && in_[pos_] == ']') {
        ++pos_;
        return {};
      }
      return fail("after an array element");
    }
  }

  static bool digit(char c) { return c >= '0' && c <= '9'; }

  // Also the catch-all for bytes that start no other value. It checks the grammar and converts
  // nothing, so no literal can overflow or lose precision here.
  Status number(Value& v) {
    const std::size_t start = pos_;
    if (pos_ < in_.size() && in_[pos_] == '-') ++pos_;
    if (pos_ >= in_.size()) return fail("in a number");
    // A leading zero ends the integer part. For 01 the number is 0, and the 1 is left for the
    // caller, which refuses it as unexpected.
    if (in_[pos_] == '0') {
      ++pos_;
    } else if (digit(in_[pos_])) {
      while (pos_ < in_.size() && digit(in_[pos_])) ++pos_;
    } else {
      // An unmoved cursor means there was not even a minus sign, so the byte is no number at all;
      // after a minus the number itself is malformed.
      return fail(pos_ == start ? "looking for the beginning of a value" : "in a number");
    }
    if (pos_ < in_.size() && in_[pos_] == '.') {
      ++pos_;
      if (pos_ >= in_.size() || !digit(in_[pos_])) return fail("after a decimal point");
      while (pos_ < in_.size() && digit(in_[pos_])) ++pos_;
    }
    if (pos_ < in_.size() && (in_[pos_] == 'e' || in_[pos_] == 'E')) {
      ++pos_;
      if (pos_ < in_.size() && (in_[pos_] == '+' || in_[pos_] == '-')) ++pos_;
      if (pos_ >= in_.size() || !digit(in_[pos_])) return fail("in a number's exponent");
      while (pos_ < in_.size() && digit(in_[pos_])) ++pos_;
    }
    v.kind = Value::Kind::Number;
    v.text.assign(in_.substr(start, pos_ - start));
    return {};
  }

  // Four hex digits after "\u"; -1 when they are not there.
  long hex4() {
    // pos_ never exceeds the size, so the unsigned subtraction cannot wrap.
    if (in_.size() - pos_ < 4) return -1;
    long r = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = in_[pos_ + i];
      int d;
      if (c >= '0' && c <= '9') {
        d = c - '0';
      } else if (c >= 'a' && c <= 'f') {
        d = c - 'a' + 10;
      } else if (c >= 'A' && c <= 'F') {
        d = c - 'A' + 10;
      } else {
        return -1;
      }
      r = r * 16 + d;
    }
    // The cursor moves only when all four digits are good. 00e9 gives 14 * 16 + 9 = 233.
    pos_ += 4;
    return r;
  }

  // Appends the decoded text to out; the cursor must be on the opening quote and ends up after the
  // closing one.
  Status string(std::string& out) {
    ++pos_;  // opening quote
    for (;;) {
      if (pos_ >= in_.size()) return fail("");
      const auto c = static_cast<unsigned char>(in_[pos_]);
      if (c == '"') {
        ++pos_;
        return {};
      }
      if (c < 0x20) return fail("in a string literal");
      if (c == '\\') {
        ++pos_;
        if (pos_ >= in_.size()) return fail("");
        const char e = in_[pos_++];
        switch (e) {
          case '"': out.push_back('"'); break;
          case '\\': out.push_back('\\'); break;
          case '/': out.push_back('/'); break;
          case 'b': out.push_back('\b'); break;
          case 'f': out.push_back('\f'); break;
          case 'n': out.push_back('\n'); break;
          case 'r': out.push_back('\r'); break;
          case 't': out.push_back('\t'); break;
          case 'u': {
            const long u = hex4();
            if (u < 0) return fail("in a \\u escape");
            char32_t r = static_cast<char32_t>(u);
            if (r >= 0xD800 && r < 0xDC00) {
              // A high surrogate combines with a directly following low one.
              const std::size_t save = pos_;
              long low = -1;
              if (in_.substr(pos_, 2) == "\\u") {
                pos_ += 2;
                low = hex4();
              }
              if (low >= 0xDC00 && low < 0xE000) {
                r = 0x10000 + ((r - 0xD800) << 10) + (static_cast<char32_t>(low) - 0xDC00);
              } else {
                pos_ = save;
                r = text::kRuneError;
              }
            } else if (r >= 0xDC00 && r < 0xE000) {
              r = text::kRuneError;
            }
            text::AppendRune(out, r);
            break;
          }
          default:
            // The escape letter was already consumed; stepping back makes the error name it.
            --pos_;
            return fail("in a string escape");
        }
        continue;
      }
      if (c < 0x80) {
        out.push_back(static_cast<char>(c));
        ++pos_;
        continue;
      }
      const text::Decoded d = text::DecodeRune(in_.substr(pos_));
      // A properly encoded U+FFFD is three bytes wide, so width 1 singles out a byte that is not
      // valid UTF-8. A genuine U+FFFD is copied like any other letter.
      if (d.rune == text::kRuneError && d.width == 1) {
        text::AppendRune(out, text::kRuneError);
      } else {
        out.append(in_.substr(pos_, d.width));
      }
      pos_ += d.width;
    }
  }

  // A view of the caller's text, which must outlive the parser. The resulting Value holds its own
  // strings and does not depend on it.
  std::string_view in_;
  std::size_t pos_ = 0;
};

}  // namespace

Result<Value> Parse(std::string_view in) { return Parser(in).document(); }

// Adds to the end of out, which may reallocate, so s must not point into out.
void AppendString(std::string& out, std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.push_back('"');
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '<': out += "\\u003c"; break;
        case '>': out += "\\u003e"; break;
        case '&': out += "\\u0026"; break;
        default:
          if (c < 0x20 || c == 0x7F) {
            out += "\\u00";
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 0xF]);
          } else {
            out.push_back(static_cast<char>(c));
          }
      }
      ++i;
      continue;
    }
    const text::Decoded d = text::DecodeRune(s.substr(i));
    if (d.rune == text::kRuneError && d.width == 1) {
      out += "\\ufffd";
    } else if (d.rune == 0x2028 || d.rune == 0x2029) {
      out += d.rune == 0x2028 ? "\\u2028" : "\\u2029";
    } else {
      out.append(s.substr(i, d.width));
    }
    i += d.width;
  }
  out.push_back('"');
}

}  // namespace halvex::config::json
