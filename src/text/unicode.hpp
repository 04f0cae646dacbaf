// Unicode character properties from generated tables (see tools/unicode).
#pragma once

#include <cstdint>

namespace halvex::text::uni {

// General categories, in the order of the Unicode Standard's table.
enum class Cat : std::uint8_t {
  Cn,  // unassigned (also every value past U+10FFFF)
  Lu, Ll, Lt, Lm, Lo,
  Mn, Mc, Me,
  Nd, Nl, No,
  Pc, Pd, Ps, Pe, Pi, Pf, Po,
  Sm, Sc, Sk, So,
  Zs, Zl, Zp,
  Cc, Cf, Cs, Co,
};

Cat Category(char32_t r);

bool IsLetter(char32_t r);    // category L*
bool IsUpper(char32_t r);     // category Lu
bool IsLower(char32_t r);     // category Ll
bool IsMark(char32_t r);      // category M*
bool IsNonspacingMark(char32_t r);  // category Mn
bool IsDigit(char32_t r);     // category Nd
bool IsNumber(char32_t r);    // category N*
bool IsPunct(char32_t r);     // category P*
bool IsSymbol(char32_t r);    // category S*
bool IsSpace(char32_t r);     // White_Space property
// Graphic characters (L, M, N, P, S) and the ASCII space: what quoting leaves
// unescaped.
bool IsPrint(char32_t r);

// Simple case mappings; characters without a mapping map to themselves.
char32_t ToUpper(char32_t r);
char32_t ToLower(char32_t r);

// Version of the Unicode Character Database the tables come from ("15.0.0").
const char* UnicodeVersion();

}  // namespace halvex::text::uni
