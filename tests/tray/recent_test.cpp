// The recent corrections: the ring of the last fixes, what is never
// recorded, and the menu built from them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/config.hpp"
#include "tray/recent.hpp"

namespace {

using halvex::tray::Entry;
using halvex::tray::Fix;
using halvex::tray::FixPlace;
using halvex::tray::RecentFixes;

// Everything but the program follows from n, so a result can be recognised on sight: fix(3) is w3
// corrected to W3, three minutes after the epoch, which hhmm shows as 00:03.
Fix fix(int n, std::string program = "notepad.exe") {
  return Fix{"w" + std::to_string(n), "W" + std::to_string(n), std::move(program),
             std::chrono::system_clock::time_point(std::chrono::minutes(n))};
}

// Twenty-five fixes go in and twenty stay, so w1 to w5 are dropped and the oldest left is w6.
// Record still returns true once the ring is full, because making room is not a refusal.
TEST(RecentFixes, KeepsTheLastTwentyNewestFirst) {
  RecentFixes r;
  for (int n = 1; n <= 25; ++n) EXPECT_TRUE(r.Record(fix(n), {}));
  const std::vector<Fix> last = r.Last();
  ASSERT_EQ(last.size(), 20U);
  EXPECT_EQ(last.front().typed, "w25");
  EXPECT_EQ(last.back().typed, "w6");
  r.Clear();
  EXPECT_TRUE(r.Last().empty());
}

// Either flag alone is enough to keep a fix out, and Record reports the refusal by returning
// false.
TEST(RecentFixes, NothingFromAPasswordFieldOrAnExcludedProgram) {
  const struct {
    FixPlace where;
    bool kept;
  } cases[] = {
      {{false, false}, true},
      {{true, false}, false},
      {{false, true}, false},
      {{true, true}, false},
  };
  for (const auto& c : cases) {
    // A new ring for each case, so the size checked below comes from this one call.
    RecentFixes r;
    EXPECT_EQ(r.Record(fix(1), c.where), c.kept);
    EXPECT_EQ(r.Last().size(), c.kept ? 1U : 0U);
  }
}

// Counts minutes from the epoch and not local time, so the expected titles are the same in any
// time zone. The hour is fixed at 00, which fits the times fix makes here, all below 60 minutes.
std::string hhmm(std::chrono::system_clock::time_point t) {
  const auto m = std::chrono::duration_cast<std::chrono::minutes>(t.time_since_epoch()).count();
  return "00:" + std::string(m < 10 ? "0" : "") + std::to_string(m);
}

TEST(RecentMenu, OneSubmenuPerFixWithItsTwoOffers) {
  halvex::config::Config c = halvex::config::Defaults();
  // Puts w2 on the exceptions list, so its offer to add it must come out disabled.
  c.NeverCorrect = {"w2"};
  std::vector<std::string> calls;
  // Both actions write to calls by reference, so calls has to outlive every menu built from act.
  const halvex::tray::RecentActions act{[&](const std::string& w) { calls.push_back("never " + w); },
                                        [&](const std::string& p) { calls.push_back("exclude " + p); }};
  const std::vector<Fix> fixes = {fix(3, "Code.exe"), fix(2, "cmd.exe"), fix(1, "")};
  const Entry m = halvex::tray::RecentMenu(fixes, c, act, hhmm);
  EXPECT_EQ(m.kind, Entry::Kind::Submenu);
  EXPECT_EQ(m.title, "Recent corrections");
  // Fatal on a mismatch, because the loop below indexes m.items by the rows of want.
  ASSERT_EQ(m.items.size(), 3U);

  const struct {
    std::string line, never, dont;
    bool neverOn, dontOn;
  } want[] = {
      {"w3 \u2192 W3  (Code.exe, 00:03)", "Never correct w3", "Don't fix in Code.exe", true, true},
      // Already an exception; cmd.exe is excluded by default.
      {"w2 \u2192 W2  (cmd.exe, 00:02)", "Never correct w2", "Don't fix in cmd.exe", false, false},
      // No program known: nothing to exclude.
      {"w1 \u2192 W1  (00:01)", "Never correct w1", "Don't fix in this program", true, false},
  };
  for (std::size_t i = 0; i < std::size(want); ++i) {
    const Entry& e = m.items[i];
    SCOPED_TRACE(want[i].line);
    EXPECT_EQ(e.title, want[i].line);
    ASSERT_EQ(e.items.size(), 2U);
    EXPECT_EQ(e.items[0].title, want[i].never);
    EXPECT_EQ(e.items[1].title, want[i].dont);
    EXPECT_EQ(e.items[0].enabled, want[i].neverOn);
    EXPECT_EQ(e.items[1].enabled, want[i].dontOn);
    // A disabled offer carries no action at all, so the same flag predicts both the enabled state
    // and whether there is something to call.
    EXPECT_EQ(static_cast<bool>(e.items[0].action), want[i].neverOn);
    EXPECT_EQ(static_cast<bool>(e.items[1].action), want[i].dontOn);
  }
  // Only offers that have an action are called. The recorded order shows that each one kept the
  // word or program of its own fix.
  m.items[0].items[0].action();
  m.items[0].items[1].action();
  m.items[2].items[0].action();
  EXPECT_EQ(calls, (std::vector<std::string>{"never w3", "exclude Code.exe", "never w1"}));

  const Entry none = halvex::tray::RecentMenu({}, c, act, hhmm);
  ASSERT_EQ(none.items.size(), 1U);
  EXPECT_EQ(none.items[0].title, "No corrections yet");
  EXPECT_FALSE(none.items[0].enabled);
}

}  // namespace
