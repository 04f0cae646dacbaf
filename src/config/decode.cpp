// Reading the settings file: nlohmann's SAX parser reads the JSON, and the
// decoder applies the file's rules key by key as the values go by.
#include <algorithm>
#include <cctype>
#include <charconv>
#include <concepts>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <optional>

#include "config/config.hpp"
#include "text/text.hpp"
#include "text/utf8.hpp"

namespace halvex::config {
namespace {

using Json = nlohmann::json;

// Deeper documents are refused.
constexpr std::size_t kMaxDepth = 512;

// ---- the text nlohmann reads --------------------------------------------------

// The file is read more leniently than nlohmann reads JSON: invalid UTF-8 and
// unpaired surrogate escapes inside strings stand for U+FFFD, a NUL byte is
// an error like any stray byte (nlohmann takes it for the end), and a number
// too large for a double is still a number. Numbers are judged by how they
// are written, which nlohmann does not keep. So the text is prepared first.
struct Prepared {
  std::string text;                       // what nlohmann reads
  std::vector<std::string_view> numbers;  // every number as written, in order

  // Appends with in place of was, which the file holds there.
  void Replace(std::string_view was, std::string_view with) {
    text += with;
    gain_ += static_cast<std::ptrdiff_t>(with.size()) - static_cast<std::ptrdiff_t>(was.size());
    gains_.emplace_back(text.size(), gain_);
  }

  // The offset in the file of an offset in text (never one inside a replacement).
  std::size_t Original(std::size_t pos) const {
    const auto after = std::ranges::upper_bound(gains_, pos, {}, &std::pair<std::size_t, std::ptrdiff_t>::first);
    return after == gains_.begin() ? pos : pos - std::prev(after)->second;
  }

 private:
  std::ptrdiff_t gain_ = 0;  // bytes text has gained on the file so far
  std::vector<std::pair<std::size_t, std::ptrdiff_t>> gains_;  // the gain from each end of a replacement on
};

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The length of the number that starts at the front of s, read as far as it
// is well formed.
std::size_t numberLength(std::string_view s) {
  std::size_t i = 0;
  auto digits = [&] {
    while (i < s.size() && isDigit(s[i])) ++i;
  };
  if (s[i] == '-') ++i;
  if (i < s.size() && s[i] == '0') {
    ++i;
  } else {
    digits();
  }
  if (i + 1 < s.size() && s[i] == '.' && isDigit(s[i + 1])) {
    ++i;
    digits();
  }
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    std::size_t j = i + 1;
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
    if (j < s.size() && isDigit(s[j])) {
      i = j;
      digits();
    }
  }
  return i;
}

// The code unit of a \u escape at the front of s ("\uXXXX"); -1 without one.
long escapedUnit(std::string_view s) {
  if (s.size() < 6 || s[0] != '\\' || s[1] != 'u') return -1;
  long u = 0;
  for (const char c : s.substr(2, 4)) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) return -1;
    u = u * 16 + (isDigit(c) ? c - '0' : (c | 0x20) - 'a' + 10);
  }
  return u;
}

Prepared prepare(std::string_view in) {
  Prepared p;
  std::string& out = p.text;
  out.reserve(in.size());
  std::size_t i = 0;
  while (i < in.size()) {
    const char c = in[i];
    if (c == '-' || isDigit(c)) {
      const std::size_t n = numberLength(in.substr(i));
      const std::string_view number = in.substr(i, n);
      p.numbers.push_back(number);
      double d = 0;
      if (std::from_chars(number.data(), number.data() + n, d).ec == std::errc::result_out_of_range) {
        // A zero with the same sign that ends the same way (digits of the
        // integer, the fraction or the exponent): the bytes around it are
        // read as before.
        const std::string_view zero = number.find_first_of("eE") != std::string_view::npos ? "-0e0"
                                      : number.find('.') != std::string_view::npos        ? "-0.0"
                                                                                          : "-0";
        p.Replace(number, zero.substr(number[0] == '-' ? 0 : 1));
      } else {
        out += number;
      }
      i += n;
      continue;
    }
    if (c != '"') {
      out += c == '\0' ? '\x01' : c;
      ++i;
      continue;
    }
    out += c;
    ++i;
    while (i < in.size() && in[i] != '"') {
      const std::string_view rest = in.substr(i);
      const long u = escapedUnit(rest);
      if (u >= 0xD800 && u < 0xE000) {
        const long low = escapedUnit(rest.substr(6));
        if (u < 0xDC00 && low >= 0xDC00 && low < 0xE000) {
          out += rest.substr(0, 12);
          i += 12;
        } else {
          out += "\\ufffd";
          i += 6;
        }
      } else if (rest[0] == '\\') {
        const std::size_t n = std::min<std::size_t>(rest.size(), u >= 0 ? 6 : 2);
        out += rest.substr(0, n);
        i += n;
      } else if (static_cast<unsigned char>(rest[0]) < 0x80) {
        out += rest[0];
        ++i;
      } else {
        const text::Decoded d = text::DecodeRune(rest);
        if (d.rune == text::kRuneError && d.width == 1) {
          p.Replace(rest.substr(0, 1), text::EncodeRune(text::kRuneError));
        } else {
          out += rest.substr(0, d.width);
        }
        i += d.width;
      }
    }
    if (i < in.size()) {
      out += '"';
      ++i;
    }
  }
  return p;
}

