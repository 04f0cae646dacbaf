// The tray menu: its entries built from a controller in a given state, and
// their actions run as the tray's thread runs them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "app/app.hpp"
#include "config/config.hpp"
#include "tray/menu.hpp"
#include "tray/recent.hpp"
#include "tray/welcome.hpp"

namespace halvex::tray {
namespace {

namespace fs = std::filesystem;

// The statistics line of a live controller that has done nothing yet. While loading, the item
// shows a plain name instead.
constexpr std::string_view kNoStats =
    "words 0 \u00b7 fixed 0 \u00b7 offered 0 \u00b7 accepted 0 \u00b7 typed 0 \u00b7 held 0";

// Tooltips of the items the tests pick; each names one item.
constexpr std::string_view kStatusTip = "Loading dictionaries and building the candidate index";
constexpr std::string_view kIgnoreTip = "Never inspect or type into the program that has focus";
constexpr std::string_view kNeverFixTip = "Add the last word it wanted to change";
constexpr std::string_view kStatsTip = "Corrections made since startup";
constexpr std::string_view kOpenTip = "Edit config.json";
constexpr std::string_view kReloadTip = "Re-read config.json";
constexpr std::string_view kQuitTip = "Remove the keyboard hook and exit";

// An entry as the user sees it.
struct Shown {
  // The action and the nested items are left out of the comparison; the tests check those on their
  // own.
  Entry::Kind kind;
  std::string title;
  std::string tooltip;
  bool checked;
  bool enabled;
  bool operator==(const Shown&) const = default;
};

Shown shown(const Entry& e) { return {e.kind, e.title, e.tooltip, e.checked, e.enabled}; }

// The entry whose tooltip starts with tip.
Entry find(const std::vector<Entry>& es, std::string_view tip) {
  // The first match wins, so tip has to be long enough to fit a single item. Only the top level is
  // searched, not the items of a submenu.
  for (const Entry& e : es) {
    if (e.kind != Entry::Kind::Separator && e.tooltip.starts_with(tip)) return e;
  }
  // A fatal assertion can't be used in a function that returns a value, so the failure is recorded
  // and an empty entry handed back.
  ADD_FAILURE() << "no entry with the tooltip " << tip;
  return {};
}

// One engine for every test that needs the controller to be live.
app::EnginePtr sharedEngine() {
  // The static is filled on first use, so the dictionaries are loaded once for the whole run and
  // only if some test goes live. It holds on to the engine after the local controller handle is
  // gone.
  static app::EnginePtr eng = [] {
    auto a = app::New(config::Defaults(), nullptr, {});
    auto st = a->LoadEngine();
    EXPECT_TRUE(st) << st.error().message();
    return a->Settings().Engine();
  }();
  return eng;
}

// Each test builds a controller and a menu on it, reads the entries afresh through entries(), acts
// through choose() and compares the result with the live record or with saved(), which goes back
// to the disk. The settings folder is a temporary one, and the startup hooks are replaced, so
// neither the user's settings nor their sign-in setup is touched.
class MenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name keep test programs that run at the same time out of each other's
    // folders.
    root = fs::temp_directory_path() /
           ("halvex-tray-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A process id can come round again, so leftovers of an earlier run are cleared first.
    fs::remove_all(root);
    fs::create_directories(root);
    ::setenv("XDG_CONFIG_HOME", root.c_str(), 1);
    // The path is only noted here, not created, so a test can tell whether the code under test
    // made the folder.
    dir = root / "HalvexAutoCorrect";
  }
  void TearDown() override { fs::remove_all(root); }

  // A controller with rec and, when live, an engine; then a menu on it.
  void build(config::Config rec, bool live) {
    // Tests call this repeatedly in loops. Controller and menu are replaced each time, but the
    // settings folder and the startup fields are not, so a loop that depends on those resets them
    // itself.
    a = app::New(std::move(rec), nullptr, {});
    if (live) makeLive();
    menu = std::make_unique<Menu>(a);
    // Start at sign-in as a flag the tests look at, not the system's.
    menu->startupOn = [this] { return startupOn; };
    menu->setStartup = [this](bool on) -> Status {
      // The request is noted before it can fail, so a declined one can be checked too. In that
      // case startupOn keeps its old value.
      startupAsked.push_back(on);
      if (startupFails) return Fail("declined");
      startupOn = on;
      return {};
    };
  }
  void makeLive() {
    // The engine goes in before GoLive, so the controller has one by the time it counts as live.
    a->SetEngine(sharedEngine());
    a->GoLive();
  }
  void setProcess(std::string name) { a->NoteProcess(std::move(name)); }
  void setFlagged(std::string word) { a->NoteFlagged(std::move(word)); }

