// The recent corrections the controller records: what a fix typed, where,
// and never from a place it does not watch.
#include <chrono>
#include <functional>

#include "fixture.hpp"

namespace halvex::app::testing {
namespace {

using sim::Stroke;

std::vector<Stroke> operator+(std::vector<Stroke> a, const std::vector<Stroke>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

struct Seen {
  std::string typed, fixed, program;
  bool operator==(const Seen&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Seen& s) {
  return os << s.typed << " -> " << s.fixed << " in " << s.program;
}

std::vector<Seen> seen(const RecentFixes& r) {
  std::vector<Seen> out;
  for (const Fix& f : r.Last()) out.push_back({f.typed, f.fixed, f.program});
  return out;
}

TEST_F(Controller, FixesTypedAreRecordedWhereTheyWereTyped) {
  sim::Window password = otherWindow(3);
  password.password = true;
  struct Case {
    const char* name;
    std::function<void(Controller&)> before;  // on the focused notepad
    std::string typed;
    std::vector<Stroke> then;
    std::vector<Seen> want;  // newest first
  };
  const Case cases[] = {
      {"an automatic fix", {}, "teh ", {}, {{"teh", "the", "notepad.exe"}}},
      {"two fixes, newest first", {}, "teh adn ", {}, {{"adn", "and", "notepad.exe"}, {"teh", "the", "notepad.exe"}}},
      {"in another program, under its name", [](Controller&) { sim::Focus(otherWindow(2, "WINWORD.EXE")); }, "teh ",
       {}, {{"teh", "the", "winword.exe"}}},
      // A fix undone by Backspace stays listed: it was typed, and the list is
      // where the user looks for what to forbid.
      {"a fix undone stays", {}, "teh ", sim::Tap(win::kVkBack), {{"teh", "the", "notepad.exe"}}},
      {"a card's choice", {}, "helo ", sim::Tap(win::kVkDown) + sim::Tap(win::kVkReturn), {}},
      {"nothing from a password field", [&](Controller&) { sim::Focus(password); }, "teh ", {}, {}},
      {"nothing from an excluded program", [](Controller&) { sim::Focus(otherWindow(2, "cmd.exe")); }, "teh ", {}, {}},
      {"nothing in watch mode", {}, "teh ", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::Reset();
    const bool watch = std::string_view(c.name) == "nothing in watch mode";
    start(settings(), watch);
    if (c.before) c.before(*this);
    const auto before = std::chrono::system_clock::now();
    type(c.typed);
    // A card takes keys once it has been on screen long enough to be read.
    if (std::string_view(c.name) == "a card's choice") advance(config::kCardMinMs);
    keys(c.then);
    std::vector<Seen> want = c.want;
    if (std::string_view(c.name) == "a card's choice") {
      // The second candidate on the card, whatever it is, typed for "helo".
      const std::string shown = sim::Text();
      ASSERT_EQ(a->Count().accepted.load(), 1);
      want = {{"helo", shown.substr(0, shown.size() - 1), "notepad.exe"}};
    }
    EXPECT_EQ(seen(a->Recent()), want);
    for (const Fix& f : a->Recent().Last()) {
      EXPECT_GE(f.when, before - std::chrono::seconds(1));
      EXPECT_LE(f.when, std::chrono::system_clock::now() + std::chrono::seconds(1));
    }
    a->Stop();
  }
}

}  // namespace
}  // namespace halvex::app::testing