// ---- syntax errors --------------------------------------------------------------

std::unexpected<Error> unexpected(std::string_view in, std::size_t offset, std::string_view where) {
  if (offset >= in.size()) return Fail("unexpected end of JSON input");
  const auto c = static_cast<unsigned char>(in[offset]);
  char what[32];
  if (c >= 0x20 && c < 0x7F) {
    std::snprintf(what, sizeof what, "character '%c'", c);
  } else {
    std::snprintf(what, sizeof what, "byte 0x%02x", c);
  }
  return Fail("invalid JSON: unexpected " + std::string(what) + " " + std::string(where) + " (offset " +
              std::to_string(offset) + ")");
}

// How many bytes of true, false or null end just before pos, where the lexer
// found a byte that does not continue them. No later letter of the three
// words begins one of them, and a whole word followed by a stray byte never
// matches, so the answer is unambiguous.
std::size_t literalBefore(std::string_view s, std::size_t pos) {
  for (const std::string_view word : {"true", "false", "null"}) {
    for (std::size_t m = 1; m < word.size() && m <= pos; ++m) {
      if (s.substr(pos - m, m) == word.substr(0, m)) return m;
    }
  }
  return 0;
}

// nlohmann's parse error, in the words of the file's messages: the first byte
// that cannot be read and what was being read there. nlohmann says where its
// lexer stopped, the token it was reading (with a control byte written out as
// "<U+00XX>") and, in its message, the place in the grammar ("while parsing
// object key") and either the unexpected token or the lexer's complaint.
std::unexpected<Error> syntaxError(std::string_view in, const Prepared& p, std::size_t pos, std::string_view token,
                                   std::string_view message) {
  const std::string_view s = p.text;
  const std::size_t at = message.find("while parsing ");
  const std::size_t dash = message.find(" - ", at);
  if (at == std::string_view::npos || dash == std::string_view::npos) return Fail("invalid JSON: " + std::string(message));
  const std::string_view context = message.substr(at + 14, dash - at - 14);
  // "unexpected <token>; expected <token>", or "<complaint>; last read: '<text>'..."
  std::string_view detail = message.substr(dash + 3);
  const bool wholeToken = detail.starts_with("unexpected ");
  if (!wholeToken) detail = detail.substr(0, detail.find("; last read: '"));

  // The token's first byte and the byte where reading stopped.
  const std::size_t consumed = std::min(pos, s.size());
  std::size_t start = consumed;
  std::size_t stop = pos - 1;  // s.size() when the text ended
  if (wholeToken) {
    // A complete token in the wrong place: a punctuation mark ("'['"), a
    // word ("true literal"), or a string or number, which is exactly the
    // token text.
    const std::string_view name = detail.substr(11, detail.find(';') - 11);
    if (name == "end of input") {
      start = s.size();
    } else if (name.starts_with('\'')) {
      start = consumed - 1;
    } else if (name.ends_with(" literal") && name != "string literal" && name != "number literal") {
      start = consumed - (name.size() - 8);
    } else {
      start = consumed - token.size();
    }
    stop = start;
  } else if (detail == "invalid literal") {
    start = stop - literalBefore(s, stop);
  } else {
    // A string or number that broke off; its text runs up to the failing byte.
    std::size_t length = token.size();
    if (stop < s.size() && static_cast<unsigned char>(s[stop]) < 0x20) length -= 7;
    start = consumed - length;
  }

  std::size_t offset = start;
  std::string_view where;
  const char first = start < s.size() ? s[start] : '\0';
  if (context == "object separator") {
    where = "after an object key";
  } else if (context == "object") {
    where = "after an object value";
  } else if (context == "array") {
    where = "after an array element";
  } else if (message.ends_with("; expected end of input")) {
    where = "after the top-level value";
  } else if (first == '"') {
    // A string that broke off, as a key or a value.
    offset = stop;
    if (detail.starts_with("invalid string: '\\u'")) {
      where = "in a \\u escape";
      while (offset > start && std::isxdigit(static_cast<unsigned char>(s[offset - 1]))) --offset;
    } else if (detail.starts_with("invalid string: forbidden character after backslash")) {
      where = "in a string escape";
    } else {
      where = "in a string literal";
    }
  } else if (context == "object key") {
    where = "looking for the beginning of an object key";
  } else if (first == 't') {
    where = "in literal true";
  } else if (first == 'f') {
    where = "in literal false";
  } else if (first == 'n') {
    where = "in literal null";
  } else if (first == '-' || isDigit(first)) {
    offset = stop;
    const char before = s[stop - 1];
    if (before == '.') {
      where = "after a decimal point";
    } else if (before == 'e' || before == 'E' || before == '+' || (before == '-' && stop - 1 > start)) {
      where = "in a number's exponent";
    } else {
      where = "in a number";
    }
  } else {
    where = "looking for the beginning of a value";
  }
  return unexpected(in, p.Original(offset), where);
}