  // The menu as it would open now.
  std::vector<Entry> entries() { return menu->Entries(); }
  Entry entry(std::string_view tip) { return find(entries(), tip); }
  std::string title(std::string_view tip) { return entry(tip).title; }
  // Chooses an item as the user would: only an enabled one with an action.
  void choose(std::string_view tip) {
    // The list is rebuilt for every choice, so the action belongs to the current state. The ASSERT
    // leaves only this helper: a disabled item is reported and not run, and the calling test goes
    // on.
    const Entry e = entry(tip);
    ASSERT_TRUE(e.enabled && e.action) << tip;
    e.action();
  }
  std::vector<std::string> modeTitles() {
    std::vector<std::string> out;
    for (const Entry& e : entries()) {
      for (std::string_view label : kModeLabels) {
        // Titles are matched by their end because a live menu puts a mark or spaces in front of
        // the label. The result keeps the menu's order, which is why index 1 is the Direct item in
        // the tests.
        if (e.title.ends_with(label)) out.push_back(e.title);
      }
    }
    return out;
  }
  config::Config saved() const {
    // Reads the file again instead of asking the controller, so a change that was made but not
    // written is noticed. After a failed load the default-constructed record lets the test
    // continue.
    config::Loaded l = config::Load(dir);
    EXPECT_TRUE(l.config && !l.error);
    return l.config.value_or(config::Config{});
  }

  fs::path root, dir;
  bool startupOn = false, startupFails = false;
  std::vector<bool> startupAsked;
  std::shared_ptr<app::App> a;
  // Declared after the controller so that it is destroyed before the fixture lets go of it.
  std::unique_ptr<Menu> menu;
};

TEST_F(MenuTest, WhileLoadingEveryItemShowsItsTextsAndState) {
  config::Config rec = config::Defaults();
  // Two switches are turned off so that the expected list has both ticked and unticked boxes among
  // the corrections.
  rec.Suggest = false;
  rec.EnableTypoMap = false;
  build(rec, false);
  // A program and a word are noted on purpose: while loading, the two items that would name them
  // must keep their general titles, and the word item stays disabled.
  setProcess("notepad.exe");
  setFlagged("Halvex");

  using K = Entry::Kind;
  const std::vector<Shown> want = {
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
      {K::Submenu, "Recent corrections",
       "The last fixes it typed; pick one to keep that word or program from being fixed", false, true},
      {K::Separator, "", "", false, false},
      {K::Plain, "Statistics", "Corrections made since startup", false, false},
      {K::Plain, "Settings\u2026",
       "The mode, the switches, your exceptions, replacements and excluded programs, recent corrections", false, true},
      {K::Checkbox, "Start at sign-in", "Start Halvex AutoCorrect when you sign in to Windows", false, true},
      {K::Plain, "Open settings folder", "Edit config.json: thresholds, ignore list, custom replacements", false,
       true},
      {K::Plain, "Reload settings", "Re-read config.json", false, true},
      {K::Separator, "", "", false, false},
      {K::Plain, "Quit", "Remove the keyboard hook and exit", false, true},
  };
  const std::vector<Entry> got = entries();
  // The loop below indexes got by the size of want, so a different length has to end the test
  // here.
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(shown(got[i]), want[i]) << "entry " << i;
    // What can be chosen does something; nothing else does (a submenu opens).
    if (got[i].kind != K::Submenu) {
      EXPECT_EQ(static_cast<bool>(got[i].action), got[i].enabled) << "entry " << i;
    }
  }
  EXPECT_EQ(menu->Tooltip(), "Halvex AutoCorrect \u2014 fixes typos as you type, English and Persian");
  EXPECT_TRUE(menu->Loading());
  EXPECT_FALSE(menu->Quitting());
}

