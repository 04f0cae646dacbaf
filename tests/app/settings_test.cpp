// Live settings: toggles, modes, the ignore list, kept words and reloads.
#include "fixture.hpp"

namespace halvex::app::testing {
namespace {

// The record saved in the test's settings folder.
config::Config saved(const TempDir& dir) {
  // Loads the file afresh, so callers compare what is on disk and not the controller's copy in
  // memory.
  auto l = config::Load(dir.path / "HalvexAutoCorrect");
  EXPECT_TRUE(l.config.has_value());
  // A failed load has already been recorded as a test failure; the empty record lets the test go
  // on without reading a missing value.
  return l.config.value_or(config::Config{});
}

TEST_F(Controller, EachToggleFlipsSavesAndReads) {
  struct Case {
    const char* key;
    // A pointer to the member lets one loop read the same setting from the live record and from
    // the saved one.
    bool config::Config::*field;
  };
  const Case cases[] = {
      {"enabled", &config::Config::Enabled},
      {"auto_replace", &config::Config::AutoReplace},
      {"suggest", &config::Config::Suggest},
      {"fix_double_space", &config::Config::FixDoubleSpace},
      {"persian_half_space", &config::Config::EnableHalfSpace},
      {"capitalise_i", &config::Config::EnableCapitalI},
      {"typo_map", &config::Config::EnableTypoMap},
      {"log_diagnostics", &config::Config::LogDiagnostics},
  };
  start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    const bool before = a->FieldOn(c.key);
    EXPECT_EQ(before, (*a->Config()).*c.field);
    // ToggleField returns the new value of the setting, not whether the call worked.
    EXPECT_EQ(a->ToggleField(c.key), !before);
    EXPECT_EQ(a->FieldOn(c.key), !before);
    EXPECT_EQ(saved(dir).*c.field, !before);
    EXPECT_TRUE(a->ResetPending());
  }
  const auto file = std::filesystem::last_write_time(configPath());
  const config::Config rec = *a->Config();
  // Keys must match exactly and name a switch: "mode" and "require_admin" are settings that cannot
  // be flipped here, and "Enabled" differs in case. For such keys false means unknown, and the
  // unchanged write time shows that not even an identical record was saved.
  for (const char* key : {"mode", "Enabled", "require_admin", ""}) {
    EXPECT_FALSE(a->ToggleField(key)) << key;
    EXPECT_FALSE(a->FieldOn(key)) << key;
  }
  EXPECT_EQ(*a->Config(), rec);
  EXPECT_EQ(std::filesystem::last_write_time(configPath()), file);
}

TEST_F(Controller, TogglesTakeEffectAtTheNextKey) {
  start();
  a->ToggleField("enabled");
  type("teh ");
  EXPECT_EQ(sim::Text(), "teh ");
  EXPECT_EQ(a->Count().words.load(), 0);
  a->ToggleField("enabled");
  type("teh ");
  EXPECT_EQ(sim::Text(), "teh the ");

  a->ToggleField("auto_replace");
  type("teh ");
  EXPECT_EQ(sim::CardState().items, std::vector<std::string>{"the"});
  a->ToggleField("suggest");  // hides the card on offer
  drain();
  EXPECT_FALSE(sim::CardState().visible);
  a->ToggleField("suggest");
  drain();
  EXPECT_FALSE(sim::CardState().visible) << "nothing until the next card";

  a->ToggleField("fix_double_space");
  type("a  b");
  // The four parts are the word typed while disabled, the corrected one, the one that only got a
  // card, and "a  b" with both of its spaces.
  EXPECT_EQ(sim::Text(), "teh the teh a  b");
}

TEST_F(Controller, EngineTogglesRebuildTheEngineSharingTheDictionary) {
  start();
  for (const char* key : {"typo_map", "capitalise_i", "persian_half_space"}) {
    SCOPED_TRACE(key);
    EnginePtr before = a->Settings().Engine();
    a->ToggleField(key);
    EnginePtr after = a->Settings().Engine();
    ASSERT_NE(after, before);
    // Equal addresses show that the new engine uses the same dictionary object, so a toggle does
    // not load the words again. The old engine is still held in before, which keeps the comparison
    // valid.
    EXPECT_EQ(&after->Dictionary(), &before->Dictionary());
    EXPECT_EQ(after->Settings().EnableTypoMap, a->Config()->EnableTypoMap);
    EXPECT_EQ(after->Settings().EnableCapital, a->Config()->EnableCapitalI);
    EXPECT_EQ(after->Settings().EnableJoin, a->Config()->EnableHalfSpace);
  }
  EnginePtr before = a->Settings().Engine();
  a->ToggleField("fix_double_space");
  EXPECT_EQ(a->Settings().Engine(), before) << "not an engine setting";
  ASSERT_TRUE(a->SetMode("careful"));
  EXPECT_NE(a->Settings().Engine(), before);
  EXPECT_EQ(&a->Settings().Engine()->Dictionary(), &before->Dictionary());
  // The mode reaches the engine as a number: "careful" sets AutoMinGap to 200.
  EXPECT_EQ(a->Settings().Engine()->Settings().AutoMinGap, 200);
}

TEST_F(Controller, SwitchingTheLogOnOpensIt) {
  start(settings([](config::Config& c) { c.LogDiagnostics = false; }));
  type("teh ");
  EXPECT_FALSE(std::filesystem::exists(logPath()));
  EXPECT_TRUE(a->ToggleField("log_diagnostics"));
  // Opening the log writes the start line at once and nothing about the fix made while it was off.
  EXPECT_EQ(log().size(), 1u);
  EXPECT_EQ(log()[0].rfind("start watch=false pid=", 0), 0u);
  type("teh ");
  EXPECT_TRUE(logged("fix \"teh\" -> \"the\" erase=3 delim=' '"));
  EXPECT_FALSE(a->ToggleField("log_diagnostics"));
  EXPECT_FALSE(a->LogOn());
  type("teh ");
  EXPECT_EQ(logStarting("fix ").size(), 1u) << "switching the log off closes it";
  // On again: the same file grows.
  EXPECT_TRUE(a->ToggleField("log_diagnostics"));
  type("teh ");
  EXPECT_EQ(logStarting("start watch=false").size(), 2u);
  // Four typos are corrected in this test, but only the second and the fourth were typed with the
  // log open, so two fix lines are there.
  EXPECT_EQ(logStarting("fix ").size(), 2u);
}

TEST_F(Controller, ChoosingAModeTurnsAutoReplaceOn) {
  start(settings([](config::Config& c) { c.AutoReplace = false; }));
  EXPECT_EQ(a->Mode(), "balanced");
  EXPECT_TRUE(a->SetMode("careful"));
  EXPECT_EQ(a->Mode(), "careful");
  EXPECT_TRUE(a->FieldOn("auto_replace"));
  EXPECT_EQ(saved(dir).Mode, "careful");
  EXPECT_TRUE(saved(dir).AutoReplace);
  EXPECT_TRUE(a->ResetPending());

  const config::Config rec = *a->Config();
  // Mode names are matched exactly, so "Fluent" is refused where "fluent" is accepted below. A
  // refused name leaves the whole record as it was, AutoReplace included.
  for (const char* bad : {"Fluent", "turbo", ""}) EXPECT_FALSE(a->SetMode(bad)) << bad;
  EXPECT_EQ(*a->Config(), rec);
  EXPECT_TRUE(a->SetMode("fluent"));
  // A mode can carry other settings with it: "fluent" also turns on sentence capitals.
  EXPECT_TRUE(a->Config()->CapitaliseSentences);
}

TEST_F(Controller, ModeOfARecordWithoutOne) {
  start(settings([](config::Config& c) { c.Mode = ""; }));
  // An empty mode in the record reads as "balanced", so callers get a usable name.
  EXPECT_EQ(a->Mode(), "balanced");
}

TEST_F(Controller, IgnoreAndReadmitTheFocusedProgram) {
  start();
  // The program is learnt from handled keys, so before the first one there is no name to add and
  // the list must stay as it is. The flag in the pair tells whether the program is now ignored.
  EXPECT_EQ(a->ToggleIgnoreCurrent(), (std::pair<std::string, bool>{"", false})) << "no program known yet";
  type("teh ");
  EXPECT_EQ(a->CurrentProcess(), "notepad.exe");
  EXPECT_EQ(a->ToggleIgnoreCurrent(), (std::pair<std::string, bool>{"notepad.exe", true}));
  EXPECT_TRUE(saved(dir).Ignored("notepad.exe"));
  type("teh ");
  EXPECT_EQ(sim::Text(), "the teh ") << "excluded at the next key";
  EXPECT_TRUE(a->Blocked());
  EXPECT_EQ(a->ToggleIgnoreCurrent(), (std::pair<std::string, bool>{"notepad.exe", false}));
  EXPECT_FALSE(saved(dir).Ignored("notepad.exe"));
  type("teh ");
  EXPECT_EQ(sim::Text(), "the teh the ");
  // One line for the change to blocked and one for the change back; the first word in the allowed
  // window writes none.
  EXPECT_EQ(logStarting("focus ").size(), 2u);
}

TEST_F(Controller, IgnoreEntryWithoutExeIsNotRemoved) {
  start(settings([](config::Config& c) { c.IgnoreProcesses = {"notepad"}; }));
  type("x");
  EXPECT_EQ(a->ToggleIgnoreCurrent(), (std::pair<std::string, bool>{"notepad.exe", false}));
  // The toggle neither adds "notepad.exe" nor strips the bare "notepad", so an entry written by
  // hand survives the menu.
  EXPECT_EQ(a->Config()->IgnoreProcesses, std::vector<std::string>{"notepad"});
}

TEST_F(Controller, NeverCorrectKeepsAWord) {
  start();
  type("becuase ");
  EXPECT_EQ(sim::Text(), "because ");
  EXPECT_EQ(a->LastFlagged(), "becuase");
  const bool reset = a->ResetPending();
  // The word is given in capitals but kept in lower case, which is how the next lookup finds it.
  // The new entry works from the next word on without asking for a reset.
  a->NeverCorrect("BECUASE");
  EXPECT_EQ(a->ResetPending(), reset) << "no invalidation";
  EXPECT_EQ(saved(dir).NeverCorrect, std::set<std::string>{"becuase"});
  type("becuase ");
  EXPECT_EQ(sim::Text(), "because becuase ");
  a->NeverCorrect("becuase");  // again: harmless
  a->NeverCorrect("");
  // The repeated word adds no second entry, and the empty one is not stored.
  EXPECT_EQ(saved(dir).NeverCorrect, std::set<std::string>{"becuase"});
}

TEST_F(Controller, ReloadedSettingsApply) {
  start();
  const auto logBefore = log().size();
  config::Config rec = config::Defaults();
  rec.Enabled = false;
  rec.LogDiagnostics = false;
  // ApplyConfig takes over the whole record, as a reload of the file would, and not single fields.
  a->ApplyConfig(rec);
  a->Retune();
  EXPECT_EQ(*a->Config(), rec);
  type("teh ");
  EXPECT_EQ(sim::Text(), "teh ");
  rec.Enabled = true;
  rec.EnableTypoMap = false;
  rec.Replacements = {{"cat", "dog"}};
  a->ApplyConfig(rec);
  // The engine has to follow the record: the typo map is off, and the new replacement turns "cat"
  // into "dog" on the next word.
  EXPECT_FALSE(a->Settings().Engine()->Settings().EnableTypoMap);
  type("cat ");
  EXPECT_EQ(sim::Text(), "teh dog ");
  // The applied record has LogDiagnostics off, yet later lines still reach the file: a reload does
  // not close a log that is already open, unlike the menu toggle.
  EXPECT_GT(log().size(), logBefore) << "the log stays open";
}

TEST_F(Controller, SettingsBeforeTheEngineIsLiveReachTheEngine) {
  start(settings(), false, /*withEngine=*/false);
  a->Retune();
  config::Config rec = *a->Config();
  rec.Replacements = {{"cat", "dog"}};
  a->ApplyConfig(rec);
  // With no engine to rebuild, the changes can only be kept in the settings. The engine given
  // later must be set up from them, which the replacement and the gap of 200 confirm.
  EXPECT_EQ(a->Settings().Engine(), nullptr);
  ASSERT_TRUE(a->SetMode("careful"));
  giveEngine();
  type("cat ");
  EXPECT_EQ(sim::Text(), "dog ");
  EXPECT_EQ(a->Settings().Engine()->Settings().AutoMinGap, 200);
}

TEST_F(Controller, SaveFailureIsReportedAndTheChangeStays) {
  start();
  std::filesystem::remove_all(dir.path / "HalvexAutoCorrect");
  // A plain file under the folder's name makes it impossible to create the folder, so the save has
  // to fail.
  std::ofstream(dir.path / "HalvexAutoCorrect") << "a file where the folder should be";
  ::testing::internal::CaptureStderr();
  // False is the new value of the setting, which was on, and does not signal the failed save; that
  // is reported on standard error only.
  EXPECT_FALSE(a->ToggleField("enabled"));
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(err.rfind("autocorrect: config save failed: ", 0), 0u) << err;
  EXPECT_FALSE(a->FieldOn("enabled"));
}

TEST_F(Controller, ConcurrentSettingsEditsAreAllKept) {
  start();
  std::vector<std::thread> ts;
  for (int i = 0; i < 4; ++i) {
    ts.emplace_back([this, i] {
      // Thread and step numbers make each word unique, so 4 times 10 gives 40 entries and a
      // smaller count would mean that one edit overwrote another.
      for (int j = 0; j < 10; ++j) a->NeverCorrect("word" + std::to_string(i) + "x" + std::to_string(j));
    });
  }
  ts.emplace_back([this] {
    for (int j = 0; j < 10; ++j) a->ToggleField("typo_map");
  });
  // Typing goes on during the edits, so the key path reads settings and engine while they are
  // being replaced.
  for (int j = 0; j < 5; ++j) ASSERT_TRUE(sim::Type("teh cat ").has_value());
  for (auto& t : ts) t.join();
  drain();
  EXPECT_EQ(a->Config()->NeverCorrect.size(), 40u);
  // The file must hold all 40 as well: an older record saved after a newer one would show up here.
  EXPECT_EQ(saved(dir).NeverCorrect.size(), 40u);
  // Ten flips are an even number, so the switch ends where it began unless one of them was lost.
  EXPECT_TRUE(a->FieldOn("typo_map"));
}

}  // namespace
}  // namespace halvex::app::testing
