// The controller of the tray application: a thin composition of its parts.
//
//   KeyState      (app/step.hpp)   the keyboard hook thread's state: modifiers, the word
//                                  buffer, the focus cache, the undo chance
//   StepKey       (app/step.hpp)   what one key does, decided without threads or system calls
//   KeyGate       (app/gate.hpp)   held keys, replays and the batches not yet back
//   Typist        (app/typist.hpp) the batch queue of the typist thread
//   CardSession   (app/card.hpp)   the card on offer and on screen
//   SettingsStore (app/store.hpp)  the live settings, the engine, edits and saves
//
// Threads (see docs/architecture.md):
//   keyboard hook thread  OnKey: gathers a snapshot, runs the key step, carries out its actions
//   mouse hook thread     OnMouse: holds a click behind owed keys, or gives up fixes not started, moves the buffer
//                         (a double-click selects) and dismisses the card
//   worker thread         drains the mailbox: shows and hides the card, learns words, sends clicks held too long; the heartbeat
//   typist thread         types the jobs and sends held keys again, one batch at a time
//   tray thread           the settings operations and the read-only accessors
//
// Lock order (a lock is only ever taken while holding locks above it):
//   1. SettingsStore::mu_   settings edits and engine rebuilds
//   2. App::handlerMu_      the keyboard hook thread's state (OnKey, OnMouse, dismissals)
//   3. CardSession::mu_     the offer
//   4. KeyGate::mu_         held keys and outstanding batches
//   5. Typist::mu_          the batch queue
//   6. App::boxMu_          the worker's mailbox
// The Published values, the Signal, the Logger and the RecentFixes lock only
// themselves, and App::parkMu_ (the keys the system refused) is taken alone.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "app/card.hpp"
#include "app/clock.hpp"
#include "app/gate.hpp"
#include "app/keyboard.hpp"
#include "app/log.hpp"
#include "app/queue.hpp"
#include "app/recent.hpp"
#include "app/step.hpp"
#include "app/store.hpp"
#include "app/typist.hpp"
#include "base/error.hpp"
#include "config/config.hpp"
#include "correct/correct.hpp"
#include "text/fmt.hpp"
#include "win/card.hpp"
#include "win/hook.hpp"
#include "win/input.hpp"
#include "win/keys.hpp"
#include "win/watch.hpp"

namespace halvex::app {

// Run options of the controller.
struct Options {
  bool Watch = false;   // observe and log; never type, never swallow a key for a fix
  std::string LogPath;  // diagnostics log; empty means "autocorrect.log" in the settings folder
};

// The four modes, in menu order.
inline constexpr std::string_view kModeNames[] = {"fluent", "direct", "balanced", "careful"};

class App;

// A controller that does nothing yet: no thread runs, no hook is installed.
std::shared_ptr<App> New(config::Config settings, EnginePtr engine, Options opt);

class App {
 public:
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  // ---------------------------------------------------------------- lifecycle
  // Opens the diagnostics log when watch mode or log_diagnostics asks for it;
  // the path, or "" when neither does.
  Result<std::string> OpenLog();
  // Loads the dictionaries, builds an engine and makes it live. Slow.
  Status LoadEngine();
  // Makes the engine live with the current settings; null is ignored.
  void SetEngine(EnginePtr e);
  // Starts the worker, the typist, the card window and both hooks.
  Status Start();
  // Marks the controller started without hooks, worker or card (the menu's
  // tests and the benchmarks drive it by hand).
  void GoLive() { ready_.store(true, std::memory_order_release); }
  // Ends hooks, worker and card window; does its work once, from any thread.
  void Stop();
  // Started and an engine is live.
  bool Ready() const;
  // "words %d · fixed %d · offered %d · accepted %d · typed %d · held %d"
  std::string Stats() const;
  const Counters& Count() const { return stats_; }

  // One line in the diagnostics log; nothing is formatted while the log is off.
  template <typename... Ts>
  void Logf(fmt::format_string<const Ts&...> format, const Ts&... args) {
    if (!LogOn()) return;
    std::shared_ptr<Logger> l = logger_.load();
    if (l && l->On()) l->Line(fmt::format(format, args...));
  }
  bool LogOn() const { return logOn_.load(std::memory_order_acquire); }
  // Waits until every log line written so far is in the file.
  void FlushLog() const {
    if (std::shared_ptr<Logger> l = logger_.load()) l->Flush();
  }

