// The engine over the tables compiled into the program decides as an engine
// whose tables are built here, from the word lists, by the same code: on
// generated typos of words of both scripts, in every mode and with
// non-default deep-probe and distance settings. The deep probe's index gives
// the decisions of the walk over the list it replaces.
#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "config/config.hpp"
#include "correct/correct.hpp"
#include "correct/internal.hpp"
#include "dict/dict.hpp"
#include "text/utf8.hpp"

namespace halvex::correct {
namespace {

std::shared_ptr<const dict::Dict> lists() {
  static std::shared_ptr<const dict::Dict> d = [] {
    auto r = dict::Load();
    EXPECT_TRUE(r.has_value()) << r.error().message();
    return std::make_shared<const dict::Dict>(r ? std::move(*r) : dict::Dict{});
  }();
  return d;
}

TEST(LoadAndNew, TheCompiledInImageIsTheOneTheListsGive) {
  auto built = BuildImage(*lists());
  ASSERT_TRUE(built.has_value()) << built.error().message();
  const std::span<const std::byte> carried = EmbeddedImage();
  ASSERT_EQ(carried.size(), built->size());
  EXPECT_TRUE(std::memcmp(carried.data(), built->data(), carried.size()) == 0);
}

// Typos of 1 to 3 edits (a letter changed, added, dropped, or two swapped) of
// words from both ranking lists, from a fixed seed.
std::vector<std::string> typos(const dict::Dict& d, std::size_t count) {
  std::mt19937 rng(20261217);
  std::vector<std::string> out;
  out.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::vector<std::string>& from = i % 3 == 2 ? d.FaRanked : d.EnRanked;
    const std::size_t top = std::min<std::size_t>(from.size(), i % 2 ? 12000 : from.size());
    std::u32string w = text::ToRunes(from[rng() % top]);
    // Letters to put in: from the word itself and from another word.
    const std::u32string other = text::ToRunes(from[rng() % top]);
    const int edits = 1 + static_cast<int>(rng() % 3);
    for (int k = 0; k < edits && !w.empty(); ++k) {
      const std::size_t at = rng() % w.size();
      const char32_t c = other.empty() ? w[at] : other[rng() % other.size()];
      switch (rng() % 4) {
        case 0:
          w[at] = c;
          break;
        case 1:
          w.insert(w.begin() + static_cast<std::ptrdiff_t>(at), c);
          break;
        case 2:
          w.erase(at, 1);
          break;
        default:
          if (at + 1 < w.size()) std::swap(w[at], w[at + 1]);
      }
    }
    out.push_back(text::FromRunes(w));
  }
  return out;
}

void expectSame(const Decision& x, const Decision& y, const std::string& what) {
  EXPECT_EQ(x.Action, y.Action) << what;
  EXPECT_EQ(x.Word, y.Word) << what;
  EXPECT_EQ(x.Fix, y.Fix) << what;
  EXPECT_EQ(x.Span, y.Span) << what;
  EXPECT_EQ(x.Reason, y.Reason) << what;
  EXPECT_EQ(x.Candidates, y.Candidates) << what;
}

TEST(LoadAndNew, DecidesAsTablesBuiltFromTheLists) {
  auto carried = LoadAndNew(nullptr, nullptr, nullptr, DefaultTuning());
  ASSERT_TRUE(carried.has_value()) << carried.error().message();
  auto built = New(lists(), nullptr, nullptr, nullptr, DefaultTuning());
  EXPECT_EQ((*carried)->Words(), built->Words());

  std::vector<Tuning> settings;
  for (const std::string_view mode : {"fluent", "direct", "balanced", "careful"}) {
    config::Config s = config::Defaults();
    ASSERT_TRUE(s.SetMode(std::string(mode))) << mode;
    settings.push_back(s.EngineTuning());
  }
  for (const std::int64_t deep : {0, 12, 3000, 10000, 20000}) {
    for (const std::int64_t dist : {1, 2, 3}) {
      Tuning c = FluentTuning();
      c.DeepScanWords = deep;
      c.SearchMaxDist = dist;
      settings.push_back(c);
    }
  }
  const std::vector<std::string> words = typos(*lists(), 2500);
  std::size_t decisions = 0, fixes = 0;
  for (const Tuning& cfg : settings) {
    auto a = (*carried)->WithTuning(nullptr, nullptr, cfg);
    auto b = built->WithTuning(nullptr, nullptr, cfg);
    auto walk = built->WithTuning(nullptr, nullptr, cfg);
    walk->WalkDeepProbe();
    for (const std::string& w : words) {
      const Token t{w, "", 0, false};
      const Decision x = a->Check(t);
      expectSame(x, b->Check(t), w);
      expectSame(x, walk->Check(t), w + " (walk)");
      ++decisions;
      fixes += x.Action == Action::Auto;
    }
  }
  EXPECT_GT(fixes, decisions / 10);  // the typos reach the candidate search
  std::printf("%zu decisions compared, %zu fixes, %zu settings\n", decisions, fixes, settings.size());
}

}  // namespace
}  // namespace halvex::correct
