// A small JSON reader and writer for the settings file. The reader keeps
// objects as they are written (every key in order, repeated keys included) and
// numbers as their literal text, so that the decoder can apply its own rules.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"

namespace halvex::config::json {

struct Value {
  enum class Kind { Null, Bool, Number, String, Array, Object };
  Kind kind = Kind::Null;
  bool boolean = false;
  std::string text;               // a string's value, or a number's literal
  std::vector<Value> items;       // array elements, or object values
  std::vector<std::string> keys;  // object keys, one per value in items
};

// Parses one JSON document (surrounding white space allowed). Invalid UTF-8
// inside strings and unpaired surrogate escapes become U+FFFD.
Result<Value> Parse(std::string_view in);

// Appends s as a JSON string: quotes, backslashes and control characters
// escaped, "<", ">" and "&" written as \u003c, \u003e and \u0026, U+2028 and
// U+2029 escaped, invalid UTF-8 replaced by U+FFFD.
void AppendString(std::string& out, std::string_view s);

}  // namespace halvex::config::json