  // ------------------------------------------------------ live settings (tray)
  const SettingsStore& Settings() const { return store_; }
  ConfigPtr Config() const { return store_.Config(); }
  std::string Mode() const { return store_.Mode(); }
  bool FieldOn(std::string_view key) const { return store_.FieldOn(key); }
  // Why saving is held, "" while it is not.
  std::string SettingsProblem() const { return store_.Problem(); }
  bool ToggleField(std::string_view key);
  bool SetMode(std::string_view name);
  void NeverCorrect(std::string_view word);
  // The focused program's name and whether it is now ignored; "" and false without one.
  std::pair<std::string, bool> ToggleIgnoreCurrent();
  // Stops correcting in the program (the recent corrections' "Don't fix in").
  void Exclude(std::string_view process);
  // Installs a record the settings window edited, through the same path as
  // every other change: "" when saved, else why it was not (saves are held
  // while the file on disk does not load; the change is live all the same).
  std::string ApplySettings(const config::Config& rec);
  // Installs a freshly loaded record; the file loaded, so saving resumes.
  void ApplyConfig(config::Config rec);
  void Retune();
  // The settings file on disk did not load (reason says why): the program
  // runs on the record it has, changes stay in memory, and nothing is saved
  // over the file until a reload succeeds.
  void HoldSaves(std::string reason);
  // Adds w to the kept words and saves them; `from` ends the log line
  // ("learned %q from <from>; ...").
  void LearnWord(const std::string& w, std::string_view from = "a dismissed card");

  // The fixes typed lately (automatic fixes and card choices), newest first;
  // kept in memory only. A fix undone by Backspace stays in the list.
  RecentFixes& Recent() { return recent_; }
  const RecentFixes& Recent() const { return recent_; }

  // --------------------------------------------- what the hook thread publishes
  std::string CurrentProcess() const;
  std::string LastFlagged() const;
  // The focused program may not be watched.
  bool Blocked() const { return blocked_.load(std::memory_order_acquire); }
  void NoteProcess(std::string name) { process_.store(std::make_shared<const std::string>(std::move(name))); }
  void NoteFlagged(std::string word) { lastFlagged_.store(std::make_shared<const std::string>(std::move(word))); }
  // The next key starts afresh (settings changed).
  void Invalidate() { wantReset_.store(true, std::memory_order_release); }
  bool ResetPending() const { return wantReset_.load(std::memory_order_acquire); }

  // ------------------------------------------------------------- key pipeline
  // The hooks' handlers; true swallows the event.
  bool OnKey(const win::KeyEvent& e);
  bool OnMouse(const win::MouseEvent& e);
  // Queues a job as the key handler would, standing in for no key; false when
  // the gate refuses it or it would erase more than was watched.
  bool SubmitJob(win::Replacement r);
  // Runs fn on the key state under the handler's lock (tests and benchmarks).
  void EditKeyState(const std::function<void(KeyState&)>& fn);
  // Queues fn for the worker without waiting; dropped when the queue is full.
  bool Post(std::function<void()> fn);
  // No batch queued or being typed and the gate closed.
  bool Idle() const { return gate_.Idle(); }
  // The typist has nothing queued and is not sending.
  bool TypistIdle() const { return typist_.Idle(); }

  // ------------------------------------------------------------------- parts
  const KeyGate& Gate() const { return gate_; }
  const CardSession& Card() const { return card_; }
  // The engine's keyboard on the active layout.
  const std::shared_ptr<LayoutKeyboard>& Keyboard() const { return kb_; }
  const win::Hook* KeyHook() const { return hookKey_.get(); }
  const win::Hook* MouseHook() const { return hookMouse_.get(); }
  // The worker has ended (after Stop).
  bool WorkerEnded() const { return stopped_.Closed(); }
  // Waits until the controller is stopped.
  void WaitStopped() { stop_.Wait(); }

  // Time source; tests replace it before Start.
  void SetClock(std::function<Time()> c) { clock_ = std::move(c); }
  Time Now() const { return clock_(); }
  // Period of the heartbeat's "alive" line; before Start.
  void SetHeartbeat(std::chrono::nanoseconds every) { heartbeatEvery_ = every; }

 private:
  friend std::shared_ptr<App> New(config::Config, EnginePtr, Options);
  explicit App(Options o);

