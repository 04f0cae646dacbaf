// The tray menu's entries and what they do.
#include "tray/menu.hpp"

#include <iterator>
#include <utility>

#include "config/config.hpp"
#include "config/files.hpp"
#include "startup/startup.hpp"
#include "tray/recent.hpp"
#include "tray/welcome.hpp"

namespace halvex::tray {

namespace {

// Tooltips of the mode items, in menu order.
constexpr std::string_view kModeTips[] = {
    "Rewrite spelling, capitalise sentences and always-capital words like english or saturday, "
    "delete doubled words and stray spaces before punctuation. For writing in a second language.",
    "Always replace with the best guess, including short words and words with two mistakes. "
    "Fastest, and an unusual name can get caught: use Leave that word alone for those.",
    "Fix clear typos silently, offer the ambiguous ones on a card.",
    "Only rewrite what it is very sure about; everything else is offered.",
};
// One index k runs through all three arrays when the mode items are built, so unequal lengths stop
// the build. The check can't see order: a mode that is added or moved has to change at the same
// position in each array.
static_assert(std::size(kModeTips) == std::size(kModeLabels) && std::size(kModeLabels) == std::size(app::kModeNames));

// An entry is enabled exactly when it has an action, so leaving the action out is how a caller
// gets a greyed line. The flag is read before the action is moved, because a moved-from
// std::function has an unspecified state.
Entry item(std::string title, std::string_view tooltip, std::function<void()> action = {}) {
  const bool enabled = static_cast<bool>(action);
  return Entry{Entry::Kind::Plain, std::move(title), std::string(tooltip), false, enabled, std::move(action)};
}

Entry separator() { return Entry{Entry::Kind::Separator, {}, {}, false, false, {}}; }

}  // namespace

Menu::Menu(std::shared_ptr<app::App> a)
    : startupOn([] { return startup::Enabled(); }),
      setStartup([](bool on) { return on ? startup::Enable() : startup::Disable(); }),
      app_(std::move(a)) {
  // These two capture this, as do the closures in Hooks and Entries, so a Menu has to stay at one
  // address for as long as any of them can run.
  welcome = [this] { return TakeWelcome(); };
  showSettings = [this] { openWindow(); };
}

// A controller without a record counts as not due. The flag is cleared on a copy that goes back
// whole through ApplySettings, and the result of that call does not change the answer.
bool Menu::TakeWelcome() {
  app::ConfigPtr c = app_->Config();
  if (!c || !WelcomeDue(*c, StartedAtSignIn())) return false;
  config::Config rec = *c;
  rec.WelcomePending = false;
  (void)app_->ApplySettings(rec);
  return true;
}

// The hooks call back into this Menu and must not outlive it. startupOn and setStartup are copied
// as they stand, so replacing them later does not reach hooks already handed out.
SettingsHooks Menu::Hooks() {
  SettingsHooks h;
  h.current = [this] {
    app::ConfigPtr c = app_->Config();
    return c ? *c : config::Defaults();
  };
  h.apply = [this](const config::Config& rec) {
    const std::string problem = app_->ApplySettings(rec);
    marked_ = true;
    // An empty string tells the window that the change was saved; otherwise the prefix says that
    // it holds for now only.
    return problem.empty() ? std::string() : std::string(kNotSaved) + problem;
  };
  h.startupOn = startupOn;
  h.setStartup = setStartup;
  h.recent = [this] { return app_->Recent().Last(); };
  return h;
}

void Menu::openWindow() {
  // The window runs its own loop under this action; a second ask while it
  // is open brings it to the front.
  if (!showWindow) return;
  // A second ask arrives on the same thread, from inside the outer showWindow call. It returns
  // without touching windowOpen_, which the outer call clears when the window closes.
  if (windowOpen_) {
    (void)showWindow(Hooks());
    return;
  }
  windowOpen_ = true;
  if (auto st = showWindow(Hooks()); !st) app_->Logf("settings window: {}", st.error());
  windowOpen_ = false;
}

// Builds the line in parts: the state, then the program if there is one, then the load problem.
// With notepad.exe focused and ignored while correction is on, it reads "Correcting as you type —
// notepad.exe is excluded".
std::string Menu::status(bool ready, const config::Config& c, const std::string& proc) const {
  std::string text;
  if (!ready) {
    text = kLoading;
  } else {
    text = c.Enabled ? "Correcting as you type" : "Paused";
    if (!proc.empty()) text += c.Ignored(proc) ? " \u2014 " + proc + " is excluded" : " \u2014 " + proc;
  }
  // A settings file that did not load is shown until a reload succeeds.
  if (!app_->SettingsProblem().empty()) text += kStatusNotLoaded;
  return text;
}

// Builds the whole list afresh from the controller. The actions hold this and small values by
// copy, so they may run after this call returns but not after the Menu is gone.
std::vector<Entry> Menu::Entries() {
  const bool ready = app_->Ready();
  app::ConfigPtr c = app_->Config();
  if (!c) c = std::make_shared<const config::Config>(config::Defaults());
  const std::string proc = ready ? app_->CurrentProcess() : std::string();
  // Both memories only move forward: marked_ is never cleared, and named_ keeps the last program
  // seen when none is reported now.
  if (ready) marked_ = true;
  if (!proc.empty()) named_ = proc;

  std::vector<Entry> out;
  out.push_back(item(status(ready, *c, proc), "Loading dictionaries and building the candidate index"));
  out.push_back(separator());
  // The checkboxes: one for each row of config::kSettings that has a title.
  for (const config::Toggle& t : config::kToggles) {
    // The action keeps this view and not a copy of the text, so the characters of the key must
    // outlive the entries.
    const std::string_view key = t.key;
    out.push_back(Entry{Entry::Kind::Checkbox, std::string(t.box.title), std::string(t.box.tooltip),
                        app_->FieldOn(key), true, [this, key] { app_->ToggleField(key); }});
  }
  out.push_back(separator());
  out.push_back(item("Correction strength", "How eagerly a wrong word is rewritten"));
  const std::string mode = app_->Mode();
  for (std::size_t k = 0; k < std::size(kModeLabels); ++k) {
    std::string title(kModeLabels[k]);
    // Until marked_ is set the labels stand bare, so no mode is shown as chosen before the
    // controller is ready or the user has changed something. After that the chosen one gets the
    // tick and the others get blanks in its place.
    if (marked_) title.insert(0, mode == app::kModeNames[k] ? kModeMark : kModeBlank);
    out.push_back(item(std::move(title), kModeTips[k], [this, k] {
      app_->SetMode(app::kModeNames[k]);
      marked_ = true;
    }));
  }
  out.push_back(separator());
  out.push_back(item(named_.empty()                ? std::string("Ignore this app")
                     : c->Ignored(named_)          ? "Allow correcting in " + named_
                                                   : "Ignore " + named_,
                     "Never inspect or type into the program that has focus", [this] {
                       // An empty name means there was no program to switch, and the item then
                       // keeps the name it had.
                       if (std::string name = app_->ToggleIgnoreCurrent().first; !name.empty()) named_ = name;
                     }));
  constexpr std::string_view kNeverFixTip =
      "Add the last word it wanted to change to your exceptions, so names stay untouched. "
      "Pressing Esc on a card does the same thing for that card.";
  // The word is named only when the controller is ready and has flagged one; otherwise the item
  // has no action and is therefore disabled.
  if (const std::string word = app_->LastFlagged(); ready && !word.empty()) {
    out.push_back(
        item("Leave \"" + word + "\" alone", kNeverFixTip, [this] { app_->NeverCorrect(app_->LastFlagged()); }));
  } else {
    out.push_back(item("Leave that word alone", kNeverFixTip));
  }
  out.push_back(RecentMenu(app_->Recent().Last(), *c,
                           RecentActions{[this](const std::string& w) { app_->NeverCorrect(w); },
                                         [this](const std::string& p) { app_->Exclude(p); }}));
  out.push_back(separator());
  out.push_back(item(ready ? app_->Stats() : std::string("Statistics"), "Corrections made since startup"));
  out.push_back(item(std::string(kSettingsItem),
                     "The mode, the switches, your exceptions, replacements and excluded programs, recent corrections",
                     [this] { openWindow(); }));
  // Read once per build, so the action asks for the opposite of what the user saw: a ticked box
  // calls setStartup(false).
  const bool atSignIn = startupOn && startupOn();
  out.push_back(Entry{Entry::Kind::Checkbox, std::string(kStartupItem),
                      "Start Halvex AutoCorrect when you sign in to Windows", atSignIn, static_cast<bool>(setStartup),
                      [this, atSignIn] {
                        if (!setStartup) return;
                        if (auto st = setStartup(!atSignIn); !st) {
                          app_->Logf("start at sign-in: {}", st.error());
                          Alert("Halvex AutoCorrect", "Start at sign-in could not be changed: " + st.error().message());
                        }
                      }});
  out.push_back(item("Open settings folder", "Edit config.json: thresholds, ignore list, custom replacements", [this] {
    // This join holds the tray's thread until the previous folder request is done. opener_ is the
    // last member declared and so the first destroyed, which makes a closing Menu wait for its
    // thread while browse still exists.
    if (opener_.joinable()) opener_.join();  // one at a time
    opener_ = std::jthread([this] { openSettingsFolder(); });
  }));
  out.push_back(item("Reload settings", "Re-read config.json", [this] { reloadSettings(); }));
  out.push_back(separator());
  // Only raises the flag; the loop ends by looking at Quitting() once the action has returned.
  out.push_back(item("Quit", "Remove the keyboard hook and exit", [this] { quit_ = true; }));
  return out;
}

std::string Menu::Tooltip() const {
  const std::string problem = app_->SettingsProblem();
  return problem.empty() ? std::string(kTooltip) : std::string(kTooltipNotLoaded) + problem;
}

// Runs on opener_'s thread. The folder is created first so that the browser has something to open,
// and a failure at any step ends the request silently.
void Menu::openSettingsFolder() {
  Result<std::filesystem::path> dir = config::Dir();
  if (!dir) return;
  if (!config::files::MakeDirs(*dir)) return;
  if (browse) (void)browse(*dir);
}

// There are three outcomes: a record without an error is applied, no record puts saving on hold
// with the reason, and a record that comes with an error leaves the current one in place.
void Menu::reloadSettings() {
  config::Loaded loaded = config::Load();
  if (loaded.config && !loaded.error) {
    app_->ApplyConfig(std::move(*loaded.config));
    app_->Retune();
  } else if (!loaded.config) {
    // The file on disk no longer loads: keep the current record, and keep
    // it from being saved over the user's edits.
    app_->HoldSaves(loaded.error ? loaded.error->message() : std::string("unknown error"));
  }
  marked_ = true;
}

// The Menu lives on this stack frame, so the loop must drop its entries and hooks before it
// returns.
Status Start(std::shared_ptr<app::App> a, const Loop& loop) {
  Menu m(std::move(a));
  return loop(m);
}

Status Start(std::shared_ptr<app::App> a) { return Start(std::move(a), Run); }

}  // namespace halvex::tray