// No case adds an exclusion, so those of CMD.EXE and keepass come from the default settings. The
// titles keep the spelling the program was noted with. Paused and excluded are independent: the
// first replaces the start of the line, the second adds to its end.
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
    // One list serves all the checks of a case, so they describe the menu at a single opening.
    const std::vector<Entry> es = entries();
    EXPECT_EQ(find(es, kStatusTip).title, c.status);
    EXPECT_EQ(find(es, kIgnoreTip).title, c.ignore);
    // The counts appear only once the controller is live.
    EXPECT_EQ(find(es, kStatsTip).title, c.live ? kNoStats : "Statistics");
    EXPECT_FALSE(find(es, kStatusTip).enabled);
    EXPECT_FALSE(find(es, kStatsTip).enabled);
    EXPECT_EQ(menu->Loading(), !c.live);
  }
}

// An empty mode counts as Balanced. The comparison is exact, so both the unknown turbo and the
// capitalised Fluent leave all four items unmarked instead of falling back to Balanced.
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
    // It has to be live, since a mode that comes from the settings gets no mark while loading.
    build(rec, true);
    EXPECT_EQ(modeTitles(), c.titles);
  }
}

TEST_F(MenuTest, CheckboxesFlipTheirSettingsBeforeTheEngineIsLive) {
  build(config::Defaults(), false);
  std::vector<Entry> before;
  for (const Entry& e : entries()) {
    // Start at sign-in is a checkbox too, but it is backed by the startup hooks and not by a field
    // of the record, so it has no key in kToggles.
    if (e.kind == Entry::Kind::Checkbox && e.title != kStartupItem) before.push_back(e);
  }
  // The loop pairs the boxes with kToggles by position, so the menu must list them in the same
  // order and number.
  ASSERT_EQ(before.size(), config::kToggles.size());
  for (std::size_t k = 0; k < before.size(); ++k) {
    const std::string_view key = config::kToggles[k].key;
    SCOPED_TRACE(key);
    EXPECT_EQ(before[k].checked, a->FieldOn(key));
    // The entry comes from the list read before the first flip. Its action still works on the
    // controller, while its checked value stays as it was and serves for the comparison.
    before[k].action();
    EXPECT_NE(a->FieldOn(key), before[k].checked);
    EXPECT_NE(entry(before[k].tooltip).checked, before[k].checked);
  }
  EXPECT_EQ(title(kStatusTip), "Loading dictionaries\u2026");

  // Every flip was saved.
  const config::Config s = saved();
  // Each field was flipped once from its default: seven were on and are now off, and the log was
  // off and is now on.
  EXPECT_FALSE(s.Enabled);
  EXPECT_FALSE(s.AutoReplace);
  EXPECT_FALSE(s.Suggest);
  EXPECT_FALSE(s.FixDoubleSpace);
  EXPECT_FALSE(s.EnableHalfSpace);
  EXPECT_FALSE(s.EnableCapitalI);
  EXPECT_FALSE(s.EnableTypoMap);
  EXPECT_TRUE(s.LogDiagnostics);

  // Once live, the status line says whether it corrects.
  makeLive();
  // The first flip turned off Enabled, which shows only now because the loading text took its
  // place.
  EXPECT_EQ(title(kStatusTip), "Paused");
  choose(before[0].tooltip);
  EXPECT_EQ(title(kStatusTip), "Correcting as you type");
}

TEST_F(MenuTest, ChangesMadeElsewhereShowTheNextTimeItOpens) {
  config::Config rec = config::Defaults();
  rec.Mode = "direct";
  build(rec, false);
  ASSERT_TRUE(entry("Show a candidate card").checked);
  // The change goes straight to the controller, past the menu. It shows because the entries are
  // built from the controller's state each time, with no copy kept in the menu.
  a->ToggleField("suggest");
  EXPECT_FALSE(entry("Show a candidate card").checked);
  EXPECT_EQ(modeTitles()[1], "Direct - phone style");  // no marks while loading
  makeLive();
  EXPECT_FALSE(menu->Loading());
  EXPECT_EQ(title(kStatusTip), "Correcting as you type");
  EXPECT_EQ(modeTitles()[1], "\u2713  Direct - phone style");
}

TEST_F(MenuTest, ModeItemsSetTheModeAndMarkIt) {
  for (bool live : {true, false}) {
    SCOPED_TRACE(live ? "live" : "loading");
    // Files saved by the first pass must not reach the second.
    fs::remove_all(dir);
    config::Config rec = config::Defaults();
    // Off at the start, so that choosing a mode has something to turn on.
    rec.AutoReplace = false;
    build(rec, live);
    ASSERT_FALSE(entry("Rewrite high-confidence").checked);

    choose("Only rewrite what it is very sure about");
    EXPECT_EQ(a->Mode(), "careful");
    EXPECT_EQ(saved().Mode, "careful");
    // A mode turns automatic fixes on; the marks show even while loading.
    EXPECT_TRUE(entry("Rewrite high-confidence").checked);
    // While loading, a mode that was merely read from the settings stays unmarked, but one chosen
    // from the menu gets its mark at once. This is why the same titles are expected in both
    // passes.
    EXPECT_EQ(modeTitles(), (std::vector<std::string>{"     Fluent - fix everything", "     Direct - phone style",
                                                      "     Balanced (default)", "\u2713  Careful"}));
  }
}

