// Cross-checks the generated Unicode tables against ICU for every code point.
#include <unicode/uchar.h>
#include <unicode/uversion.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>

#include "text/text.hpp"
#include "text/unicode.hpp"

namespace halvex::text::uni {
namespace {

// Maps by name, so the two enums need not share numeric values.
Cat FromIcu(int8_t t) {
  switch (t) {
    case U_UNASSIGNED: return Cat::Cn;
    case U_UPPERCASE_LETTER: return Cat::Lu;
    case U_LOWERCASE_LETTER: return Cat::Ll;
    case U_TITLECASE_LETTER: return Cat::Lt;
    case U_MODIFIER_LETTER: return Cat::Lm;
    case U_OTHER_LETTER: return Cat::Lo;
    case U_NON_SPACING_MARK: return Cat::Mn;
    case U_COMBINING_SPACING_MARK: return Cat::Mc;
    case U_ENCLOSING_MARK: return Cat::Me;
    case U_DECIMAL_DIGIT_NUMBER: return Cat::Nd;
    case U_LETTER_NUMBER: return Cat::Nl;
    case U_OTHER_NUMBER: return Cat::No;
    case U_CONNECTOR_PUNCTUATION: return Cat::Pc;
    case U_DASH_PUNCTUATION: return Cat::Pd;
    case U_START_PUNCTUATION: return Cat::Ps;
    case U_END_PUNCTUATION: return Cat::Pe;
    case U_INITIAL_PUNCTUATION: return Cat::Pi;
    case U_FINAL_PUNCTUATION: return Cat::Pf;
    case U_OTHER_PUNCTUATION: return Cat::Po;
    case U_MATH_SYMBOL: return Cat::Sm;
    case U_CURRENCY_SYMBOL: return Cat::Sc;
    case U_MODIFIER_SYMBOL: return Cat::Sk;
    case U_OTHER_SYMBOL: return Cat::So;
    case U_SPACE_SEPARATOR: return Cat::Zs;
    case U_LINE_SEPARATOR: return Cat::Zl;
    case U_PARAGRAPH_SEPARATOR: return Cat::Zp;
    case U_CONTROL_CHAR: return Cat::Cc;
    case U_FORMAT_CHAR: return Cat::Cf;
    case U_SURROGATE: return Cat::Cs;
    case U_PRIVATE_USE_CHAR: return Cat::Co;
    // A type with no case above counts as unassigned.
    default: return Cat::Cn;
  }
}

// The array starts at zero, so a part absent from the string stays 0: "15.1" gives {15, 1, 0}.
std::array<int, 3> ParseVersion(const char* s) {
  std::array<int, 3> v{};
  std::sscanf(s, "%d.%d.%d", &v[0], &v[1], &v[2]);
  return v;
}

// ICU fills four bytes; the last is dropped so that the result compares directly with
// ParseVersion's.
std::array<int, 3> IcuUnicodeVersion() {
  UVersionInfo info;
  u_getUnicodeVersion(info);
  return {info[0], info[1], info[2]};
}

// True when both ICU and the tables describe the code point: if the two
// sides use different Unicode versions, characters added after the older one
// are left out of the comparison.
bool Comparable(UChar32 c, const std::array<int, 3>& ours, const std::array<int, 3>& icu) {
  if (ours == icu) return true;
  // Arrays compare from the major number down. With tables at 15.0.0 and ICU at 15.1.0, a
  // character of age 15.1 is skipped. ICU gives unassigned code points age 0, so they are still
  // compared.
  if (icu > ours) {
    UVersionInfo age;
    u_charAge(c, age);
    return std::array<int, 3>{age[0], age[1], age[2]} <= ours;
  }
  // Here the tables are newer. A code point is skipped when ICU has it unassigned and the tables
  // do not; if both have it unassigned, it is compared.
  return u_charType(c) != U_UNASSIGNED || Category(static_cast<char32_t>(c)) == Cat::Cn;
}

TEST(UnicodeIcu, VersionsAreKnown) {
  const auto ours = ParseVersion(UnicodeVersion());
  const auto icu = IcuUnicodeVersion();
  // Just the major number has a floor. The versions may differ, because Comparable allows for
  // that.
  EXPECT_GE(ours[0], 15);
  // Report the pair so a mismatch shows up in the test log.
  std::printf("tables: Unicode %s, ICU %s: Unicode %d.%d.%d\n", UnicodeVersion(), U_ICU_VERSION,
              icu[0], icu[1], icu[2]);
}

TEST(UnicodeIcu, EveryCodePointAgrees) {
  const auto ours = ParseVersion(UnicodeVersion());
  const auto icu = IcuUnicodeVersion();
  int reported = 0;
  // Counts each mismatch before testing the limit, so the total stays exact while the log gets at
  // most 30 entries. std::hex stays in force, so the two values are printed in hexadecimal too.
  auto fail = [&](UChar32 c, const char* what, long long got, long long want) {
    if (++reported <= 30) {
      ADD_FAILURE() << what << " of U+" << std::hex << c << ": tables " << got << ", ICU " << want;
    }
  };
  // Surrogates are included, so the table functions must accept every value up to 0x10FFFF.
  for (UChar32 c = 0; c <= 0x10FFFF; ++c) {
    if (!Comparable(c, ours, icu)) continue;
    const char32_t r = static_cast<char32_t>(c);
    const Cat want = FromIcu(u_charType(c));
    if (Category(r) != want) fail(c, "category", static_cast<int>(Category(r)), static_cast<int>(want));
    // The mask joins the five letter categories. For a yes-or-no property, a mismatch means that
    // ICU's answer is the opposite of ours, hence the negated value passed as the wanted one.
    if (IsLetter(r) != ((U_GET_GC_MASK(c) & U_GC_L_MASK) != 0)) {
      fail(c, "L", IsLetter(r), !IsLetter(r));
    }
    if (IsUpper(r) != (u_charType(c) == U_UPPERCASE_LETTER)) fail(c, "Lu", IsUpper(r), !IsUpper(r));
    if (IsNonspacingMark(r) != (u_charType(c) == U_NON_SPACING_MARK)) {
      fail(c, "Mn", IsNonspacingMark(r), !IsNonspacingMark(r));
    }
    if (IsDigit(r) != (u_charType(c) == U_DECIMAL_DIGIT_NUMBER)) fail(c, "Nd", IsDigit(r), !IsDigit(r));
    // White_Space is a property of its own, not a category: it takes in controls such as tab as
    // well as the separators.
    if (IsSpace(r) != static_cast<bool>(u_isUWhiteSpace(c))) fail(c, "White_Space", IsSpace(r), !IsSpace(r));
    // These ICU calls map one code point to one, so letters whose full upper case is longer, such
    // as U+00DF, stay unchanged.
    if (ToUpper(r) != static_cast<char32_t>(u_toupper(c))) fail(c, "upper", ToUpper(r), u_toupper(c));
    if (ToLower(r) != static_cast<char32_t>(u_tolower(c))) fail(c, "lower", ToLower(r), u_tolower(c));
  }
  // Gives the full count, including the mismatches past the log limit.
  EXPECT_EQ(reported, 0) << "code points that disagree with ICU";
}

}  // namespace
}  // namespace halvex::text::uni
