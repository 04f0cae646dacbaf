/*
 * Decides whether text is Persian or Latin, folds it into lookup keys and carries letter case from
 * one word to another. LookupKey ties the parts together: ScriptOf picks the path, NormalizeFa
 * folds Persian spellings through FoldFaRune, and ToLower finishes the key. Non-ASCII text is
 * walked by decoded code point, so malformed bytes come through as U+FFFD instead of stopping a
 * loop. No state is kept between calls.
 */
#include "text/text.hpp"

#include "text/unicode.hpp"
#include "text/utf8.hpp"

namespace halvex::text {

bool IsPersian(char32_t r) {
  return (r >= 0x0600 && r <= 0x06FF) || (r >= 0xFB8E && r <= 0xFD3D) ||
         (r >= 0xFE70 && r <= 0xFEFF) || r == kZWNJ;
}

bool IsLatinLetter(char32_t r) { return (r >= 'a' && r <= 'z') || (r >= 'A' && r <= 'Z'); }

// The first code point that belongs to either script decides, so "12 abc" is Latin. Digits in
// U+0600 to U+06FF already count as Persian.
Script ScriptOf(std::string_view s) {
  for (char32_t r : Runes(s)) {
    if (IsPersian(r)) return Script::Persian;
    if (IsLatinLetter(r)) return Script::Latin;
  }
  return Script::None;
}

int RuneLen(std::string_view s) {
  if (IsAscii(s)) return static_cast<int>(s.size());
  int n = 0;
  while (!s.empty()) {
    s.remove_prefix(DecodeRune(s).width);
    ++n;
  }
  return n;
}

bool IsWordChar(char32_t r) {
  return r == '\'' || r == kZWNJ || uni::IsLetter(r) || uni::IsDigit(r);
}

// U+0622 has no case here and is a letter, so it stays distinct from plain alef U+0627.
char32_t FoldFaRune(char32_t r) {
  switch (r) {
    case 0x0623:
    case 0x0625:
    case 0x0671:
      return 0x0627;
    case 0x0629:
      return 0x0647;
    case 0x0643:
      return 0x06A9;
    case 0x064A:
      return 0x06CC;
    case 0x0640:
    case 0x0670:
      return kDroppedRune;
    default:
      return uni::IsNonspacingMark(r) ? kDroppedRune : r;
  }
}

std::string NormalizeFa(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char32_t r : Runes(s)) {
    if (const char32_t f = FoldFaRune(r); f != kDroppedRune) AppendRune(out, f);
  }
  return out;
}

std::string_view TrimSpace(std::string_view s) {
  while (!s.empty()) {
    const Decoded d = DecodeRune(s);
    if (!uni::IsSpace(d.rune)) break;
    s.remove_prefix(d.width);
  }
  while (!s.empty()) {
    const Decoded d = DecodeLastRune(s);
    if (!uni::IsSpace(d.rune)) break;
    s.remove_suffix(d.width);
  }
  return s;
}

std::string ToLower(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char32_t r : Runes(s)) AppendRune(out, uni::ToLower(r));
  return out;
}

std::string ToUpper(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char32_t r : Runes(s)) AppendRune(out, uni::ToUpper(r));
  return out;
}

std::string LookupKey(std::string_view s) {
  // ASCII text is Latin or no script, and lowers A-Z alone.
  if (IsAscii(s)) {
    std::string out(s);
    for (char& c : out) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
    }
    return out;
  }
  // Text that starts in Latin skips the Persian folding, even if Persian letters follow.
  if (ScriptOf(s) == Script::Persian) return ToLower(NormalizeFa(s));
  return ToLower(s);
}

bool HasDigit(std::string_view s) {
  for (char32_t r : Runes(s)) {
    if (uni::IsDigit(r)) return true;
  }
  return false;
}

// Digits and signs are ignored: "AB1" passes, "A1" has too few letters. A caseless letter, such as
// a Persian one, fails the test.
bool IsAllCaps(std::string_view s) {
  int letters = 0;
  for (char32_t r : Runes(s)) {
    if (!uni::IsLetter(r)) continue;
    if (!uni::IsUpper(r)) return false;
    ++letters;
  }
  return letters >= 2;
}

// "TEH" with "the" gives "THE", "Teh" gives "The".
std::string RestoreCase(std::string_view typed, std::string_view fix) {
  if (typed.empty() || fix.empty()) return std::string(fix);
  if (IsAllCaps(typed)) return ToUpper(fix);
  if (uni::IsUpper(DecodeRune(typed).rune)) {
    const Decoded first = DecodeRune(fix);
    std::string out;
    out.reserve(fix.size() + 2);
    AppendRune(out, uni::ToUpper(first.rune));
    out.append(fix.substr(first.width));
    return out;
  }
  return std::string(fix);
}

}  // namespace halvex::text
