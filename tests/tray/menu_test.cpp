// The tray menu driven through the facility, as a user would click it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "app/app.hpp"
#include "config/config.hpp"
#include "tray/facility.hpp"
#include "tray/menu.hpp"

namespace halvex::tray {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Polls until pred holds; false after a generous deadline.
bool eventually(const std::function<bool()>& pred) {
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (std::chrono::steady_clock::now() < deadline) {
    if (pred()) return true;
    std::this_thread::sleep_for(2ms);
  }
  return pred();
}

// One engine for every test that needs the controller to be live.
app::EnginePtr sharedEngine() {
  static app::EnginePtr eng = [] {
    auto a = app::New(config::Defaults(), nullptr, {});
    auto st = a->LoadEngine();
    EXPECT_TRUE(st) << st.error().message();
    return a->eng.load();
  }();
  return eng;
}

class MenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = fs::temp_directory_path() /
           ("halvex-tray-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root);
    fs::create_directories(root);
    ::setenv("XDG_CONFIG_HOME", root.c_str(), 1);
    dir = root / "HalvexAutoCorrect";
  }
  void TearDown() override {
    menu.reset();
    fs::remove_all(root);
  }

  // A controller with rec and, when live, an engine; then the menu built on it.
  // before runs on the new facility before the menu is built.
  void build(config::Config rec, bool live, const std::function<void(Facility&)>& before = {}) {
    fresh();
    a = app::New(std::move(rec), nullptr, {});
    if (live) makeLive();
    menu = std::make_unique<Menu>(a, f());
    if (before) before(f());
    menu->ready();
  }
  // A new facility; the old menu closed its own.
  void fresh() {
    menu.reset();
    fp = std::make_unique<Facility>();
  }
  Facility& f() const { return *fp; }
  void makeLive() {
    a->SetEngine(sharedEngine());
    a->ready.store(true);
  }
  void setProcess(std::string name) { a->process.store(std::make_shared<const std::string>(std::move(name))); }
  void setFlagged(std::string word) { a->lastFlagged.store(std::make_shared<const std::string>(std::move(word))); }

  Entry entry(Item i) const { return f().Snapshot().entries.at(static_cast<std::size_t>(i)); }
  std::string title(Item i) const { return entry(i).title; }
  bool titleBecomes(Item i, const std::string& want) {
    return eventually([&] { return title(i) == want; });
  }
  config::Config saved() const {
    config::Loaded l = config::Load(dir);
    EXPECT_TRUE(l.config && !l.error);
    return l.config.value_or(config::Config{});
  }

  fs::path root, dir;
  std::unique_ptr<Facility> fp = std::make_unique<Facility>();
  std::shared_ptr<app::App> a;
  std::unique_ptr<Menu> menu;
};

