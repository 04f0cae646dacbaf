// The controller of the tray application: key and mouse handlers, the word
// check and the typing jobs, the key gate, the suggestion card's keys and the
// live settings.
//
// Threads (see docs/architecture.md):
//   keyboard hook thread  OnKey; owns buf, mods, focus, sugg, layoutDirty, kb's layout; calls Check
//   mouse hook thread     OnMouse; resets buf and dismisses the card
//   worker thread         drains ui: shows/hides the card, learns words
//   typist thread         types the jobs and sends held keys again, one batch at a time
//   heartbeat             one "alive" log line per period
//   any thread            the settings operations (from the tray's thread), Stats and the accessors
// OnKey, OnMouse and card dismissals from other threads are serialised by
// handlerMu. Settings records are immutable once published in cfg: an edit
// copies the record under editMu, changes the copy and publishes it. The key
// handler reads cfg once per key and eng once per word.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "app/keyboard.hpp"
#include "app/log.hpp"
#include "app/queue.hpp"
#include "base/error.hpp"
#include "capture/buffer.hpp"
#include "config/config.hpp"
#include "correct/correct.hpp"
#include "text/format.hpp"
#include "win/card.hpp"
#include "win/hook.hpp"
#include "win/input.hpp"
#include "win/keys.hpp"

namespace halvex::app {

// Run options of the controller.
struct Options {
  bool Watch = false;   // observe and log; never type, never swallow a key for a fix
  std::string LogPath;  // diagnostics log; empty means "autocorrect.log" in the settings folder
};

// The controller's time: a clock that no change of the wall clock moves.
using Clock = std::chrono::steady_clock;
using Time = Clock::time_point;

inline constexpr std::chrono::milliseconds kGateTimeout{250};   // a fix not yet typed by then is given up
inline constexpr std::chrono::milliseconds kGateGiveUp{2000};   // batches not back by then are given up
inline constexpr std::chrono::milliseconds kFocusRefresh{250};  // the focus cache is trusted this long
inline constexpr std::chrono::milliseconds kCardTimeout{4000};  // a card takes keys this long
inline constexpr std::size_t kMaxHeld = 4096;                   // events held while fixes are typed
inline constexpr std::size_t kQueueCap = 8;                     // jobs and ui

// The statistics counters.
struct Counters {
  std::atomic<std::int64_t> words{0};      // closed words handed to the engine
  std::atomic<std::int64_t> fixes{0};      // fixes and tightenings queued
  std::atomic<std::int64_t> suggests{0};   // cards offered
  std::atomic<std::int64_t> accepted{0};   // card choices queued
  std::atomic<std::int64_t> injects{0};    // jobs typed without error
  std::atomic<std::int64_t> held{0};       // keys taken from the held list, and swallowed second spaces
  std::atomic<std::int64_t> gateAbort{0};  // gates that timed out
  std::atomic<std::int64_t> skipped{0};    // fixes refused for text that was not watched
};

// What the key handler knows about the focused window.
struct FocusCache {
  std::uintptr_t hwnd = 0;
  std::uintptr_t control = 0;   // the focused control of that window
  std::uint64_t serial = 0;     // win::FocusSerial() when the cache was filled
  std::uint32_t thread = 0;
  std::uintptr_t layout = 0;
  bool blocked = false;
  Time at;  // when the cache was filled
  std::string name;
};

// The card on offer; the default value means none.
struct Suggestion {
  bool active = false;
  Time at;
  std::vector<std::string> items;
  capture::Closed closed;
  std::string source;
  win::Modifiers mods;
  std::int64_t erase = 0;
  std::uint64_t id = 0;  // which card; the worker marks it shown
};

// The last automatic fix while Backspace may still undo it, when active: the
// fix and its delimiter are on screen, and nothing was typed, clicked or
// focused since.
struct UndoChance {
  bool active = false;
  std::int64_t erase = 0;  // characters the fix typed, its delimiter included
  std::string restore;     // what the fix erased, as it was typed
  std::string fixed;       // what the fix typed in its place, without the delimiter
  capture::Closed closed;  // the word the fix closed
  int seen = 0;            // characters the buffer had watched before the delimiter
  std::uint32_t seq = 0;   // the fix's job
};

// One batch for the typist: a job to type, or held keys to send again.
struct Batch {
  std::uint32_t seq = 0;
  bool isJob = false;
  win::Replacement job;
  std::vector<win::KeyEvent> keys;
  Time queuedAt;
  std::uintptr_t target = 0;         // the window the job was decided in
  std::uintptr_t targetControl = 0;  // and its focused control
};

// The four modes, in menu order.
inline constexpr std::string_view kModeNames[] = {"fluent", "direct", "balanced", "careful"};

class App;
using ConfigPtr = std::shared_ptr<const config::Config>;
using EnginePtr = std::shared_ptr<correct::Engine>;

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
  // Starts the worker, the card window and both hooks.
  Status Start();
  // Ends hooks, worker and card window; does its work once, from any thread.
  void Stop();
  // "words %d · fixed %d · offered %d · accepted %d · typed %d · held %d"
  std::string Stats() const;
  // Started and an engine is live.
  bool Ready() const;

