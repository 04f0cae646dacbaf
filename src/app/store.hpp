// The settings store: the live settings record, the engine built for it, the
// edits the tray makes to them and whether they may be saved.
//
// Records are immutable once published: an edit copies the record under the
// store's lock, changes the copy, publishes it and saves it. The key handler
// reads the record once per key and the engine once per word, without the
// store's lock.
//
// Threads: the edits come from the tray's thread and the worker (a learned
// word); the engine loader installs the engine; any thread reads.
// Lock order: the store's lock comes first; an edit's effect (ToggleField's
// callback) may take the controller's handler lock under it.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

#include "app/queue.hpp"
#include "config/config.hpp"
#include "correct/correct.hpp"

namespace halvex::app {

using ConfigPtr = std::shared_ptr<const config::Config>;
using EnginePtr = std::shared_ptr<correct::Engine>;

class SettingsStore {
 public:
  explicit SettingsStore(config::Config rec) { publish(std::move(rec)); }

  ConfigPtr Config() const { return cfg_.load(); }
  // The live engine; null until one is installed.
  EnginePtr Engine() const { return eng_.load(); }
  // The same through a reader's own copies (see Published::Fresh).
  using ConfigCopy = Published<const config::Config>::Copy;
  using EngineCopy = Published<correct::Engine>::Copy;
  const ConfigPtr& Config(ConfigCopy& c) const { return cfg_.Fresh(c); }
  const EnginePtr& Engine(EngineCopy& c) const { return eng_.Fresh(c); }
  // The mode's name; "balanced" when the record names none.
  std::string Mode() const;
  // The checkbox setting key is on.
  bool FieldOn(std::string_view key) const;

  // Builds the live engine from e with the current settings; its dictionary
  // size. Null is ignored (0).
  std::size_t SetEngine(EnginePtr e);
  // Flips the checkbox setting key, publishes and saves the record; its new
  // value, false for no such key. effect runs under the store's lock after
  // the record is published (and the engine rebuilt for an engine setting).
  using Effect = std::function<void(const config::Toggle&, bool on, const config::Config& rec)>;
  bool ToggleField(std::string_view key, const Effect& effect);
  // Switches to mode name (and turns automatic fixes on); false for no such mode.
  bool SetMode(std::string_view name);
  // Adds word to the words never corrected.
  void NeverCorrect(std::string_view word);
  // The same for a word learned from the user; false when it was known.
  bool Learn(std::string_view word);
  // Adds the program to the ignore list, or takes it off; whether it is now ignored.
  bool ToggleIgnore(std::string_view process);
  // Adds the program to the ignore list; false when it was there already.
  bool Exclude(std::string_view process);
  // Installs a record edited as a whole (the settings window): publishes it,
  // rebuilds the engine and saves it like any other edit; "" when saved, else
  // why saving is held (the change is live but not in the file).
  std::string Edit(config::Config rec);
  // Installs a freshly loaded record; the file loaded, so saving resumes.
  // True when the engine was rebuilt for it.
  bool Apply(config::Config rec);
  // Rebuilds the engine with the current record; false without an engine.
  bool Retune();
  // The settings file on disk did not load: changes stay in memory and
  // nothing is saved over the file until a reload succeeds.
  void HoldSaves(std::string reason) { savesHeld_.store(std::make_shared<const std::string>(std::move(reason))); }
  // Why saving is held, "" while it is not.
  std::string Problem() const;

 private:
  config::Config copy() const;
  void publish(config::Config rec) { cfg_.store(std::make_shared<const config::Config>(std::move(rec))); }
  void retuneLocked(const config::Config& rec);
  void save(const config::Config& rec);

  mutable std::mutex mu_;  // serialises edits and engine rebuilds; first in the lock order
  Published<const config::Config> cfg_;
  Published<correct::Engine> eng_;
  Published<const std::string> savesHeld_;  // null while saving is allowed
};

}  // namespace halvex::app
