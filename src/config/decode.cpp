// Reading the settings file: nlohmann's SAX parser reads the JSON, and the
// decoder applies the file's rules key by key as the values go by.
#include <algorithm>
#include <bitset>
#include <cctype>
#include <charconv>
#include <concepts>
#include <nlohmann/json.hpp>
#include <optional>

#include "config/config.hpp"
#include "text/fmt.hpp"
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
    return after == gains_.begin() ? pos
                                   : static_cast<std::size_t>(static_cast<std::ptrdiff_t>(pos) - std::prev(after)->second);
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
  const std::string what =
      c >= 0x20 && c < 0x7F ? fmt::format("character '{}'", static_cast<char>(c)) : fmt::format("byte 0x{:02x}", c);
  return Fail(fmt::format("invalid JSON: unexpected {} {} (offset {})", what, where, offset));
}

// Where the parser stood when it met a token it could not take, as the SAX
// events so far show it. Inside an object or array, whether the separator
// before the token was read is seen in the text: only blanks lie between
// tokens.
enum class Place {
  Value,         // a value: the whole text, an element, a member's value
  Key,           // an object key: after '{' or a member's ','
  Colon,         // the ':' after an object key
  AfterMember,   // ',' or '}' after a member's value
  AfterElement,  // ',' or ']' after an array element
  AfterTop,      // the end of the text after the top-level value
};

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The last byte before at that is not a blank ('\0' at the start).
char lastBefore(std::string_view s, std::size_t at) {
  while (at > 0 && isBlank(s[at - 1])) --at;
  return at > 0 ? s[at - 1] : '\0';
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

// The end of the string or number that starts at i, read as nlohmann's lexer
// reads it; nullopt when the lexer would stop inside it.
std::optional<std::size_t> stringOrNumberEnd(std::string_view s, std::size_t i) {
  const auto digit = [&](std::size_t at) { return at < s.size() && isDigit(s[at]); };
  if (s[i] != '"') {
    if (s[i] == '-') ++i;
    if (!digit(i)) return std::nullopt;
    if (s[i] == '0') {
      ++i;
    } else {
      while (digit(i)) ++i;
    }
    if (i < s.size() && s[i] == '.') {
      if (!digit(++i)) return std::nullopt;
      while (digit(i)) ++i;
    }
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
      ++i;
      if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
      if (!digit(i)) return std::nullopt;
      while (digit(i)) ++i;
    }
    return i;
  }
  for (++i; i < s.size();) {
    const char c = s[i];
    if (c == '"') return i + 1;
    if (static_cast<unsigned char>(c) < 0x20) return std::nullopt;
    if (c != '\\') {
      ++i;
      continue;
    }
    if (i + 1 >= s.size()) return std::nullopt;
    const char e = s[i + 1];
    if (e == 'u') {
      for (std::size_t k = i + 2; k < i + 6; ++k) {
        if (k >= s.size() || !std::isxdigit(static_cast<unsigned char>(s[k]))) return std::nullopt;
      }
      i += 6;
    } else if (std::string_view("\"\\/bfnrt").find(e) != std::string_view::npos) {
      i += 2;
    } else {
      return std::nullopt;
    }
  }
  return std::nullopt;
}

// The first byte of the token the lexer was reading when it stopped at pos
// (the count of bytes it read, one past the end when the text ended).
// nlohmann's token text runs from the start of the last string or number (or
// of the text) up to pos, with every control byte written out as "<U+00XX>":
// matched against the text from pos backwards, it says where that string or
// number began. The token at fault is that one, when the lexer stopped in it
// or it ends at pos; else a mark, a word or a stray byte after it.
std::size_t tokenStart(std::string_view s, std::size_t pos, std::string_view token) {
  std::size_t k = std::min(pos, s.size());
  std::size_t j = token.size();
  while (j > 0 && k > 0) {
    j -= static_cast<unsigned char>(s[k - 1]) < 0x20 ? std::min<std::size_t>(j, 8) : 1;
    --k;
  }
  if (k < s.size() && (s[k] == '"' || s[k] == '-' || isDigit(s[k]))) {
    const std::optional<std::size_t> end = stringOrNumberEnd(s, k);
    if (!end || *end >= pos) return k;
  }
  const std::size_t stop = pos - 1;
  if (const std::size_t m = literalBefore(s, stop); m > 0) return stop - m;  // a word broken off
  if (stop >= s.size()) return s.size();
  for (const std::string_view word : {"true", "false", "null"}) {
    if (pos >= word.size() && s.substr(pos - word.size(), word.size()) == word) return pos - word.size();
  }
  return stop;  // a mark or a stray byte
}