  // One line in the diagnostics log; nothing is formatted while the log is off.
  template <typename... Ts>
  void Logf(std::string_view fmt, const Ts&... args) {
    if (!logOn.load(std::memory_order_acquire)) return;
    std::shared_ptr<Logger> l = logger.load(std::memory_order_acquire);
    if (l && l->On()) l->Line(text::Format(fmt, args...));
  }

  // Waits until every log line written so far is in the file.
  void FlushLog() const {
    if (std::shared_ptr<Logger> l = logger.load()) l->Flush();
  }

  // ------------------------------------------------------ live settings (tray)
  ConfigPtr Config() const { return cfg.load(std::memory_order_acquire); }
  std::string Mode() const;
  bool FieldOn(std::string_view key) const;
  std::string CurrentProcess() const;
  std::string LastFlagged() const;
  void Invalidate() { wantReset.store(true, std::memory_order_release); }
  bool ToggleField(std::string_view key);
  bool SetMode(std::string_view name);
  void NeverCorrect(std::string_view word);
  // The focused program's name and whether it is now ignored; "" and false without one.
  std::pair<std::string, bool> ToggleIgnoreCurrent();
  // Installs a freshly loaded record; the file loaded, so saving resumes.
  void ApplyConfig(config::Config rec);
  void Retune();
  // The settings file on disk did not load (reason says why): the program
  // runs on the record it has, changes stay in memory, and nothing is saved
  // over the file until a reload succeeds.
  void HoldSaves(std::string reason);
  // Why saving is held, "" while it is not.
  std::string SettingsProblem() const;
  // Rebuilds the engine from rec without invalidating; editMu must be held.
  void RetuneLocked(const config::Config& rec);
  void SaveConfig(const config::Config& rec);

  // ------------------------------------------------------------- key pipeline
  bool OnKey(const win::KeyEvent& e);
  bool OnMouse(const win::MouseEvent& e);
  void TrackModifiers(const win::KeyEvent& e);
  // Whether the focused window may be watched, and its layout.
  std::pair<bool, std::uintptr_t> Security(const config::Config& c);
  void FeedVirtual(const win::KeyEvent& e);
  void DropModel(std::string_view reason);
  void DismissSuggestion();
  // Queues fn for the worker without waiting; dropped when the queue is full.
  bool Post(std::function<void()> fn);

  // ------------------------------------------------- word check and hand-off
  bool Check(const config::Config& c, std::uintptr_t layout, const capture::Closed& cl);
  // Keeps what Backspace needs to undo the fix just queued for cl.
  void NoteFix(const capture::Closed& cl, std::int64_t erase, const std::string& typed, int seen);
  // Backspace right after an automatic fix: queues the job that puts back
  // what was typed, without the delimiter; true when it is queued (the
  // Backspace is then swallowed).
  bool UndoFix(std::uintptr_t layout);
  bool Offer(std::vector<std::string> texts, const std::string& source, std::int64_t erase,
             const capture::Closed& cl);
  bool Submit(win::Replacement r);
  void Worker();
  void Typist();
  // No batch queued or being typed and the gate closed.
  bool Idle();

  // ---------------------------------------------------------------- key gate
  // The gate is open from the first job until every batch has passed the
  // hook and no held key is left. Physical keys are held while it is open,
  // replayed keys behind a job typed after them are held back; the hook
  // itself sees each batch's end by its tag and moves on. heldMu guards all
  // of it.
  // Holds a physical key; false when the gate is closed (or was given up).
  bool Hold(const win::KeyEvent& e);
  // The hook saw the last event of batch seq (or the typist could not send
  // it). A seq that is not outstanding is ignored.
  void BatchEnded(std::uint32_t seq);
  // Some event of batch seq came back through the hook.
  void BatchSeen(std::uint32_t seq);
  // Turns the jobs that the typist has not started and that were queued
  // before that time into their delimiters alone; how many.
  int CancelUnstarted(Time queuedBefore);
  // Queues a batch for the typist (heldMu held); its seq.
  std::uint32_t QueueBatch(Batch b);
  // Sends the held keys again as one batch (heldMu held; held not empty).
  void ReplayHeld();
  // A batch is inside the system call.
  bool TypistBusy();

  // ---------------------------------------------------------- card interaction
  bool PopupTakeover(const win::KeyEvent& e);
  bool AcceptSuggestion(int i);
  void RejectSuggestion();
  // Adds w to the kept words and saves them; `from` ends the log line
  // ("learned %q from <from>; ...").
  void LearnWord(const std::string& w, std::string_view from = "a dismissed card");

  // ------------------------------------------------------------------- state
  const Options opt;
  Published<const config::Config> cfg;
  Published<correct::Engine> eng;
  std::unique_ptr<win::Hook> hookKey;
  std::unique_ptr<win::Hook> hookMouse;
  std::shared_ptr<win::Popup> popup;