TEST_F(MenuTest, IgnoreTogglesTheFocusedProgram) {
  struct Step {
    const char* ignore;  // the item's title afterwards
    const char* status;  // the status line afterwards
    bool ignored;        // notepad.exe is in the saved ignore list afterwards
  };
  struct Case {
    const char* name;
    bool live;
    // The first choice excludes the program and the second allows it again, so the steps have to
    // run in this order.
    std::vector<Step> steps;  // one choice of the item each
  } cases[] = {
      {"live",
       true,
       {{"Allow correcting in notepad.exe", "Correcting as you type \u2014 notepad.exe is excluded", true},
        {"Ignore notepad.exe", "Correcting as you type \u2014 notepad.exe", false}}},
      // While loading the item names the program once it was chosen.
      {"loading",
       false,
       {{"Allow correcting in notepad.exe", "Loading dictionaries\u2026", true},
        {"Ignore notepad.exe", "Loading dictionaries\u2026", false}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir);
    build(config::Defaults(), c.live);
    setProcess("notepad.exe");
    // Even with a program in focus, the title stays general while loading until the item is
    // chosen.
    ASSERT_EQ(title(kIgnoreTip), c.live ? "Ignore notepad.exe" : "Ignore this app");
    for (const Step& s : c.steps) {
      choose(kIgnoreTip);
      EXPECT_EQ(title(kIgnoreTip), s.ignore);
      EXPECT_EQ(title(kStatusTip), s.status);
      // The file is read after each choice, so the change has to be saved straight away, while
      // loading as well.
      EXPECT_EQ(saved().Ignored("notepad.exe"), s.ignored);
    }
    // Without a focused program the item does nothing and keeps the name it showed.
    setProcess("");
    // An empty name must not be added to the ignore list or undo the last choice. The title left
    // over from the second step is what still shows.
    choose(kIgnoreTip);
    EXPECT_EQ(title(kIgnoreTip), "Ignore notepad.exe");
    EXPECT_FALSE(saved().Ignored("notepad.exe"));
  }
}

TEST_F(MenuTest, NeverFixKeepsTheLastFlaggedWord) {
  build(config::Defaults(), false);
  setFlagged("Halvex");
  EXPECT_FALSE(entry(kNeverFixTip).enabled);  // not while loading
  makeLive();
  // An empty word replaces the one noted while loading, so the item goes back to its general title
  // and is disabled.
  setFlagged("");
  EXPECT_EQ(title(kNeverFixTip), "Leave that word alone");
  EXPECT_FALSE(entry(kNeverFixTip).enabled);  // nor while nothing was flagged

  setFlagged("Halvex");
  ASSERT_EQ(title(kNeverFixTip), "Leave \"Halvex\" alone");
  choose(kNeverFixTip);
  // The word was flagged with a capital and is found in lower case, so the case of the letters
  // doesn't matter here.
  EXPECT_TRUE(a->Config()->IsNeverCorrect("halvex"));
  EXPECT_TRUE(saved().IsNeverCorrect("halvex"));
  // Offered again while it is the last flagged word.
  EXPECT_EQ(title(kNeverFixTip), "Leave \"Halvex\" alone");
  EXPECT_TRUE(entry(kNeverFixTip).enabled);
}

TEST_F(MenuTest, ReloadSettings) {
  struct Case {
    const char* name;
    const char* file;  // null: no file at all
    bool enabled;      // afterwards
    std::string mark;  // the marked mode item afterwards
    bool kept;         // the controller's record is unchanged
  } cases[] = {
      {"broken file keeps the settings", "{\"enabled\": false, \"mode\": ", true, "\u2713  Careful", true},
      {"valid file is applied", "{\"enabled\": false, \"mode\": \"fluent\"}", false,
       "\u2713  Fluent - fix everything", false},
      {"missing file brings the defaults", nullptr, true, "\u2713  Balanced (default)", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    config::Config rec = config::Defaults();
    // Careful is neither the default nor the mode in the valid file, so the mark afterwards tells
    // the three outcomes apart: kept, read from the file, or back to the defaults.
    rec.Mode = "careful";
    fs::remove_all(dir);
    build(rec, true);
    // A full copy, because the reload may replace the record that Config() points to.
    const config::Config before = *a->Config();
    if (c.file != nullptr) {
      fs::create_directories(dir);
      // The temporary stream is closed at the end of the statement, so the text is on disk before
      // the reload reads it.
      std::ofstream(dir / "config.json") << c.file;
    }
    choose(kReloadTip);
    EXPECT_EQ(a->FieldOn("enabled"), c.enabled);
    EXPECT_EQ(entry("Turn every correction off").checked, c.enabled);
    std::string marked;
    for (const std::string& t : modeTitles()) {
      // Without a mark the string stays empty and the comparison below fails.
      if (t.starts_with(kModeMark)) marked = t;
    }
    EXPECT_EQ(marked, c.mark);
    EXPECT_EQ(*a->Config() == before, c.kept);
    // With no file to read, the reload also has to write one.
    if (c.file == nullptr) {
      EXPECT_TRUE(fs::exists(dir / "config.json"));
    }
  }
}

TEST_F(MenuTest, FileThatStopsLoadingIsNeverSavedOverAndIsShown) {
  build(config::Defaults(), true);
  fs::create_directories(dir);
  // The closing brace is missing. The part before it turns correcting off, so if the file were
  // applied up to the error, the status line would say Paused instead of the text expected below.
  const std::string broken = "{\"enabled\": false, \"replacements\": {\"teh\": \"the\"},";
  std::ofstream(dir / "config.json") << broken;
  choose(kReloadTip);
  ASSERT_FALSE(a->SettingsProblem().empty());
  EXPECT_EQ(title(kStatusTip), std::string("Correcting as you type") + std::string(kStatusNotLoaded));
  // The tooltip carries the reason too, put together from a fixed start and the controller's own
  // message.
  EXPECT_EQ(menu->Tooltip(), std::string(kTooltipNotLoaded) + a->SettingsProblem());

  // A menu change and a learnt word (Esc on a card) take effect but leave the file alone.
  choose("Swallow a second space");
  EXPECT_FALSE(a->FieldOn("fix_double_space"));
  a->LearnWord("tehran");
  EXPECT_TRUE(a->Config()->IsNeverCorrect("tehran"));
  std::ifstream in(dir / "config.json");
  // Stream buffer iterators skip no white space, so the file is compared byte for byte.
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), {}), broken);

  // Once the file loads again, the note goes and saving resumes.
  std::ofstream(dir / "config.json", std::ios::trunc) << "{\"mode\": \"careful\"}";
  choose(kReloadTip);
  EXPECT_TRUE(a->SettingsProblem().empty());
  EXPECT_EQ(a->Mode(), "careful");
  EXPECT_EQ(menu->Tooltip(), kTooltip);
  EXPECT_FALSE(title(kStatusTip).ends_with(kStatusNotLoaded)) << title(kStatusTip);
  choose("Swallow a second space");
  // The box was on at first, chosen once before the reload and once after it. It ends up on, so
  // the reload left it off although the file names only the mode.
  EXPECT_TRUE(saved().FixDoubleSpace);
}

