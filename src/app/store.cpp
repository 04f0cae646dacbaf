/*
 * Runs settings edits through one sequence under the store's lock: copy the current record, change
 * the copy, publish it, rebuild the engine where the edit calls for that, then save. Saving comes
 * last and does nothing while saves are held, so an edit still takes effect in memory. The engine
 * is rebuilt by deriving a tuned one from the live engine and storing it in its place. Record and
 * engine are stored separately, so a reader may briefly see a new record beside the old engine.
 */
#include "app/store.hpp"

#include "app/log.hpp"

namespace halvex::app {

config::Config SettingsStore::copy() const {
  ConfigPtr c = cfg_.load();
  return c ? *c : config::Config{};
}

std::string SettingsStore::Mode() const {
  ConfigPtr c = cfg_.load();
  if (!c || c->Mode.empty()) return "balanced";
  return c->Mode;
}

bool SettingsStore::FieldOn(std::string_view key) const {
  const config::Toggle* t = config::FindToggle(key);
  ConfigPtr c = cfg_.load();
  if (t == nullptr || !c) return false;
  return (*c).*t->field;
}

std::string SettingsStore::Problem() const {
  auto p = savesHeld_.load();
  return p ? *p : std::string();
}

// The lock covers both reading the record and storing the engine; otherwise an edit published in
// between would be missing from the engine that goes live.
std::size_t SettingsStore::SetEngine(EnginePtr e) {
  if (!e) return 0;
  std::lock_guard lk(mu_);
  const config::Config rec = copy();
  EnginePtr live = e->WithTuning(&rec.Replacements, &rec.NeverCorrect, rec.EngineTuning());
  // Counted before the move below, which leaves live null.
  const std::size_t words = live->Words();
  eng_.store(std::move(live));
  return words;
}

// The caller must hold mu_: loading the engine and storing its successor are two steps, and two
// rebuilds interleaving could put back older tuning.
void SettingsStore::retuneLocked(const config::Config& rec) {
  EnginePtr cur = eng_.load();
  if (!cur) return;
  eng_.store(cur->WithTuning(&rec.Replacements, &rec.NeverCorrect, rec.EngineTuning()));
}

bool SettingsStore::Retune() {
  std::lock_guard lk(mu_);
  if (!eng_.load()) return false;
  ConfigPtr c = cfg_.load();
  if (!c) return false;
  retuneLocked(*c);
  return true;
}

void SettingsStore::save(const config::Config& rec) {
  // Saving now would replace the user's file, which did not load, with this
  // record: one stray comma would cost every replacement and kept word.
  if (savesHeld_.load()) return;
  if (auto st = rec.Save(); !st) LogStatic("config save failed: " + st.error().message());
}

bool SettingsStore::ToggleField(std::string_view key, const Effect& effect) {
  const config::Toggle* t = config::FindToggle(key);
  if (t == nullptr) return false;
  std::lock_guard lk(mu_);
  config::Config rec = copy();
  const bool on = !(rec.*t->field);
  rec.*t->field = on;
  // Publish first: the effects read the new record.
  publish(rec);
  if (t->box.engine) retuneLocked(rec);
  // mu_ is still held and is not recursive, so the effect must not call another edit or Retune on
  // this store.
  if (effect) effect(*t, on, rec);
  save(rec);
  return on;
}

bool SettingsStore::SetMode(std::string_view name) {
  std::lock_guard lk(mu_);
  config::Config rec = copy();
  // An unknown name leaves only the local copy behind; nothing has been published yet.
  if (!rec.SetMode(name)) return false;
  rec.AutoReplace = true;
  publish(rec);
  retuneLocked(rec);
  save(rec);
  return true;
}

void SettingsStore::NeverCorrect(std::string_view word) {
  if (word.empty()) return;
  std::lock_guard lk(mu_);
  config::Config rec = copy();
  rec.AddNeverCorrect(word);
  publish(rec);
  retuneLocked(rec);
  save(rec);
}

bool SettingsStore::Learn(std::string_view word) {
  if (word.empty()) return false;
  std::lock_guard lk(mu_);
  config::Config rec = copy();
  if (rec.IsNeverCorrect(word)) return false;
  rec.AddNeverCorrect(word);
  publish(rec);
  retuneLocked(rec);
  save(rec);
  return true;
}

bool SettingsStore::ToggleIgnore(std::string_view process) {
  std::lock_guard lk(mu_);
  config::Config rec = copy();
  const bool was = rec.Ignored(process);
  if (was) {
    rec.RemoveIgnore(process);
  } else {
    rec.AddIgnore(process);
  }
  publish(rec);
  save(rec);
  return !was;
}

bool SettingsStore::Exclude(std::string_view process) {
  if (process.empty()) return false;
  std::lock_guard lk(mu_);
  config::Config rec = copy();
  if (rec.Ignored(process)) return false;
  rec.AddIgnore(process);
  publish(rec);
  save(rec);
  return true;
}

std::string SettingsStore::Edit(config::Config rec) {
  std::lock_guard lk(mu_);
  publish(rec);
  retuneLocked(rec);
  save(rec);
  return Problem();
}

bool SettingsStore::Apply(config::Config rec) {
  {
    // The inner block releases mu_ before Retune locks it again. An edit that slips in between
    // does no harm, since Retune loads whichever record is current by then.
    std::lock_guard lk(mu_);
    publish(std::move(rec));
    // Cleared only after the loaded record is published, so an edit waiting for the lock saves a
    // copy of that record, not of the one before it.
    savesHeld_.store(nullptr);
  }
  return Retune();
}

}  // namespace halvex::app