// ---- decoding -------------------------------------------------------------------

enum class Kind { Null, Bool, Number, String, Array, Object };

std::string_view kindName(Kind k) {
  switch (k) {
    case Kind::Null: return "null";
    case Kind::Bool: return "boolean";
    case Kind::Number: return "number";
    case Kind::String: return "string";
    case Kind::Array: return "array";
    case Kind::Object: return "object";
  }
  return "value";
}

// One value as the decoder sees it; a container is seen where it opens.
struct Value {
  Kind kind = Kind::Null;
  bool boolean = false;
  std::string_view text;  // a string's value, or a number as written
};

Error typeError(std::string_view key, const Value& v, std::string_view want) {
  std::string got(kindName(v.kind));
  if (v.kind == Kind::Number) got += " " + std::string(v.text);
  return Error("json: cannot use " + got + " as the " + std::string(want) + " of \"" + std::string(key) + "\"");
}

// Folds a key's code point for the loose key match: ASCII letters to lower
// case, and the two non-ASCII letters whose case partner is ASCII (KELVIN SIGN,
// LATIN SMALL LETTER LONG S) to that letter.
char32_t foldKeyRune(char32_t r) {
  if (r >= 'A' && r <= 'Z') return r + ('a' - 'A');
  if (r == 0x212A) return 'k';
  if (r == 0x17F) return 's';
  return r;
}

bool keyMatchesLoosely(std::string_view key, std::string_view name) {
  std::size_t i = 0, j = 0;
  while (i < key.size() && j < name.size()) {
    const text::Decoded d = text::DecodeRune(key.substr(i));
    if (foldKeyRune(d.rune) != static_cast<unsigned char>(name[j])) return false;
    i += d.width;
    ++j;
  }
  return i == key.size() && j == name.size();
}

// The setting of a key: the exact key first, else one that matches loosely.
const Setting* findSetting(std::string_view key) {
  for (const Setting& s : kSettings) {
    if (s.key == key) return &s;
  }
  for (const Setting& s : kSettings) {
    if (keyMatchesLoosely(key, s.key)) return &s;
  }
  return nullptr;
}

using Replacements = std::map<std::string, std::string>;

// The fields that hold items: the two word lists and the replacements.
template <typename T>
concept Collection = std::same_as<T, std::vector<std::string>> || std::same_as<T, std::set<std::string>> ||
                     std::same_as<T, Replacements>;

// What such a field is called in the messages.
template <Collection T>
constexpr std::string_view kItemsName = std::same_as<T, Replacements> ? "map of strings" : "list of strings";

// The SAX handler. A value that does not fit its key is remembered, and told
// only once the whole text has parsed: a syntax error anywhere comes first.
class Reader {
 public:
  explicit Reader(std::string_view in, const Prepared& p) : in_(in), p_(p) {
    // Lists and maps that the file leaves out or gives as null keep their
    // defaults; everything else starts at zero.
    start_.IgnoreProcesses.assign(std::begin(kDefaultIgnore), std::end(kDefaultIgnore));
    rec_ = start_;
  }

  bool null() { return scalar({Kind::Null, false, {}}); }
  bool boolean(bool b) { return scalar({Kind::Bool, b, {}}); }
  bool number_integer(Json::number_integer_t) { return number(); }
  bool number_unsigned(Json::number_unsigned_t) { return number(); }
  bool number_float(Json::number_float_t, const std::string&) { return number(); }
  bool string(std::string& s) { return scalar({Kind::String, false, s}); }
  bool binary(Json::binary_t&) { return true; }
  bool start_object(std::size_t) { return open(Kind::Object); }
  bool start_array(std::size_t) { return open(Kind::Array); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }

  bool key(std::string& k) {
    if (depth_ == 1) {
      setting_ = findSetting(k);
    } else if (depth_ == 2 && collecting_) {
      mapKey_ = k;
    }
    return true;
  }

  bool parse_error(std::size_t pos, const std::string& token, const Json::exception& e) {
    failed_ = syntaxError(in_, p_, pos, token, e.what()).error();
    return false;
  }