  // The worker's mailbox.
  std::mutex boxMu;
  std::condition_variable boxCv;
  Ring<std::function<void()>, kQueueCap> ui;
  bool boxStop = false;  // mirrors stop for the worker's wait

  // The typist's queue: batches not yet started, in order.
  std::mutex typeMu;
  std::condition_variable typeCv;
  std::deque<Batch> batches;
  bool typing = false;   // a batch is being sent
  bool typeStop = false;

  Signal stop;
  Signal stopped;
  std::once_flag once;
  std::atomic<bool> ready{false};
  std::atomic<bool> injecting{false};
  std::atomic<bool> wantReset{false};
  std::atomic<bool> focusStale{false};
  std::atomic<bool> blocked{false};
  Published<const std::string> process;
  Published<const std::string> lastFlagged;
  Counters stats;

  // Owned by the keyboard hook thread (under handlerMu).
  std::mutex handlerMu;
  win::Modifiers mods;
  capture::Buffer buf;
  std::shared_ptr<LayoutKeyboard> kb;
  FocusCache focus;
  Suggestion sugg;
  bool layoutDirty = false;
  UndoChance undo;
  // How often each fix was undone in this run, by what it restored and what
  // it had typed; a fix undone twice teaches its word.
  std::map<std::pair<std::string, std::string>, int> undoneFixes;

  std::mutex heldMu;
  std::vector<win::KeyEvent> held;    // owed to the screen, in typed order
  std::vector<win::KeyEvent> reheld;  // replayed keys held back behind a later job
  struct OutstandingBatch {
    std::uint32_t seq = 0;
    bool isJob = false;
    bool seen = false;           // some of its events came back through the hook
    bool hasTrigger = false;     // the job stands in for a swallowed delimiter key
    win::KeyEvent trigger;
  };
  std::vector<OutstandingBatch> outstanding;  // queued or sent, end not yet seen
  int jobsOut = 0;                            // jobs among them
  std::uint32_t nextSeq = 1;
  std::uint32_t lastJob = 0;  // the seq of the job Submit queued last
  Time gateOpened;
  // The seq of the last job that the typist typed only in part or not at all.
  std::atomic<std::uint32_t> lostJob{0};

  // The card on screen: the id of the last card the worker showed.
  std::atomic<std::uint64_t> cardShown{0};
  std::uint64_t nextCard = 0;
  bool winKey = false;  // a Windows key is down (hook thread)
  // The key being handled when a fix is submitted: its delimiter, swallowed.
  const win::KeyEvent* trigger = nullptr;

  Published<Logger> logger;
  std::atomic<bool> logOn{false};

  // Why settings are not saved (HoldSaves); null while saving is allowed.
  Published<const std::string> savesHeld;

  // Serialises settings edits and engine rebuilds.
  std::mutex editMu;

  // Time source; tests replace it before Start.
  std::function<Time()> clock = [] { return Clock::now(); };
  Time Now() const { return clock(); }
  // Period of the heartbeat's "alive" line.
  std::chrono::nanoseconds heartbeatEvery = std::chrono::seconds(60);

 private:
  friend std::shared_ptr<App> New(config::Config, EnginePtr, Options);
  explicit App(Options o) : opt(std::move(o)) {}

  bool onKeyLocked(const win::KeyEvent& e);
  // A typed key (or a held one sent again) on its normal way.
  bool handleKey(const win::KeyEvent& e);
  bool handleKeyAs(const win::KeyEvent& e);
  Result<std::string> openLog(const config::Config& c);
  // Closes the log file (log_diagnostics switched off outside watch mode).
  void closeLog();
  void publish(config::Config rec) { cfg.store(std::make_shared<const config::Config>(std::move(rec))); }
  void closeStop();

  // Last, the worker after the other two: they end before the state they use
  // goes. None of them holds a reference to the controller, so it is never
  // destroyed on one of them.
  std::jthread heartbeatThread_;  // started and ended by the worker
  std::jthread typistThread_;
  std::jthread workerThread_;
};

// Replacement for a closed word: erase count, text and the delimiter of c.
win::Replacement Replacement(const capture::Closed& c, std::string text, std::int64_t erase,
                             win::Modifiers mods);

// Shift, Ctrl, Alt (either side), Caps Lock and the Windows keys.
bool ModifierKey(std::uint32_t vk);

// Whether a job erases or types anything before its delimiter.
inline bool TypesFix(const win::Replacement& r) { return r.Erase > 0 || !r.Text.empty(); }
// Cuts a job down to its delimiter: the key that closed the word still goes out.
inline void KeepOnlyDelimiter(win::Replacement& r) {
  r.Erase = 0;
  r.Text.clear();
}

// Whether a word is written right to left: its first Latin or Persian letter decides.
bool IsRtl(std::string_view s);

}  // namespace halvex::app