  bool onKeyLocked(const win::KeyEvent& e);
  // A physical key the gate is to hold, stamped with the character it goes
  // out again as (win::ReplayChar; its release as its press went).
  win::KeyEvent heldKey(const win::KeyEvent& e);
  // Holds a key or click behind the gate, noting a give-up; whether it is held.
  bool hold(const Owed& e);
  void noteGiveUp(const HoldOutcome& h);
  // A click that reached the screen: fixes not started go, the buffer moves
  // (a double-click selects), the card goes.
  void clicked(const win::MouseEvent& m);
  // The worker's look at clicks held too long (Tick); whether one is still held.
  bool releaseHeldClicks();
  // A typed key (or a held one sent again) on its normal way: the key step.
  bool handleKey(const win::KeyEvent& e);
  // Asks the system about the focused window and refreshes the focus cache.
  FocusCheck refreshFocus(const config::Config& c, Time t);
  // Carries out a step's actions and adds its tally; the key they are for is
  // e (null for none); whether the key is swallowed. Most keys bring neither
  // actions nor counts: they cost one test.
  bool carry(KeyStep& st, const win::KeyEvent* e) {
    if (st.acts.empty() && st.tally.Empty()) return st.swallow;
    return carryOut(st, e);
  }
  bool carryOut(KeyStep& st, const win::KeyEvent* e);
  // Adds a fix just queued to the recent corrections, with the focused
  // program's name (under handlerMu_).
  void recordFix(std::string typed, std::string fixed);
  // Queues job r; e: the key it stands in for (null for none); its seq.
  std::optional<std::uint32_t> submit(win::Replacement r, const win::KeyEvent* e);
  // Tracks a key the hook saw, after reading the keyboard again from the
  // system when key-ups may have been missed.
  void followKeys(const win::KeyEvent& e, Time t);
  // The input watch's notice, on its thread: the keys are read again at the
  // next key; keys parked while the secure desktop had the input go out
  // when it returns.
  void onNotice(win::InputNotice n);
  // Keys the system refused (the secure desktop has the input) wait here.
  void park(std::vector<win::KeyInput> in, std::size_t downs);
  // Sends the parked keys once the input is ours again; gives them up, with
  // a log line and the count, when they waited too long or `last` (the stop).
  void deliverParked(bool last);
  void dropModel(std::string_view reason, Forget how = Forget::Reset);
  void worker();
  void typist();
  Result<std::string> openLog(const config::Config& c);
  // Closes the log file (log_diagnostics switched off outside watch mode).
  void closeLog();
  void closeStop();
  void logLine(const std::string& line);

  const Options opt_;
  Counters stats_;
  SettingsStore store_;
  std::shared_ptr<LayoutKeyboard> kb_;
  Typist typist_;
  KeyGate gate_;
  CardSession card_;
  std::unique_ptr<win::Hook> hookKey_;
  std::unique_ptr<win::Hook> hookMouse_;
  std::unique_ptr<win::InputWatch> watch_;

  // The keyboard hook thread's state (and the mouse hook's, and dismissals
  // from other threads), under handlerMu_.
  std::mutex handlerMu_;
  KeyState keys_;
  SettingsStore::ConfigCopy keyConfig_;  // the key handler's copies, under handlerMu_
  SettingsStore::EngineCopy keyEngine_;
  // The modifiers as the user's own keys left them, held keys included
  // (keys_.mods follows the keys handled), and the held keys down that go out
  // again as characters (key: VK << 16 | scan).
  win::Modifiers typedMods_;
  std::vector<std::pair<std::uint32_t, char32_t>> heldText_;

  // The worker's mailbox.
  std::mutex boxMu_;
  std::condition_variable boxCv_;
  Ring<std::function<void()>, kQueueCap> ui_;
  bool boxStop_ = false;  // mirrors stop_ for the worker's wait

  Signal stop_;
  Signal stopped_;
  std::once_flag once_;
  std::atomic<bool> ready_{false};
  std::atomic<bool> wantReset_{false};
  std::atomic<bool> focusStale_{false};
  std::atomic<bool> keysStale_{false};  // key-ups may have been missed: read the keyboard at the next key

  // Keys the system refused, in order, untagged; parkMu_ is taken alone.
  std::mutex parkMu_;
  std::vector<win::KeyInput> parked_;
  std::size_t parkedDowns_ = 0;  // key presses among them
  Time parkedAt_;                // when the first of them was parked
  // The mouse buttons whose press is held behind owed keys, so their release
  // is too; and those whose press sent again was held back behind a fix
  // (bit 1 << win::ButtonOf; mouse hook thread, under handlerMu_).
  std::uint8_t heldButtons_ = 0;
  std::uint8_t backButtons_ = 0;
  // The last left press that reached the screen, for telling a double-click
  // (mouse hook thread, under handlerMu_).
  struct LastPress {
    bool valid = false;
    std::uint32_t time = 0;  // its time on the win::InputTime clock
    std::int32_t x = 0, y = 0;
  };
  LastPress lastPress_;
  std::atomic<bool> blocked_{false};
  Published<const std::string> process_;
  Published<const std::string> lastFlagged_;
  Published<Logger> logger_;
  RecentFixes recent_;
  std::atomic<bool> logOn_{false};

  std::function<Time()> clock_ = [] { return Clock::now(); };
  std::chrono::nanoseconds heartbeatEvery_ = std::chrono::seconds(60);

  // Last, the worker after the other two: they end before the state they use
  // goes. None of them holds a reference to the controller, so it is never
  // destroyed on one of them.
  std::jthread heartbeatThread_;  // started and ended by the worker
  std::jthread typistThread_;
  std::jthread workerThread_;
};

}  // namespace halvex::app
