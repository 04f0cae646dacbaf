// Live settings: the operations and accessors the tray menu uses.
#include <string>

#include "app/app.hpp"

namespace halvex::app {

std::string App::Mode() const {
  ConfigPtr c = Config();
  if (!c || c->Mode.empty()) return "balanced";
  return c->Mode;
}

bool App::FieldOn(std::string_view key) const {
  const config::Toggle* t = config::FindToggle(key);
  ConfigPtr c = Config();
  if (t == nullptr || !c) return false;
  return (*c).*t->field;
}

std::string App::CurrentProcess() const {
  auto p = process.load(std::memory_order_acquire);
  return p ? *p : std::string();
}

std::string App::LastFlagged() const {
  auto p = lastFlagged.load(std::memory_order_acquire);
  return p ? *p : std::string();
}

void App::RetuneLocked(const config::Config& rec) {
  EnginePtr cur = eng.load(std::memory_order_acquire);
  if (!cur) return;
  eng.store(cur->WithTuning(&rec.Replacements, &rec.NeverCorrect, rec.EngineTuning()), std::memory_order_release);
}

void App::Retune() {
  std::lock_guard lk(editMu);
  if (!eng.load(std::memory_order_acquire)) return;
  ConfigPtr c = Config();
  if (!c) return;
  RetuneLocked(*c);
  Invalidate();
}

void App::HoldSaves(std::string reason) {
  savesHeld.store(std::make_shared<const std::string>(std::move(reason)));
  Logf("settings file did not load, changes are kept in memory and not saved: %s", SettingsProblem());
}

std::string App::SettingsProblem() const {
  auto p = savesHeld.load();
  return p ? *p : std::string();
}

void App::SaveConfig(const config::Config& rec) {
  // Saving now would replace the user's file, which did not load, with this
  // record: one stray comma would cost every replacement and kept word.
  if (savesHeld.load()) return;
  if (auto st = rec.Save(); !st) LogStatic("config save failed: " + st.error().message());
}

bool App::ToggleField(std::string_view key) {
  const config::Toggle* t = config::FindToggle(key);
  if (t == nullptr) return false;
  bool config::Config::*f = t->field;
  std::lock_guard lk(editMu);
  ConfigPtr cur = Config();
  config::Config rec = cur ? *cur : config::Config{};
  const bool was = rec.*f;
  rec.*f = !was;
  const bool on = !was;
  // Publish first: the effects below read the new record.
  publish(rec);
  if (key == "suggest" && !on) {
    std::lock_guard hk(handlerMu);
    DismissSuggestion();
  } else if (key == "typo_map" || key == "capitalise_i" || key == "persian_half_space") {
    RetuneLocked(rec);
  } else if (key == "log_diagnostics" && on) {
    if (auto r = openLog(rec); !r) LogStatic("log: " + r.error().message());
  } else if (key == "log_diagnostics" && !opt.Watch) {
    closeLog();
  }
  Invalidate();
  SaveConfig(rec);
  return on;
}

bool App::SetMode(std::string_view name) {
  std::lock_guard lk(editMu);
  ConfigPtr cur = Config();
  config::Config rec = cur ? *cur : config::Config{};
  if (!rec.SetMode(name)) return false;
  rec.AutoReplace = true;
  publish(rec);
  RetuneLocked(rec);
  Invalidate();
  SaveConfig(rec);
  return true;
}

void App::NeverCorrect(std::string_view word) {
  if (word.empty()) return;
  std::lock_guard lk(editMu);
  ConfigPtr cur = Config();
  config::Config rec = cur ? *cur : config::Config{};
  rec.AddNeverCorrect(word);
  publish(rec);
  RetuneLocked(rec);
  SaveConfig(rec);
}

void App::LearnWord(const std::string& w, std::string_view from) {
  if (w.empty()) return;
  {
    std::lock_guard lk(editMu);
    ConfigPtr cur = Config();
    config::Config rec = cur ? *cur : config::Config{};
    if (rec.IsNeverCorrect(w)) return;
    rec.AddNeverCorrect(w);
    publish(rec);
    RetuneLocked(rec);
    SaveConfig(rec);
  }
  Logf("learned %q from %s; it will be left alone from now on", w, from);
}

std::pair<std::string, bool> App::ToggleIgnoreCurrent() {
  std::string name = CurrentProcess();
  if (name.empty()) return {"", false};
  std::lock_guard lk(editMu);
  ConfigPtr cur = Config();
  config::Config rec = cur ? *cur : config::Config{};
  const bool was = rec.Ignored(name);
  if (was) {
    rec.RemoveIgnore(name);
  } else {
    rec.AddIgnore(name);
  }
  publish(rec);
  focusStale.store(true, std::memory_order_release);
  Invalidate();
  SaveConfig(rec);
  return {name, !was};
}

void App::ApplyConfig(config::Config rec) {
  {
    std::lock_guard lk(editMu);
    publish(std::move(rec));
    savesHeld.store(nullptr);
  }
  Retune();
}

}  // namespace halvex::app
