// UTF-8 decoding and encoding. Invalid input never fails: a byte that does not
// start a well-formed sequence decodes as U+FFFD with width 1, so every string
// can be walked code point by code point.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace halvex::text {

inline constexpr char32_t kRuneError = 0xFFFD;
inline constexpr char32_t kMaxRune = 0x10FFFF;

struct Decoded {
  char32_t rune;
  std::size_t width;  // bytes consumed, 0 only for empty input
};

// Decodes the code point at the start of s.
constexpr Decoded DecodeRune(std::string_view s) {
  if (s.empty()) return {kRuneError, 0};
  const auto b0 = static_cast<unsigned char>(s[0]);
  if (b0 < 0x80) return {b0, 1};
  auto cont = [&](std::size_t i) -> int {
    if (i >= s.size()) return -1;
    const auto b = static_cast<unsigned char>(s[i]);
    return (b & 0xC0) == 0x80 ? (b & 0x3F) : -1;
  };
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    const int c1 = cont(1);
    if (c1 < 0) return {kRuneError, 1};
    return {static_cast<char32_t>(((b0 & 0x1F) << 6) | c1), 2};
  }
  if (b0 >= 0xE0 && b0 <= 0xEF) {
    const int c1 = cont(1);
    if (c1 < 0) return {kRuneError, 1};
    if (b0 == 0xE0 && c1 < 0x20) return {kRuneError, 1};  // overlong
    if (b0 == 0xED && c1 >= 0x20) return {kRuneError, 1};  // surrogate
    const int c2 = cont(2);
    if (c2 < 0) return {kRuneError, 1};
    return {static_cast<char32_t>(((b0 & 0x0F) << 12) | (c1 << 6) | c2), 3};
  }
  if (b0 >= 0xF0 && b0 <= 0xF4) {
    const int c1 = cont(1);
    if (c1 < 0) return {kRuneError, 1};
    if (b0 == 0xF0 && c1 < 0x10) return {kRuneError, 1};  // overlong
    if (b0 == 0xF4 && c1 >= 0x10) return {kRuneError, 1};  // above U+10FFFF
    const int c2 = cont(2);
    if (c2 < 0) return {kRuneError, 1};
    const int c3 = cont(3);
    if (c3 < 0) return {kRuneError, 1};
    return {static_cast<char32_t>(((b0 & 0x07) << 18) | (c1 << 12) | (c2 << 6) | c3), 4};
  }
  return {kRuneError, 1};
}

// Whether every byte of s is ASCII: each is then a code point of its own.
constexpr bool IsAscii(std::string_view s) {
  std::size_t i = 0;
  std::uint64_t any = 0;
  if !consteval {
    // Eight bytes at a time: a byte above U+007F sets the top bit of its lane.
    for (; i + 8 <= s.size(); i += 8) {
      std::uint64_t lanes;
      std::memcpy(&lanes, s.data() + i, 8);
      any |= lanes;
    }
  }
  for (; i < s.size(); ++i) any |= static_cast<unsigned char>(s[i]);
  return (any & 0x8080808080808080ull) == 0;
}

// A byte that continues a code point begun before it.
constexpr bool IsContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Decodes the code point that ends s.
constexpr Decoded DecodeLastRune(std::string_view s) {
  if (s.empty()) return {kRuneError, 0};
  std::size_t start = s.size() - 1;
  const std::size_t lim = s.size() >= 4 ? s.size() - 4 : 0;
  while (start > lim && IsContinuation(s[start])) --start;
  Decoded d = DecodeRune(s.substr(start));
  if (start + d.width != s.size()) return {kRuneError, 1};
  return d;
}

// Appends the UTF-8 form of r; surrogates and values past U+10FFFF become U+FFFD.
inline void AppendRune(std::string& out, char32_t r) {
  if ((r >= 0xD800 && r <= 0xDFFF) || r > kMaxRune) r = kRuneError;
  if (r < 0x80) {
    out.push_back(static_cast<char>(r));
  } else if (r < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (r >> 6)));
    out.push_back(static_cast<char>(0x80 | (r & 0x3F)));
  } else if (r < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (r >> 12)));
    out.push_back(static_cast<char>(0x80 | ((r >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (r & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (r >> 18)));
    out.push_back(static_cast<char>(0x80 | ((r >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((r >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (r & 0x3F)));
  }
}

inline std::string EncodeRune(char32_t r) {
  std::string s;
  AppendRune(s, r);
  return s;
}

// Decodes the whole string into out, reusing its storage. Plain ASCII, the
// usual case for English words, is widened without decoding.
inline void RunesInto(std::u32string& out, std::string_view s) {
  if (IsAscii(s)) {
    out.assign(s.begin(), s.end());
    return;
  }
  out.clear();
  out.reserve(s.size());
  while (!s.empty()) {
    const Decoded d = DecodeRune(s);
    out.push_back(d.rune);
    s.remove_prefix(d.width);
  }
}

// Decodes the whole string into code points.
inline std::u32string ToRunes(std::string_view s) {
  std::u32string out;
  RunesInto(out, s);
  return out;
}

inline std::string FromRunes(std::u32string_view rs) {
  std::string out;
  out.reserve(rs.size());
  for (char32_t r : rs) AppendRune(out, r);
  return out;
}

// Iterates the code points of a string: for (char32_t r : Runes(s)).
class Runes {
 public:
  explicit constexpr Runes(std::string_view s) : s_(s) {}
  class Iterator {
   public:
    constexpr Iterator(std::string_view rest) : rest_(rest), cur_(DecodeRune(rest)) {}
    constexpr char32_t operator*() const { return cur_.rune; }
    constexpr Iterator& operator++() {
      rest_.remove_prefix(cur_.width);
      cur_ = DecodeRune(rest_);
      return *this;
    }
    constexpr bool operator!=(const Iterator& o) const { return rest_.size() != o.rest_.size(); }
    constexpr bool operator==(const Iterator& o) const { return rest_.size() == o.rest_.size(); }
    // Byte offset of the current code point from the end of the string.
    constexpr std::size_t Remaining() const { return rest_.size(); }

   private:
    std::string_view rest_;
    Decoded cur_;
  };
  constexpr Iterator begin() const { return Iterator(s_); }
  constexpr Iterator end() const { return Iterator(s_.substr(s_.size())); }

 private:
  std::string_view s_;
};

}  // namespace halvex::text