// What broke off a string that starts at start and could not be read at stop:
// a \u escape without four hex digits, a backslash before a byte that does
// not follow one, or else the string itself (a control byte, the end of the
// text).
std::string_view stringBreak(std::string_view s, std::size_t start, std::size_t stop) {
  std::size_t i = start + 1;
  while (i < stop) {
    if (s[i] != '\\') {
      ++i;
      continue;
    }
    if (i + 1 == stop) return "in a string escape";
    if (s[i + 1] != 'u') {
      i += 2;
      continue;
    }
    if (stop <= i + 5) return "in a \\u escape";
    i += 6;
  }
  return "in a string literal";
}

// nlohmann's parse error, in the words of the file's messages: the first byte
// that cannot be read and what was being read there. nlohmann says where its
// lexer stopped (pos) and the token it was reading; the place in the grammar
// comes from the SAX events before it.
std::unexpected<Error> syntaxError(std::string_view in, const Prepared& p, std::size_t pos, std::string_view token,
                                   Place place) {
  const std::string_view s = p.text;
  const std::size_t start = tokenStart(s, pos, token);
  const std::size_t stop = pos - 1;  // the byte the lexer stopped at; s.size() when the text ended
  // The separator before the token says whether the parser was past it.
  const char before = lastBefore(s, start);
  if (place == Place::Colon && before == ':') place = Place::Value;
  if (place == Place::AfterMember && before == ',') place = Place::Key;
  if (place == Place::AfterElement && before == ',') place = Place::Value;

  std::size_t offset = start;
  std::string_view where;
  const char first = start < s.size() ? s[start] : '\0';
  if (place == Place::Colon) {
    where = "after an object key";
  } else if (place == Place::AfterMember) {
    where = "after an object value";
  } else if (place == Place::AfterElement) {
    where = "after an array element";
  } else if (place == Place::AfterTop) {
    where = "after the top-level value";
  } else if (first == '"') {
    // A string that broke off, as a key or a value (a whole string fits both).
    offset = stop;
    where = stringBreak(s, start, stop);
    if (where == "in a \\u escape") {
      while (offset > start && std::isxdigit(static_cast<unsigned char>(s[offset - 1]))) --offset;
    }
  } else if (place == Place::Key) {
    where = "looking for the beginning of an object key";
  } else if (first == 't') {
    where = "in literal true";
  } else if (first == 'f') {
    where = "in literal false";
  } else if (first == 'n') {
    where = "in literal null";
  } else if (first == '-' || isDigit(first)) {
    // A number that broke off (a whole one fits where a value goes).
    offset = stop;
    const char last = s[stop - 1];
    if (last == '.') {
      where = "after a decimal point";
    } else if (last == 'e' || last == 'E' || last == '+' || (last == '-' && stop - 1 > start)) {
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
  const std::string got =
      v.kind == Kind::Number ? fmt::format("{} {}", kindName(v.kind), v.text) : std::string(kindName(v.kind));
  return Error(fmt::format("json: cannot use {} as the {} of \"{}\"", got, want, key));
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
    last_ = Last::Key;
    if (depth_ == 1) {
      setting_ = findSetting(k);
    } else if (depth_ == 2 && collecting_) {
      mapKey_ = k;
    }
    return true;
  }

  bool parse_error(std::size_t pos, const std::string& token, const Json::exception&) {
    failed_ = syntaxError(in_, p_, pos, token, place()).error();
    return false;
  }

  Result<Config> Outcome() {
    if (failed_) return std::unexpected(*failed_);
    return std::move(rec_);
  }

 private:
  enum class Last { None, Open, Key, Value };

  bool number() {
    const std::string_view text = next_ < p_.numbers.size() ? p_.numbers[next_] : std::string_view();
    ++next_;
    return scalar({Kind::Number, false, text});
  }

  bool scalar(const Value& v) {
    take(v);
    last_ = Last::Value;
    return true;
  }

  bool open(Kind k) {
    take({k, false, {}});
    if (depth_ == kMaxDepth) {
      failed_ = Error("invalid JSON: nested too deeply");
      return false;
    }
    inObject_[depth_] = k == Kind::Object;
    ++depth_;
    last_ = Last::Open;
    return true;
  }

  bool close() {
    if (--depth_ == 1) collecting_ = false;
    last_ = Last::Value;
    return true;
  }

  // Where the parser stands after the events so far, before any separator
  // that followed them (syntaxError looks at the text for that).
  Place place() const {
    const bool object = depth_ > 0 && inObject_[depth_ - 1];
    switch (last_) {
      case Last::None: return Place::Value;
      case Last::Open: return object ? Place::Key : Place::Value;
      case Last::Key: return Place::Colon;
      case Last::Value: break;
    }
    if (depth_ == 0) return Place::AfterTop;
    return object ? Place::AfterMember : Place::AfterElement;
  }

  void take(const Value& v) {
    if (failed_) return;
    if (depth_ == 0) {
      if (v.kind != Kind::Object && v.kind != Kind::Null) {
        failed_ = Error(fmt::format("json: cannot use {} as the settings record", kindName(v.kind)));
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
  std::bitset<kMaxDepth> inObject_;      // whether each open container is an object
  Last last_ = Last::None;               // the last event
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
