/*
 * Checks code point classification and one-to-one case mapping against hand-picked values, then
 * the committed tables as a whole by running the generator's check script. The table-driven tests
 * walk a local array with non-fatal expectations, so one wrong row is reported by its code point
 * in hex and the rest still run.
 */
#include "text/unicode.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace halvex::text::uni {
namespace {

TEST(Unicode, CategoriesOfKnownCodePoints) {
  struct {
    char32_t r;
    Cat want;
  } cases[] = {
      {U'A', Cat::Lu},       {U'z', Cat::Ll},       {0x01C5, Cat::Lt},   {0x02B0, Cat::Lm},
      {0x0633, Cat::Lo},     {0x064E, Cat::Mn},     {0x0903, Cat::Mc},   {0x20DD, Cat::Me},
      {0x06F5, Cat::Nd},     {0x2167, Cat::Nl},     {0x00B2, Cat::No},   {U'_', Cat::Pc},
      {U'-', Cat::Pd},       {U'(', Cat::Ps},       {U')', Cat::Pe},     {0x00AB, Cat::Pi},
      {0x00BB, Cat::Pf},     {0x060C, Cat::Po},     {U'+', Cat::Sm},     {U'$', Cat::Sc},
      {U'^', Cat::Sk},       {0x00A9, Cat::So},     {U' ', Cat::Zs},     {0x2028, Cat::Zl},
      {0x2029, Cat::Zp},     {U'\n', Cat::Cc},      {0x200C, Cat::Cf},   {0xD800, Cat::Cs},
      {0xE000, Cat::Co},     {0x0378, Cat::Cn},
      // inside the expanded ranges of the database
      {0x4E00, Cat::Lo},     {0x9FFF, Cat::Lo},     {0xAC00, Cat::Lo},   {0xD7A3, Cat::Lo},
      {0x20000, Cat::Lo},    {0x10FFFD, Cat::Co},   {0x10FFFF, Cat::Cn}, {0x110000, Cat::Cn},
      {0xFFFFFFFF, Cat::Cn},
  };
  // The cast matters since C++20, where a narrow stream refuses char32_t. The last rows lie past
  // U+10FFFF, so the lookup has to answer Cn for them rather than index beyond its tables.
  for (const auto& c : cases) EXPECT_EQ(Category(c.r), c.want) << std::hex << static_cast<unsigned>(c.r);
}

// Pairs of near neighbours fix the borders: U+2167 is a number but no digit, U+0903 is a mark but
// takes up space, and U+00A0 is not printable although the plain space is.
TEST(Unicode, Predicates) {
  EXPECT_TRUE(IsSpace(0x3000));
  EXPECT_TRUE(IsSpace(0x85));
  EXPECT_FALSE(IsSpace(0x200B));
  EXPECT_FALSE(IsSpace(0x180E));
  EXPECT_TRUE(IsPrint(U' '));
  EXPECT_FALSE(IsPrint(0x00A0));
  EXPECT_FALSE(IsPrint(0x200C));
  EXPECT_TRUE(IsPrint(0x064E));
  EXPECT_TRUE(IsPunct(0x061F));
  EXPECT_TRUE(IsSymbol(0x1F600));
  EXPECT_TRUE(IsNumber(0x2167));
  EXPECT_FALSE(IsDigit(0x2167));
  EXPECT_TRUE(IsMark(0x0903));
  EXPECT_FALSE(IsNonspacingMark(0x0903));
}

// The mapping gives one code point for one, so U+00DF stays as it is in both directions. It need
// not be reversible: U+0131 goes up to U+0049, whose lower case is U+0069.
TEST(Unicode, SimpleCaseMapping) {
  struct {
    char32_t r, upper, lower;
  } cases[] = {
      {U'a', U'A', U'a'},       {U'A', U'A', U'a'},       {0x00E9, 0x00C9, 0x00E9},
      {0x00FF, 0x0178, 0x00FF}, {0x0130, 0x0130, 0x0069}, {0x0131, 0x0049, 0x0131},
      {0x01C5, 0x01C4, 0x01C6}, {0x00DF, 0x00DF, 0x00DF}, {0x03C2, 0x03A3, 0x03C2},
      {0x0101, 0x0100, 0x0101}, {0x0100, 0x0100, 0x0101}, {0x0633, 0x0633, 0x0633},
      {0x10428, 0x10400, 0x10428}, {0x1E943, 0x1E921, 0x1E943},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ToUpper(c.r), c.upper) << std::hex << static_cast<unsigned>(c.r);
    EXPECT_EQ(ToLower(c.r), c.lower) << std::hex << static_cast<unsigned>(c.r);
  }
}

}  // namespace
}  // namespace halvex::text::uni

namespace halvex::text::uni {
namespace {

// The committed tables must be exactly what the generator writes from the
// installed Unicode Character Database.
TEST(Unicode, TablesMatchTheGenerator) {
  // The single quotes keep a source path with spaces as one shell word. Only standard output is
  // discarded, so errors of the script still show.
  const std::string cmd = std::string("sh '") + HALVEX_SOURCE_DIR + "/tools/unicode/check' >/dev/null";
  EXPECT_EQ(std::system(cmd.c_str()), 0) << "run tools/unicode/check for the difference";
}

}  // namespace
}  // namespace halvex::text::uni
