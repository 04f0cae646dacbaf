// Script detection, lookup keys and case helpers shared by every module.
// All functions are pure and thread-safe.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace halvex::text {

enum class Script : std::uint8_t { None = 0, Latin = 1, Persian = 2 };

// The zero-width non-joiner, Persian's half-space, and its UTF-8 bytes.
inline constexpr char32_t kZWNJ = 0x200C;
inline constexpr std::string_view kZWNJUtf8 = "\u200C";

bool IsPersian(char32_t r);
bool IsLatinLetter(char32_t r);
Script ScriptOf(std::string_view s);  // the Script operation; named apart from the enum
int RuneLen(std::string_view s);
bool IsWordChar(char32_t r);
std::string NormalizeFa(std::string_view s);
// What NormalizeFa makes of one code point: its folded form, or kDroppedRune
// when it is dropped (tatweel, superscript alef, nonspacing marks).
inline constexpr char32_t kDroppedRune = 0x110000;  // beyond every code point
char32_t FoldFaRune(char32_t r);
std::string LookupKey(std::string_view s);
bool HasDigit(std::string_view s);
bool IsAllCaps(std::string_view s);
std::string RestoreCase(std::string_view typed, std::string_view fix);

// The text without the Unicode white space at either end.
std::string_view TrimSpace(std::string_view s);

// Whole-string Unicode case mapping (simple mappings, code point by code point).
std::string ToLower(std::string_view s);
std::string ToUpper(std::string_view s);

}  // namespace halvex::text
