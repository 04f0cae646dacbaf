// Quoting of the file browser's argument.
#include <gtest/gtest.h>

#include "tray/platform.hpp"

namespace halvex::tray {
namespace {

TEST(QuoteArg, RoundTripsThroughTheWindowsSplitter) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {R"(C:\Users\ann\AppData\Roaming\HalvexAutoCorrect)", R"(C:\Users\ann\AppData\Roaming\HalvexAutoCorrect)"},
      {R"(C:\Users\Ann Lee\AppData\Roaming\HalvexAutoCorrect)", R"("C:\Users\Ann Lee\AppData\Roaming\HalvexAutoCorrect")"},
      {R"(C:\Program Files\)", R"("C:\Program Files\\")"},
      {R"(a "b" c)", R"("a \"b\" c")"},
      {R"(x\"y)", R"("x\\\"y")"},
      {"", R"("")"},
      {"C:\\\u0645\u0646 \u0648", "\"C:\\\u0645\u0646 \u0648\""},
  };
  for (const Case& c : cases) EXPECT_EQ(QuoteArg(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace halvex::tray
