// The overlapped load-and-build gives the engine that loading and then
// building gives.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "correct/correct.hpp"
#include "dict/dict.hpp"

namespace halvex::correct {
namespace {

TEST(LoadAndNew, SameDictionaryAndDecisionsAsLoadThenNew) {
  auto overlapped = LoadAndNew(nullptr, nullptr, nullptr, FluentTuning());
  ASSERT_TRUE(overlapped.has_value()) << overlapped.error().message();
  auto d = dict::Load();
  ASSERT_TRUE(d.has_value()) << d.error().message();
  auto stepwise = New(std::make_shared<const dict::Dict>(std::move(*d)), nullptr, nullptr, nullptr, FluentTuning());

  const dict::Dict& a = (*overlapped)->Dictionary();
  const dict::Dict& b = stepwise->Dictionary();
  EXPECT_TRUE(std::equal(a.EnValid.begin(), a.EnValid.end(), b.EnValid.begin(), b.EnValid.end()));
  EXPECT_TRUE(std::equal(a.FaValid.begin(), a.FaValid.end(), b.FaValid.begin(), b.FaValid.end()));
  EXPECT_EQ(a.EnRanked, b.EnRanked);
  EXPECT_EQ(a.FaRanked, b.FaRanked);
  EXPECT_EQ(a.Names, b.Names);
  EXPECT_EQ((*overlapped)->Words(), stepwise->Words());

  // Words that reach every part: known words of both scripts, typos found by
  // the index, a Persian inflection (stems), a name, the deep probe.
  for (const char* w : {"hello", "hellow", "helo", "modle", "bycicle", "zapxqw", "کتاب", "کتابهایم", "كتاب", "کتب",
                        "sarah", "tehran", "recieve"}) {
    const Token t{w, "", 0, false};
    const Decision x = (*overlapped)->Check(t);
    const Decision y = stepwise->Check(t);
    EXPECT_EQ(x.Action, y.Action) << w;
    EXPECT_EQ(x.Fix, y.Fix) << w;
    EXPECT_EQ(x.Reason, y.Reason) << w;
    EXPECT_EQ(x.Candidates, y.Candidates) << w;
  }
}

}  // namespace
}  // namespace halvex::correct