TEST_F(MenuTest, OpenSettingsFolderCreatesItAndHandsItToTheBrowser) {
  build(config::Defaults(), false);
  std::vector<fs::path> opened;
  // The real browser is replaced by a hook that notes the folder and then fails, so the test opens
  // no window and covers the failure too.
  menu->browse = [&](const fs::path& p) -> Status {
    opened.push_back(p);
    return Fail("no browser here");  // a failure to start is ignored
  };
  // Nothing has created the folder yet, so the menu item must do it before handing it over.
  ASSERT_FALSE(fs::exists(dir));
  choose(kOpenTip);
  choose(kOpenTip);
  menu.reset();  // waits for the browser to be started
  // Read only after the menu is gone, when no start is still under way that could add to the list.
  // Two choices give two starts, since an already opened folder isn't remembered.
  EXPECT_EQ(opened, (std::vector<fs::path>{dir, dir}));
  EXPECT_TRUE(fs::is_directory(dir));
}

constexpr std::string_view kSettingsTip = "The mode, the switches, your exceptions";
constexpr std::string_view kStartupTip = "Start Halvex AutoCorrect when you sign in";

TEST_F(MenuTest, SettingsWindowEditsThroughTheStore) {
  config::Config rec = config::Defaults();
  rec.IgnoreProcesses = {"cmd.exe", "keepass.exe"};
  build(rec, true);
  // Puts a file that agrees with the live record in place before the window edits it.
  ASSERT_TRUE(a->Config()->Save().has_value());
  a->Recent().Record({"teh", "the", "notepad.exe", {}}, {});

  // The window, as the user edits it: an exception, a replacement, an
  // excluded program removed; each change applied at once.
  int opened = 0;
  std::vector<std::string> answers;
  // Stands in for the window and does its edits inside the call, using nothing but the hooks it is
  // given. The checks that follow choose() rely on the call having finished by then.
  menu->showWindow = [&](const SettingsHooks& h) -> Status {
    ++opened;
    EXPECT_TRUE(h.current && h.apply && h.startupOn && h.setStartup && h.recent);
    EXPECT_EQ(h.recent().size(), 1u);
    // A copy of the live record. The edits add up in it, and each apply passes the whole record,
    // not just the change.
    config::Config c = h.current();
    c.AddNeverCorrect("Halvex");
    // The answer is empty when the change was saved, otherwise the text the window shows.
    answers.push_back(h.apply(c));
    c.Replacements["brb"] = "be right back";
    answers.push_back(h.apply(c));
    c.IgnoreProcesses = {"cmd.exe"};
    c.Suggest = false;
    answers.push_back(h.apply(c));
    // This passes through to the menu's own startup hook, which the fixture replaced, and so ends
    // up in startupAsked.
    EXPECT_TRUE(h.setStartup(true));
    EXPECT_TRUE(h.startupOn());
    return {};
  };
  choose(kSettingsTip);
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(answers, (std::vector<std::string>{"", "", ""}));
  const config::Config file = saved();
  EXPECT_TRUE(file.IsNeverCorrect("halvex"));
  EXPECT_EQ(file.Replacements.at("brb"), "be right back");
  EXPECT_EQ(file.IgnoreProcesses, std::vector<std::string>{"cmd.exe"});
  EXPECT_FALSE(file.Suggest);
  // The live record and the file must be equal in every field, not only in those edited here.
  EXPECT_EQ(*a->Config(), file) << "live as saved";
  EXPECT_EQ(startupAsked, std::vector<bool>{true});
  EXPECT_TRUE(entry(kStartupTip).checked);

  // A second start asks the same window for.
  menu->showSettings();
  EXPECT_EQ(opened, 2);

  // A file that no longer loads is never saved over: the change is live and
  // the window says why it is not saved.
  const std::string broken = "{\"mode\": \"careful\",,}";
  // The doubled comma makes the JSON invalid, and trunc removes the settings saved before.
  std::ofstream(dir / "config.json", std::ios::trunc) << broken;
  choose(kReloadTip);
  ASSERT_FALSE(a->SettingsProblem().empty());
  menu->showWindow = [&](const SettingsHooks& h) -> Status {
    config::Config c = h.current();
    c.AddNeverCorrect("zorblax");
    answers.push_back(h.apply(c));
    return {};
  };
  choose(kSettingsTip);
  // The start of the text says that nothing was saved and the rest says why.
  EXPECT_EQ(answers.back(), std::string(kNotSaved) + a->SettingsProblem());
  // The change still counts for the running program, although the file keeps its broken text.
  EXPECT_TRUE(a->Config()->IsNeverCorrect("zorblax"));
  std::ifstream in(dir / "config.json");
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), {}), broken);
}

