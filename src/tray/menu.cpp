// The tray menu's items, tasks and refreshes.
#include "tray/menu.hpp"

#include <chrono>
#include <iterator>
#include <utility>

#include "config/config.hpp"
#include "config/files.hpp"

namespace halvex::tray {

namespace {

constexpr auto kReadyPoll = std::chrono::milliseconds(500);

}  // namespace

Menu::Menu(std::shared_ptr<app::App> a, Facility& f)
    : app(std::move(a)), quit(std::make_shared<app::Signal>()), tray(f) {}

Menu::~Menu() {
  tray.Close();
  // A task may still start the command sub-tasks while the first ones are
  // joined, so collect until none is left.
  for (;;) {
    std::vector<std::thread> batch;
    {
      std::lock_guard lk(tasksMu);
      batch.swap(tasks);
    }
    if (batch.empty()) break;
    for (std::thread& t : batch) t.join();
  }
}

void Menu::spawn(void (Menu::*fn)()) {
  std::lock_guard lk(tasksMu);
  tasks.emplace_back([this, fn] { (this->*fn)(); });
}

std::vector<std::pair<Item, std::string_view>> Menu::toggles() const {
  const Item items[] = {enabled, auto_, suggest, double_, halfSpace, capitalI, typoMap, diagnostics};
  static_assert(std::size(items) == config::kToggles.size());
  std::vector<std::pair<Item, std::string_view>> out;
  for (std::size_t k = 0; k < std::size(items); ++k) out.emplace_back(items[k], config::kToggles[k].key);
  return out;
}

void Menu::ready() {
  tray.SetIcon(IconBytes());
  tray.SetTooltip(kTooltip);

  app::ConfigPtr c = app->Config();
  const config::Config rec = c ? *c : config::Defaults();

  status = tray.AddItem(kStarting, "Loading dictionaries and building the candidate index");
  tray.Disable(status);
  tray.AddSeparator();
  enabled = tray.AddCheckbox("Enabled", "Turn every correction off without quitting the app", rec.Enabled);
  auto_ = tray.AddCheckbox("Auto-replace clear typos", "Rewrite high-confidence typos the moment the word ends",
                           rec.AutoReplace);
  suggest = tray.AddCheckbox("Suggest ambiguous fixes",
                             "Show a candidate card beside the caret; Tab or Enter accepts, up/down move, 1-3 pick. "
                             "Esc dismisses and teaches the app to leave that word alone from now on",
                             rec.Suggest);
  double_ = tray.AddCheckbox("Remove double spaces", "Swallow a second space typed straight after the first",
                             rec.FixDoubleSpace);
  halfSpace = tray.AddCheckbox(
      "Persian half-space (\u0646\u06cc\u0645\u200c\u0641\u0627\u0635\u0644\u0647)",
      "Join \u0645\u06cc \u0634\u0648\u062f into \u0645\u06cc\u200c\u0634\u0648\u062f and "
      "\u06a9\u062a\u0627\u0628 \u0647\u0627 into \u06a9\u062a\u0627\u0628\u200c\u0647\u0627",
      rec.EnableHalfSpace);
  capitalI = tray.AddCheckbox("Capitalise I", "Turns a lone \"i\" into \"I\"", rec.EnableCapitalI);
  typoMap = tray.AddCheckbox("Known typo list",
                             "Apply the curated typo map, which also overrides dictionary words such as dont",
                             rec.EnableTypoMap);
  diagnostics = tray.AddCheckbox("Write diagnostics log", "Record every decision to autocorrect.log for tuning",
                                 rec.LogDiagnostics);
  tray.AddSeparator();
  const Item heading = tray.AddItem("Correction strength", "How eagerly a wrong word is rewritten");
  tray.Disable(heading);
  fluent = tray.AddItem(kModeLabels[0],
                        "Rewrite spelling, capitalise sentences and always-capital words like english or saturday, "
                        "delete doubled words and stray spaces before punctuation. For writing in a second language.");
  direct = tray.AddItem(kModeLabels[1],
                        "Always replace with the best guess, including short words and words with two mistakes. "
                        "Fastest, and an unusual name can get caught: use Leave that word alone for those.");
  balanced = tray.AddItem(kModeLabels[2], "Fix clear typos silently, offer the ambiguous ones on a card.");
  careful = tray.AddItem(kModeLabels[3], "Only rewrite what it is very sure about; everything else is offered.");
  tray.AddSeparator();
  ignore = tray.AddItem("Ignore this app", "Never inspect or type into the program that has focus");
  neverFix = tray.AddItem("Leave that word alone",
                          "Add the last word it wanted to change to your exceptions, so names stay untouched. "
                          "Pressing Esc on a card does the same thing for that card.");
  tray.Disable(neverFix);
  tray.AddSeparator();
  stats = tray.AddItem("Statistics", "Corrections made since startup");
  tray.Disable(stats);
  openFolder = tray.AddItem("Open settings folder", "Edit config.json: thresholds, ignore list, custom replacements");
  reload = tray.AddItem("Reload settings", "Re-read config.json");
  tray.AddSeparator();
  quitItem = tray.AddItem("Quit", "Remove the keyboard hook and exit");

  {
    std::lock_guard lk(tasksMu);
    for (const auto& [item, key] : toggles()) {
      tasks.emplace_back([this, item, key] { handle(item, key); });
    }
  }
  spawn(&Menu::handleIgnore);
  spawn(&Menu::handleNeverFix);
  spawn(&Menu::handleMode);
  spawn(&Menu::handleCommands);
  spawn(&Menu::refreshUntilReady);
  spawn(&Menu::refreshOnOpen);

  refresh();
}

void Menu::exit() { quit->Close(); }

void Menu::refresh() {
  app::ConfigPtr c = app->Config();
  if (!c) return;
  // A settings file that did not load is shown until a reload succeeds.
  const std::string problem = app->SettingsProblem();
  tray.SetTooltip(problem.empty() ? std::string(kTooltip) : std::string(kTooltipNotLoaded) + problem);
  const std::string_view note = problem.empty() ? std::string_view() : kStatusNotLoaded;
  if (!app->Ready()) {
    tray.SetTitle(status, std::string(kLoading) + std::string(note));
    return;
  }
  std::string text = c->Enabled ? "Correcting as you type" : "Paused";
  const std::string proc = app->CurrentProcess();
  if (!proc.empty()) {
    const bool excluded = c->Ignored(proc);
    text += excluded ? " \u2014 " + proc + " is excluded" : " \u2014 " + proc;
    tray.SetTitle(ignore, excluded ? "Allow correcting in " + proc : "Ignore " + proc);
  }
  text += note;
  tray.SetTitle(status, text);
  tray.SetTitle(stats, app->Stats());
  syncModes();
  const std::string word = app->LastFlagged();
  if (!word.empty()) {
    tray.SetTitle(neverFix, "Leave \"" + word + "\" alone");
    tray.Enable(neverFix);
  }
}

void Menu::refreshUntilReady() {
  while (tray.Sleep(kReadyPoll)) {
    refresh();
    if (app->Ready()) {
      syncChecks();
      return;
    }
  }
}

void Menu::refreshOnOpen() {
  while (tray.WaitOpening()) refresh();
}

void Menu::syncChecks() {
  for (const auto& [item, key] : toggles()) {
    if (app->FieldOn(key)) {
      tray.Check(item);
    } else {
      tray.Uncheck(item);
    }
  }
}

void Menu::syncModes() {
  const std::string mode = app->Mode();
  const std::vector<Item> items = modes();
  for (std::size_t k = 0; k < items.size(); ++k) {
    std::string title(mode == app::kModeNames[k] ? kModeMark : kModeBlank);
    title += kModeLabels[k];
    tray.SetTitle(items[k], title);
  }
}

void Menu::handle(Item it, std::string_view key) {
  while (tray.WaitClick({it}) != kNoItem) {
    if (app->ToggleField(key)) {
      tray.Check(it);
    } else {
      tray.Uncheck(it);
    }
    refresh();
  }
}

void Menu::handleIgnore() {
  while (tray.WaitClick({ignore}) != kNoItem) {
    auto [name, now] = app->ToggleIgnoreCurrent();
    if (name.empty()) continue;
    tray.SetTitle(ignore, now ? "Allow correcting in " + name : "Ignore " + name);
    refresh();
  }
}

void Menu::handleNeverFix() {
  while (tray.WaitClick({neverFix}) != kNoItem) {
    const std::string word = app->LastFlagged();
    if (word.empty()) continue;
    app->NeverCorrect(word);
    tray.SetTitle(neverFix, "Kept: " + word);
    tray.Disable(neverFix);
  }
}

void Menu::handleMode() {
  for (;;) {
    const Item got = tray.WaitClick({fluent, direct, balanced, careful});
    if (got == kNoItem) return;
    const std::vector<Item> items = modes();
    for (std::size_t k = 0; k < items.size(); ++k) {
      if (items[k] == got) app->SetMode(app::kModeNames[k]);
    }
    syncModes();
  }
}

void Menu::handleCommands() {
  spawn(&Menu::serveOpenFolder);
  spawn(&Menu::serveReload);
  while (tray.WaitClick({quitItem}) != kNoItem) tray.Quit();
}

void Menu::serveOpenFolder() {
  while (tray.WaitClick({openFolder}) != kNoItem) openSettingsFolder();
}

void Menu::serveReload() {
  while (tray.WaitClick({reload}) != kNoItem) reloadSettings();
}

void Menu::openSettingsFolder() {
  Result<std::filesystem::path> dir = config::Dir();
  if (!dir) return;
  if (!config::files::makeDirs(*dir)) return;
  if (browse) (void)browse(*dir);
}

void Menu::reloadSettings() {
  config::Loaded loaded = config::Load();
  if (loaded.config && !loaded.error) {
    app->ApplyConfig(std::move(*loaded.config));
    app->Retune();
  } else if (!loaded.config) {
    // The file on disk no longer loads: keep the current record, and keep
    // it from being saved over the user's edits.
    app->HoldSaves(loaded.error ? loaded.error->message() : std::string("unknown error"));
  }
  syncChecks();
  syncModes();
  refresh();
}

Status Start(std::shared_ptr<app::App> a, Facility& f, const Loop& loop) {
  Menu m(std::move(a), f);
  Status st = loop(f, [&m] { m.ready(); }, [&m] { m.exit(); });
  // A loop that could not run never calls exit; waiting would hang.
  if (!st) return st;
  m.quit->Wait();
  return {};
}

Status Start(std::shared_ptr<app::App> a) {
  Facility f;
  return Start(std::move(a), f, Run);
}

}  // namespace halvex::tray