TEST_F(MenuTest, BuildsTheTwentyItemsWithTheirTextsAndStates) {
  config::Config rec = config::Defaults();
  rec.Suggest = false;
  rec.EnableTypoMap = false;
  std::mutex mu;
  std::vector<std::string> statusTitles;  // the status line after each change
  build(rec, false, [&](Facility& fac) {
    fac.Bind(
        [&] {
          const View v = fac.Snapshot();
          std::lock_guard lk(mu);
          if (!v.entries.empty()) statusTitles.push_back(v.entries[0].title);
        },
        nullptr);
  });
  f().Bind(nullptr, nullptr);

  using K = Entry::Kind;
  const std::vector<Entry> want = {
      {K::Plain, "Loading dictionaries\u2026", "Loading dictionaries and building the candidate index", false, false},
      {K::Separator, "", "", false, false},
      {K::Checkbox, "Enabled", "Turn every correction off without quitting the app", true, true},
      {K::Checkbox, "Auto-replace clear typos", "Rewrite high-confidence typos the moment the word ends", true, true},
      {K::Checkbox, "Suggest ambiguous fixes",
       "Show a candidate card beside the caret; Tab or Enter accepts, up/down move, 1-3 pick. Esc dismisses and "
       "teaches the app to leave that word alone from now on",
       false, true},
      {K::Checkbox, "Remove double spaces", "Swallow a second space typed straight after the first", true, true},
      {K::Checkbox, "Persian half-space (\u0646\u06cc\u0645\u200c\u0641\u0627\u0635\u0644\u0647)",
       "Join \u0645\u06cc \u0634\u0648\u062f into \u0645\u06cc\u200c\u0634\u0648\u062f and \u06a9\u062a\u0627\u0628 "
       "\u0647\u0627 into \u06a9\u062a\u0627\u0628\u200c\u0647\u0627",
       true, true},
      {K::Checkbox, "Capitalise I", "Turns a lone \"i\" into \"I\"", true, true},
      {K::Checkbox, "Known typo list",
       "Apply the curated typo map, which also overrides dictionary words such as dont", false, true},
      {K::Checkbox, "Write diagnostics log", "Record every decision to autocorrect.log for tuning", false, true},
      {K::Separator, "", "", false, false},
      {K::Plain, "Correction strength", "How eagerly a wrong word is rewritten", false, false},
      {K::Plain, "Fluent - fix everything",
       "Rewrite spelling, capitalise sentences and always-capital words like english or saturday, delete doubled "
       "words and stray spaces before punctuation. For writing in a second language.",
       false, true},
      {K::Plain, "Direct - phone style",
       "Always replace with the best guess, including short words and words with two mistakes. Fastest, and an "
       "unusual name can get caught: use Leave that word alone for those.",
       false, true},
      {K::Plain, "Balanced (default)", "Fix clear typos silently, offer the ambiguous ones on a card.", false, true},
      {K::Plain, "Careful", "Only rewrite what it is very sure about; everything else is offered.", false, true},
      {K::Separator, "", "", false, false},
      {K::Plain, "Ignore this app", "Never inspect or type into the program that has focus", false, true},
      {K::Plain, "Leave that word alone",
       "Add the last word it wanted to change to your exceptions, so names stay untouched. Pressing Esc on a card "
       "does the same thing for that card.",
       false, false},
      {K::Separator, "", "", false, false},
      {K::Plain, "Statistics", "Corrections made since startup", false, false},
      {K::Plain, "Open settings folder", "Edit config.json: thresholds, ignore list, custom replacements", false,
       true},
      {K::Plain, "Reload settings", "Re-read config.json", false, true},
      {K::Separator, "", "", false, false},
      {K::Plain, "Quit", "Remove the keyboard hook and exit", false, true},
  };
  const View v = f().Snapshot();
  ASSERT_EQ(v.entries.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) EXPECT_EQ(v.entries[i], want[i]) << "entry " << i;

  EXPECT_EQ(v.tooltip, "Halvex AutoCorrect \u2014 fixes typos as you type, English and Persian");
  auto icon = IconBytes();
  EXPECT_EQ(v.icon, std::vector<unsigned char>(icon.begin(), icon.end()));
  EXPECT_FALSE(v.icon.empty());
  // The status line starts as "Starting…"; the first refresh says the engine is loading.
  std::lock_guard lk(mu);
  ASSERT_FALSE(statusTitles.empty());
  EXPECT_EQ(statusTitles.front(), "Starting\u2026");
  EXPECT_EQ(statusTitles.back(), "Loading dictionaries\u2026");
}