TEST_F(MenuTest, StartAtSignInCheckbox) {
  struct Case {
    const char* name;
    bool on, fails;
    bool asked;      // what the box asks for
    bool onAfter;    // and the box after
  } cases[] = {
      {"off, ticked", false, false, true, true},
      {"on, unticked", true, false, false, false},
      {"declined stays off", false, true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    build(config::Defaults(), true);
    // The hooks read these fields when they are called, so setting them after build works.
    startupOn = c.on;
    startupFails = c.fails;
    // The list carries over from case to case, as build doesn't clear it.
    startupAsked.clear();
    EXPECT_EQ(entry(kStartupTip).checked, c.on);
    choose(kStartupTip);
    // The box asks for the opposite of its present state, and asks only once.
    EXPECT_EQ(startupAsked, std::vector<bool>{c.asked});
    // The box shows what the hook reports and not what was asked for, so a declined request leaves
    // it unticked.
    EXPECT_EQ(entry(kStartupTip).checked, c.onAfter);
  }
}

TEST_F(MenuTest, RecentCorrectionsForbidTheWordOrTheProgram) {
  build(config::Defaults(), true);
  const Entry none = entry(kRecentTip);
  // An empty history still gives one item, so the submenu always has something to show.
  ASSERT_EQ(none.items.size(), 1u);
  EXPECT_EQ(none.items[0].title, kRecentNone);

  a->Recent().Record({"teh", "the", "notepad.exe", {}}, {});
  a->Recent().Record({"adn", "and", "winword.exe", {}}, {});
  // The first index picks the correction, newest first, and the second the offer: 0 for the word,
  // 1 for the program. The menu is rebuilt on every call, so the state after an action is seen,
  // and at() throws if an entry is absent.
  const auto offer = [&](std::size_t fix, std::size_t item) { return entry(kRecentTip).items.at(fix).items.at(item); };
  EXPECT_EQ(offer(0, 0).title, "Never correct adn");
  EXPECT_EQ(offer(1, 1).title, "Don't fix in notepad.exe");
  // The older correction is used for its word and the newer one for its program. This shows that
  // each action changes only its own list, and the older correction's program stays allowed.
  offer(1, 0).action();
  offer(0, 1).action();
  const config::Config file = saved();
  EXPECT_TRUE(file.IsNeverCorrect("teh"));
  EXPECT_TRUE(file.Ignored("winword.exe"));
  EXPECT_FALSE(file.Ignored("notepad.exe"));
  EXPECT_EQ(*a->Config(), file);
  // Done once, the offers are shown disabled.
  EXPECT_FALSE(offer(1, 0).enabled);
  EXPECT_FALSE(offer(0, 1).enabled);
}

TEST_F(MenuTest, FirstStartNotificationIsTakenOnce) {
  struct Case {
    const char* name;
    bool pending, atSignIn;
    bool shown;
  } cases[] = {
      {"first start", true, false, true},
      {"at sign-in: kept for a start by the user", true, true, false},
      {"shown before", false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    config::Config rec = config::Defaults();
    rec.WelcomePending = c.pending;
    // The flag is written to the folder as well, because the check below reads it back from there.
    ASSERT_TRUE(rec.Save(dir).has_value());
    build(rec, true);
    SetStartedAtSignIn(c.atSignIn);
    ASSERT_TRUE(menu->welcome);
    // The hook says whether to show the notification and clears the flag when it does. A start at
    // sign-in answers false and leaves the flag set, so a later start by the user still gets it.
    EXPECT_EQ(menu->welcome(), c.shown);
    // For the three cases in order this expects false, true and false.
    EXPECT_EQ(saved().WelcomePending, c.pending && !c.shown);
    EXPECT_FALSE(menu->welcome()) << "once";
    // The flag belongs to the program and not to the menu, so it is put back for the tests that
    // follow.
    SetStartedAtSignIn(false);
  }
}

TEST_F(MenuTest, StartRunsTheLoopUntilQuitIsChosen) {
  // No build() here, since Start makes the menu itself and passes it to the loop.
  a = app::New(config::Defaults(), nullptr, {});
  int runs = 0;
  Status st = Start(a, [&](Menu& m) -> Status {
    ++runs;
    const std::vector<Entry> es = m.Entries();
    EXPECT_EQ(es.back().title, "Quit");
    EXPECT_FALSE(m.Quitting());
    // Taken from the list read at the start of the loop, like Quit below, so the actions must stay
    // usable after other changes.
    find(es, kReloadTip).action();  // anything else leaves it running
    EXPECT_FALSE(m.Quitting());
    find(es, kQuitTip).action();
    // Choosing Quit only sets the state. The loop has to return by itself, and Start then
    // succeeds.
    EXPECT_TRUE(m.Quitting());
    return {};
  });
  EXPECT_TRUE(st);
  EXPECT_EQ(runs, 1);

  // An error from the loop comes back from Start with its text unchanged. The same controller is
  // used again, although Quit was chosen in the first run.
  st = Start(a, [](Menu&) -> Status { return Fail("tray: no notification area"); });
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(), "tray: no notification area");
}

}  // namespace
}  // namespace halvex::tray