  Result<Config> Outcome() {
    if (failed_) return std::unexpected(*failed_);
    return std::move(rec_);
  }

 private:
  bool number() {
    const std::string_view text = next_ < p_.numbers.size() ? p_.numbers[next_] : std::string_view();
    ++next_;
    return scalar({Kind::Number, false, text});
  }

  bool scalar(const Value& v) {
    take(v);
    return true;
  }

  bool open(Kind k) {
    take({k, false, {}});
    if (depth_ == kMaxDepth) {
      failed_ = Error("invalid JSON: nested too deeply");
      return false;
    }
    ++depth_;
    return true;
  }

  bool close() {
    if (--depth_ == 1) collecting_ = false;
    return true;
  }

  void take(const Value& v) {
    if (failed_) return;
    if (depth_ == 0) {
      if (v.kind != Kind::Object && v.kind != Kind::Null) {
        failed_ = Error("json: cannot use " + std::string(kindName(v.kind)) + " as the settings record");
      }
    } else if (depth_ == 1 && setting_ != nullptr) {
      std::visit([&](auto field) { decode(rec_.*field, start_.*field, v); }, setting_->field);
    } else if (depth_ == 2 && collecting_) {
      std::visit([&](auto field) { decodeItem(rec_.*field, v); }, setting_->field);
    }
  }

  void fail(const Value& v, std::string_view want) { failed_ = typeError(setting_->key, v, want); }

  void decode(bool& out, bool, const Value& v) {
    if (v.kind == Kind::Bool || v.kind == Kind::Null) {
      out = v.boolean;
    } else {
      fail(v, "boolean");
    }
  }

  template <typename Int>
    requires std::same_as<Int, std::int64_t> || std::same_as<Int, std::int32_t>
  void decode(Int& out, Int, const Value& v) {
    if (v.kind == Kind::Null) {
      out = 0;
      return;
    }
    // The number as written must be a whole number in range: not 4.0, not 1e2.
    Int n{};
    const char* end = v.text.data() + v.text.size();
    if (v.kind == Kind::Number) {
      const auto r = std::from_chars(v.text.data(), end, n);
      if (r.ec == std::errc() && r.ptr == end) {
        out = n;
        return;
      }
    }
    fail(v, sizeof(Int) == 8 ? "64-bit integer" : "32-bit integer");
  }

  void decode(std::string& out, const std::string&, const Value& v) {
    if (v.kind == Kind::String || v.kind == Kind::Null) {
      out = v.text;
    } else {
      fail(v, "string");
    }
  }

  // A list is an array of strings and the replacements an object of
  // strings; a null item stands for an empty string, and null for the whole
  // restores the default.
  template <Collection Items>
  void decode(Items& out, const Items& initial, const Value& v) {
    if (v.kind == Kind::Null) {
      out = initial;
    } else if (v.kind == (std::same_as<Items, Replacements> ? Kind::Object : Kind::Array)) {
      out.clear();
      collecting_ = true;
    } else {
      fail(v, kItemsName<Items>);
    }
  }

  template <Collection Items>
  void decodeItem(Items& out, const Value& v) {
    if (v.kind == Kind::String || v.kind == Kind::Null) {
      add(out, v.text);
    } else {
      fail(v, kItemsName<Items>);
    }
  }

  // The word lists take their items in order; the kept words are lower-cased.
  void add(std::vector<std::string>& list, std::string_view s) { list.emplace_back(s); }
  void add(std::set<std::string>& words, std::string_view s) { words.insert(text::ToLower(s)); }
  void add(Replacements& map, std::string_view s) { map.insert_or_assign(mapKey_, std::string(s)); }

  // Only lists and maps hold items.
  void decodeItem(auto&, const Value&) {}

  std::string_view in_;
  const Prepared& p_;
  Config start_;
  Config rec_;
  std::size_t depth_ = 0;                // containers open
  const Setting* setting_ = nullptr;     // the setting of the current top-level key
  bool collecting_ = false;              // inside that setting's list or map
  std::string mapKey_;                   // the current key inside the replacements
  std::size_t next_ = 0;                 // the next entry of p_.numbers
  std::optional<Error> failed_;
};

}  // namespace

Result<Config> Decode(std::string_view json) {
  // Windows editors start a UTF-8 file with a byte-order mark.
  if (json.starts_with("\xEF\xBB\xBF")) json.remove_prefix(3);
  // nlohmann skips a mark of its own; a second one is not JSON.
  if (json.starts_with('\xEF')) return unexpected(json, 0, "looking for the beginning of a value");
  const Prepared p = prepare(json);
  Reader reader(json, p);
  Json::sax_parse(p.text, &reader);
  auto c = reader.Outcome();
  if (c) Normalise(*c);
  return c;
}

}  // namespace halvex::config
