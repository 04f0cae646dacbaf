// Live settings: the tray's operations on the settings store and their
// effects on the rest of the controller.
#include <string>

#include "app/app.hpp"

namespace halvex::app {

// Empty when no name is stored, which ToggleIgnoreCurrent takes as nothing to toggle.
std::string App::CurrentProcess() const {
  auto p = process_.load();
  return p ? *p : std::string();
}

std::string App::LastFlagged() const {
  auto p = lastFlagged_.load();
  return p ? *p : std::string();
}

void App::Retune() {
  if (store_.Retune()) Invalidate();
}

void App::HoldSaves(std::string reason) {
  store_.HoldSaves(std::move(reason));
  Logf("settings file did not load, changes are kept in memory and not saved: {}", SettingsProblem());
}

// Returns the new state of the switch. An unknown key also gives false, so the result alone does
// not tell it from a switch turned off.
bool App::ToggleField(std::string_view key) {
  if (config::FindToggle(key) == nullptr) return false;
  const bool on = store_.ToggleField(key, [&](const config::Toggle& t, bool now, const config::Config& rec) {
    if (t.key == "suggest" && !now) {
      // The card is dismissed under handlerMu_, here and in ApplySettings.
      std::lock_guard hk(handlerMu_);
      card_.Dismiss();
    } else if (t.key == "log_diagnostics" && now) {
      // Opened from rec, the record handed to this callback. A failure is only reported on
      // standard error; the switch stays on.
      if (auto r = openLog(rec); !r) LogStatic("log: " + r.error().message());
    } else if (t.key == "log_diagnostics" && !opt_.Watch) {
      // In watch mode the log stays open even when the switch goes off.
      closeLog();
    }
    Invalidate();
  });
  return on;
}

bool App::SetMode(std::string_view name) {
  if (!store_.SetMode(name)) return false;
  Invalidate();
  return true;
}

void App::NeverCorrect(std::string_view word) { store_.NeverCorrect(word); }

void App::LearnWord(const std::string& w, std::string_view from) {
  if (!store_.Learn(w)) return;
  Logf("learned {} from {}; it will be left alone from now on", text::Quoted(w), from);
}

std::pair<std::string, bool> App::ToggleIgnoreCurrent() {
  std::string name = CurrentProcess();
  if (name.empty()) return {"", false};
  const bool ignored = store_.ToggleIgnore(name);
  // Set before Invalidate, as in Exclude and ApplySettings, so the changed program list is already
  // flagged when that runs.
  focusStale_.store(true, std::memory_order_release);
  Invalidate();
  return {name, ignored};
}

void App::Exclude(std::string_view process) {
  if (!store_.Exclude(process)) return;
  focusStale_.store(true, std::memory_order_release);
  Invalidate();
}

std::string App::ApplySettings(const config::Config& rec) {
  // Taken before Edit, since the log is opened or closed only when LogDiagnostics differs between
  // the old record and rec.
  const ConfigPtr was = store_.Config();
  std::string problem = store_.Edit(rec);
  // The effects ToggleField has for the same switches.
  if (!rec.Suggest) {
    std::lock_guard hk(handlerMu_);
    card_.Dismiss();
  }
  if (was && rec.LogDiagnostics != was->LogDiagnostics) {
    if (rec.LogDiagnostics) {
      if (auto r = openLog(rec); !r) LogStatic("log: " + r.error().message());
    } else if (!opt_.Watch) {
      closeLog();
    }
  }
  focusStale_.store(true, std::memory_order_release);
  Invalidate();
  // The effects above are applied whether or not Edit reported a problem.
  return problem;
}

void App::ApplyConfig(config::Config rec) {
  if (store_.Apply(std::move(rec))) Invalidate();
}

}  // namespace halvex::app