TEST_F(MenuTest, StatusLineFollowsTheController) {
  struct Case {
    const char* name;
    bool live, enabled;
    const char* process;
    const char* status;
    const char* ignore;
  } cases[] = {
      {"loading", false, true, "notepad.exe", "Loading dictionaries\u2026", "Ignore this app"},
      {"no focused program", true, true, "", "Correcting as you type", "Ignore this app"},
      {"paused", true, false, "", "Paused", "Ignore this app"},
      {"focused", true, true, "notepad.exe", "Correcting as you type \u2014 notepad.exe", "Ignore notepad.exe"},
      {"excluded", true, true, "CMD.EXE", "Correcting as you type \u2014 CMD.EXE is excluded",
       "Allow correcting in CMD.EXE"},
      {"paused and excluded", true, false, "keepass", "Paused \u2014 keepass is excluded",
       "Allow correcting in keepass"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    config::Config rec = config::Defaults();
    rec.Enabled = c.enabled;
    build(rec, c.live);
    setProcess(c.process);
    menu->refresh();
    EXPECT_EQ(title(menu->status), c.status);
    EXPECT_EQ(title(menu->ignore), c.ignore);
    EXPECT_EQ(title(menu->stats),
              c.live ? "words 0 \u00b7 fixed 0 \u00b7 offered 0 \u00b7 accepted 0 \u00b7 typed 0 \u00b7 held 0"
                     : "Statistics");
    EXPECT_FALSE(entry(menu->stats).enabled);
  }
}

TEST_F(MenuTest, ModeMarks) {
  struct Case {
    const char* mode;
    std::vector<std::string> titles;
  } cases[] = {
      {"fluent",
       {"\u2713  Fluent - fix everything", "     Direct - phone style", "     Balanced (default)", "     Careful"}},
      {"", {"     Fluent - fix everything", "     Direct - phone style", "\u2713  Balanced (default)", "     Careful"}},
      {"careful",
       {"     Fluent - fix everything", "     Direct - phone style", "     Balanced (default)", "\u2713  Careful"}},
      {"turbo", {"     Fluent - fix everything", "     Direct - phone style", "     Balanced (default)", "     Careful"}},
      {"Fluent",
       {"     Fluent - fix everything", "     Direct - phone style", "     Balanced (default)", "     Careful"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    config::Config rec = config::Defaults();
    rec.Mode = c.mode;
    build(rec, true);  // the first refresh marks the modes of a live controller
    std::vector<std::string> got;
    for (Item i : menu->modes()) got.push_back(title(i));
    EXPECT_EQ(got, c.titles);
  }
}

TEST_F(MenuTest, CheckboxClicksFlipSettingsBeforeTheEngineIsLive) {
  build(config::Defaults(), false);
  const std::vector<std::pair<Item, std::string_view>> toggles = menu->toggles();
  std::vector<bool> before;
  for (const auto& [item, key] : toggles) {
    before.push_back(a->FieldOn(key));
    EXPECT_EQ(entry(item).checked, before.back()) << key;
    ASSERT_TRUE(f().Click(item)) << key;
  }
  for (std::size_t k = 0; k < toggles.size(); ++k) {
    const auto& [item, key] = toggles[k];
    EXPECT_TRUE(eventually([&] { return entry(item).checked != before[k]; })) << key;
    EXPECT_NE(a->FieldOn(key), before[k]) << key;
  }
  EXPECT_EQ(title(menu->status), "Loading dictionaries\u2026");

  // Every flip was saved.
  const config::Config s = saved();
  EXPECT_FALSE(s.Enabled);
  EXPECT_FALSE(s.AutoReplace);
  EXPECT_FALSE(s.Suggest);
  EXPECT_FALSE(s.FixDoubleSpace);
  EXPECT_FALSE(s.EnableHalfSpace);
  EXPECT_FALSE(s.EnableCapitalI);
  EXPECT_FALSE(s.EnableTypoMap);
  EXPECT_TRUE(s.LogDiagnostics);

  // Once live, pausing shows on the status line at once.
  makeLive();
  ASSERT_TRUE(f().Click(menu->enabled));
  EXPECT_TRUE(titleBecomes(menu->status, "Correcting as you type"));
}

TEST_F(MenuTest, LiveControllerIsPickedUpWithoutAClick) {
  config::Config rec = config::Defaults();
  rec.Mode = "direct";
  build(rec, false);
  // Changed behind the menu's back while loading: shown once the engine is live.
  a->ToggleField("suggest");
  ASSERT_TRUE(entry(menu->suggest).checked);
  makeLive();
  EXPECT_TRUE(titleBecomes(menu->status, "Correcting as you type"));
  EXPECT_TRUE(eventually([&] { return !entry(menu->suggest).checked; }));
  EXPECT_TRUE(titleBecomes(menu->direct, "\u2713  Direct - phone style"));
}

TEST_F(MenuTest, OpeningTheMenuRefreshesBeforeItIsDrawn) {
  build(config::Defaults(), true);
  setProcess("winword.exe");
  ASSERT_TRUE(f().OpeningSync(20s));
  EXPECT_EQ(title(menu->status), "Correcting as you type \u2014 winword.exe");
  setProcess("notepad.exe");
  ASSERT_TRUE(f().OpeningSync(20s));
  EXPECT_EQ(title(menu->status), "Correcting as you type \u2014 notepad.exe");
}

TEST_F(MenuTest, IgnoreTogglesTheFocusedProgram) {
  build(config::Defaults(), true);
  setProcess("notepad.exe");
  menu->refresh();
  ASSERT_EQ(title(menu->ignore), "Ignore notepad.exe");

  ASSERT_TRUE(f().Click(menu->ignore));
  EXPECT_TRUE(titleBecomes(menu->ignore, "Allow correcting in notepad.exe"));
  EXPECT_TRUE(titleBecomes(menu->status, "Correcting as you type \u2014 notepad.exe is excluded"));
  EXPECT_TRUE(saved().Ignored("notepad.exe"));

  ASSERT_TRUE(f().Click(menu->ignore));
  EXPECT_TRUE(titleBecomes(menu->ignore, "Ignore notepad.exe"));
  EXPECT_TRUE(titleBecomes(menu->status, "Correcting as you type \u2014 notepad.exe"));
  EXPECT_FALSE(saved().Ignored("notepad.exe"));
}

TEST_F(MenuTest, NeverFixKeepsTheLastFlaggedWord) {
  build(config::Defaults(), true);
  EXPECT_FALSE(f().Click(menu->neverFix));  // disabled while nothing was flagged
  setFlagged("Halvex");
  menu->refresh();
  ASSERT_EQ(title(menu->neverFix), "Leave \"Halvex\" alone");
  ASSERT_TRUE(entry(menu->neverFix).enabled);

  ASSERT_TRUE(f().Click(menu->neverFix));
  EXPECT_TRUE(titleBecomes(menu->neverFix, "Kept: Halvex"));
  EXPECT_TRUE(eventually([&] { return !entry(menu->neverFix).enabled; }));
  EXPECT_FALSE(f().Click(menu->neverFix));
  EXPECT_TRUE(a->Config()->IsNeverCorrect("halvex"));
  EXPECT_TRUE(saved().IsNeverCorrect("halvex"));

  // The next refresh offers the same word again while it is the last flagged one.
  menu->refresh();
  EXPECT_EQ(title(menu->neverFix), "Leave \"Halvex\" alone");
  EXPECT_TRUE(entry(menu->neverFix).enabled);
}

TEST_F(MenuTest, ModeClickMarksTheModeAndLeavesCheckboxesToTheNextSync) {
  config::Config rec = config::Defaults();
  rec.AutoReplace = false;
  build(rec, true);
  ASSERT_FALSE(entry(menu->auto_).checked);

  ASSERT_TRUE(f().Click(menu->careful));
  EXPECT_TRUE(titleBecomes(menu->careful, "\u2713  Careful"));
  EXPECT_EQ(title(menu->balanced), "     Balanced (default)");
  EXPECT_EQ(a->Mode(), "careful");
  EXPECT_TRUE(a->FieldOn("auto_replace"));
  EXPECT_FALSE(entry(menu->auto_).checked);
  menu->syncChecks();
  EXPECT_TRUE(entry(menu->auto_).checked);
  EXPECT_EQ(saved().Mode, "careful");
}

TEST_F(MenuTest, ReloadSettings) {
  struct Case {
    const char* name;
    const char* file;  // null: no file at all
    bool enabled;      // afterwards
    std::string mark;  // the marked mode item afterwards
  } cases[] = {
      {"broken file keeps the settings", "{\"enabled\": false, \"mode\": ", true, "\u2713  Careful"},
      {"valid file is applied", "{\"enabled\": false, \"mode\": \"fluent\"}", false,
       "\u2713  Fluent - fix everything"},
      {"missing file brings the defaults", nullptr, true, "\u2713  Balanced (default)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    config::Config rec = config::Defaults();
    rec.Mode = "careful";
    fs::remove_all(dir);
    build(rec, true);
    const config::Config before = *a->Config();
    if (c.file != nullptr) {
      fs::create_directories(dir);
      std::ofstream(dir / "config.json") << c.file;
    }
    // A stale check mark shows when the reload has synchronised the checkboxes.
    if (a->FieldOn("enabled")) f().Uncheck(menu->enabled); else f().Check(menu->enabled);
    ASSERT_TRUE(f().Click(menu->reload));
    auto marked = [&] {
      for (Item i : menu->modes()) {
        if (title(i).starts_with("\u2713")) return title(i);
      }
      return std::string();
    };
    // The reload synchronises the checkboxes, then the modes, then refreshes.
    EXPECT_TRUE(eventually([&] { return entry(menu->enabled).checked == c.enabled && marked() == c.mark; }));
    EXPECT_EQ(a->FieldOn("enabled"), c.enabled);
    EXPECT_EQ(marked(), c.mark);
    if (c.file != nullptr && std::string(c.name).starts_with("broken")) {
      EXPECT_EQ(*a->Config(), before);
    }
    if (c.file == nullptr) {
      EXPECT_TRUE(fs::exists(dir / "config.json"));
    }
  }
}

TEST_F(MenuTest, FileThatStopsLoadingIsNeverSavedOverAndIsShown) {
  build(config::Defaults(), true);
  fs::create_directories(dir);
  const std::string broken = "{\"enabled\": false, \"replacements\": {\"teh\": \"the\"},";
  std::ofstream(dir / "config.json") << broken;
  ASSERT_TRUE(f().Click(menu->reload));
  ASSERT_TRUE(eventually([&] { return !a->SettingsProblem().empty(); }));
  EXPECT_TRUE(titleBecomes(menu->status, std::string("Correcting as you type") + std::string(kStatusNotLoaded)));
  EXPECT_TRUE(f().Snapshot().tooltip.starts_with(kTooltipNotLoaded)) << f().Snapshot().tooltip;

  // A menu change and a learnt word (Esc on a card) take effect but leave the file alone.
  ASSERT_TRUE(f().Click(menu->double_));
  ASSERT_TRUE(eventually([&] { return !a->FieldOn("fix_double_space"); }));
  a->learnWord("tehran");
  EXPECT_TRUE(a->Config()->IsNeverCorrect("tehran"));
  std::ifstream in(dir / "config.json");
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), {}), broken);

  // Once the file loads again, the note goes and saving resumes.
  std::ofstream(dir / "config.json", std::ios::trunc) << "{\"mode\": \"careful\"}";
  ASSERT_TRUE(f().Click(menu->reload));
  ASSERT_TRUE(eventually([&] { return a->SettingsProblem().empty() && a->Mode() == "careful"; }));
  EXPECT_TRUE(eventually([&] { return f().Snapshot().tooltip == kTooltip; }));
  ASSERT_TRUE(f().Click(menu->double_));
  EXPECT_TRUE(eventually([&] { return fs::exists(dir / "config.json") && saved().FixDoubleSpace; }));
}

TEST_F(MenuTest, OpenSettingsFolderCreatesItAndHandsItToTheBrowser) {
  fresh();
  a = app::New(config::Defaults(), nullptr, {});
  menu = std::make_unique<Menu>(a, f());
  std::mutex mu;
  std::vector<fs::path> opened;
  menu->browse = [&](const fs::path& p) -> Status {
    std::lock_guard lk(mu);
    opened.push_back(p);
    return Fail("no browser here");  // a failure to start is ignored
  };
  menu->ready();
  ASSERT_FALSE(fs::exists(dir));
  ASSERT_TRUE(f().Click(menu->openFolder));
  ASSERT_TRUE(f().Click(menu->openFolder));
  EXPECT_TRUE(eventually([&] {
    std::lock_guard lk(mu);
    return opened.size() == 2;
  }));
  EXPECT_EQ(opened.front(), dir);
  EXPECT_TRUE(fs::is_directory(dir));
}

TEST_F(MenuTest, QuitTwiceEndsTheLoopOnce) {
  a = app::New(config::Defaults(), nullptr, {});
  std::atomic<int> exits{0}, quits{0};
  std::atomic<Item> quitItem{kNoItem};
  auto loop = [&](Facility& fac, const std::function<void()>& ready, const std::function<void()>& exit) -> Status {
    fac.Bind(nullptr, [&] { ++quits; });
    ready();
    quitItem = static_cast<Item>(fac.Snapshot().entries.size()) - 1;
    fac.WaitQuit();
    exit();
    ++exits;
    return {};
  };
  Status st;
  std::thread runner([&] { st = Start(a, f(), loop); });
  ASSERT_TRUE(eventually([&] { return quitItem.load() != kNoItem; }));
  ASSERT_EQ(title(quitItem), "Quit");
  f().Click(quitItem);
  f().Click(quitItem);
  runner.join();
  EXPECT_TRUE(st);
  EXPECT_EQ(exits, 1);
  EXPECT_EQ(quits, 1);
}

TEST_F(MenuTest, StartReportsALoopThatCannotRun) {
  a = app::New(config::Defaults(), nullptr, {});
  auto loop = [](Facility&, const std::function<void()>&, const std::function<void()>&) -> Status {
    return Fail("tray: no notification area");
  };
  Status st = Start(a, f(), loop);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(), "tray: no notification area");
}

}  // namespace
}  // namespace halvex::tray
