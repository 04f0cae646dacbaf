// The controller's lifecycle: creation, the diagnostics log, the engine,
// start, stop, the worker, the typist, the heartbeat and the statistics line.
#include "app/app.hpp"

#include <chrono>
#include <iterator>

#include <unistd.h>

#include "config/files.hpp"
#include "dict/dict.hpp"
#include "text/text.hpp"
#include "win/focus.hpp"
#include "win/layout.hpp"

namespace halvex::app {

App::App(Options o)
    : opt_(std::move(o)),
      store_(config::Config{}),
      kb_(std::make_shared<LayoutKeyboard>()),
      gate_(typist_, stats_),
      card_([this](std::function<void()> fn) { return Post(std::move(fn)); }, [this] { return Now(); }) {}

std::shared_ptr<App> New(config::Config settings, EnginePtr engine, Options opt) {
  std::shared_ptr<App> a(new App(std::move(opt)));
  a->NoteProcess("");
  a->NoteFlagged("");
  a->store_.Apply(std::move(settings));
  a->logger_.store(std::make_shared<Logger>());
  if (engine) a->SetEngine(std::move(engine));
  return a;
}

App::~App() {
  Stop();
  // The hook threads call into this controller: they end before it goes.
  hookKey_.reset();
  hookMouse_.reset();
}

std::string App::Stats() const {
  std::string s = fmt::format("words {} · fixed {} · offered {} · accepted {} · typed {} · held {}", stats_.words.load(), stats_.fixes.load(), stats_.suggests.load(), stats_.accepted.load(), stats_.injects.load(), stats_.held.load());
  // Keys given up are said where the user looks, not only in the log.
  if (const std::int64_t lost = stats_.keysLost.load(); lost > 0) {
    fmt::format_to(std::back_inserter(s), " · {} keys not typed: another desktop had the input", lost);
  }
  return s;
}

bool App::Ready() const { return ready_.load(std::memory_order_acquire) && store_.Engine() != nullptr; }

Result<std::string> App::OpenLog() {
  ConfigPtr c = Config();
  return openLog(c ? *c : config::Config{});
}

Result<std::string> App::openLog(const config::Config& c) {
  if (!opt_.Watch && !c.LogDiagnostics) return std::string();
  auto dir = config::Dir();
  if (!dir) return std::unexpected(dir.error());
  if (auto st = config::files::MakeDirs(*dir); !st) return std::unexpected(st.error());
  const std::filesystem::path path =
      opt_.LogPath.empty() ? *dir / "autocorrect.log" : std::filesystem::path(opt_.LogPath);
  auto l = Logger::Open(path);
  if (!l) return std::unexpected(l.error());
  std::shared_ptr<Logger> old = logger_.load();
  logger_.store(*l);
  logOn_.store(true, std::memory_order_release);
  // A log opened earlier (log_diagnostics switched on again) ends here.
  if (old) old->Close();
  Logf("start watch={} pid={}", opt_.Watch, static_cast<long long>(::getpid()));
  return config::files::Display(path);
}

void App::closeLog() {
  logOn_.store(false, std::memory_order_release);
  std::shared_ptr<Logger> old = logger_.load();
  logger_.store(std::make_shared<Logger>());
  // Closed here, on the caller's thread, so that a hook thread still holding
  // the old logger never waits for its writer.
  if (old) old->Close();
}

Status App::LoadEngine() {
  ConfigPtr c = Config();
  config::Config rec = c ? *c : config::Config{};
  auto e = correct::LoadAndNew(kb_, &rec.Replacements, &rec.NeverCorrect, rec.EngineTuning());
  if (!e) return std::unexpected(e.error());
  SetEngine(std::move(*e));
  return {};
}

void App::SetEngine(EnginePtr e) {
  if (!e) return;
  const std::size_t words = store_.SetEngine(std::move(e));
  Invalidate();
  Logf("engine live with {} dictionary entries", words);
}

Status App::Start() {
  workerThread_ = std::jthread([this] { worker(); });
  typistThread_ = std::jthread([this] { typist(); });

  win::PopupStart ps = win::StartPopup();
  if (!ps.err) {
    Logf("popup unavailable, ambiguous words will be skipped: {}", ps.err.error());
  } else {
    card_.SetPopup(std::move(ps.popup));
  }

  // The handlers hold no reference: the controller outlives its hooks (the
  // destructor ends them first), and is never destroyed on a hook thread.
  // A hook put back may have missed key-ups meanwhile.
  const win::HookNotice notice = [this](const std::string& msg) {
    keysStale_.store(true, std::memory_order_release);
    Logf("{}", msg);
  };
  win::HookStart hm = win::StartMouseHook([this](const win::MouseEvent& e) { return OnMouse(e); }, notice);
  hookMouse_ = std::move(hm.hook);
  if (!hm.err) return std::unexpected(Error::Wrap("mouse hook: ", hm.err.error()));

  {
    std::lock_guard lk(handlerMu_);
    keys_.mods.CapsLock = win::CapsLockOn();  // the hook keeps it from here on
  }
  win::HookStart hk = win::StartKeyHook([this](const win::KeyEvent& e) { return OnKey(e); }, notice);
  hookKey_ = std::move(hk.hook);
  if (!hk.err) {
    if (hookMouse_) hookMouse_->Close();
    return std::unexpected(Error::Wrap("keyboard hook: ", hk.err.error()));
  }

  // Key-ups the hooks cannot hear: the keyboard is read again when told.
  if (auto w = win::StartInputWatch([this](win::InputNotice n) { onNotice(n); }); w) {
    watch_ = std::move(*w);
  } else {
    Logf("input watch unavailable, held keys are read again after {} ms without a key: {}", kHeldUnseen.count(), w.error());
  }
  keysStale_.store(true, std::memory_order_release);

  ready_.store(true, std::memory_order_release);
  Logf("hooks installed: keyboard thread {}, mouse thread {}", hookKey_ ? hookKey_->ThreadID() : 0u, hookMouse_ ? hookMouse_->ThreadID() : 0u);
  return {};
}

void App::closeStop() {
  stop_.Close();
  {
    std::lock_guard lk(boxMu_);
    boxStop_ = true;
  }
  boxCv_.notify_all();
  typist_.Stop();
}

void App::Stop() {
  std::call_once(once_, [this] {
    ready_.store(false, std::memory_order_release);
    if (hookKey_) hookKey_->Close();
    if (hookMouse_) hookMouse_->Close();
    watch_.reset();
    closeStop();
    // Stop run by a task of the worker or the typist leaves that thread to
    // end on its own; the destructor joins it.
    const std::thread::id self = std::this_thread::get_id();
    if (workerThread_.joinable() && workerThread_.get_id() != self) {
      stopped_.Wait();
      workerThread_.join();
    }
    if (typistThread_.joinable() && typistThread_.get_id() != self) typistThread_.join();
    // Keys still held go their way; nothing will type the fixes now.
    gate_.Close();
    deliverParked(true);
    const std::shared_ptr<win::Popup>& popup = card_.Popup();
    if (popup && popup->Exists()) popup->Close();
    Logf("stopped {}", Stats());
    FlushLog();
  });
}

void App::worker() {
  heartbeatThread_ = std::jthread([this] {
    while (!stop_.WaitFor(heartbeatEvery_)) {
      Logf("alive: {} | focus={} blocked={}", Stats(), CurrentProcess(), Blocked());
    }
  });

  bool cardUp = false;     // a card was on offer when last looked at
  bool clickHeld = false;  // a click waited behind held keys when last looked at
  for (;;) {
    std::function<void()> fn;
    {
      std::unique_lock lk(boxMu_);
      const auto ready = [&] { return boxStop_ || !ui_.empty(); };
      // While a card is on offer the worker looks now and then whether it
      // still takes keys, and hides it when it does not; while a click is
      // held, whether it has waited too long.
      if (cardUp || clickHeld) {
        boxCv_.wait_for(lk, kCardPoll, ready);
      } else {
        boxCv_.wait(lk, ready);
      }
      if (boxStop_) break;
      if (!ui_.empty()) ui_.pop(fn);
    }
    if (fn) fn();
    cardUp = card_.Active() && card_.Expire(Now(), win::Foreground().Hwnd);
    clickHeld = gate_.ClickHeld() && releaseHeldClicks();
  }

  heartbeatThread_.join();
  stopped_.Close();
}

void App::typist() {
  Batch b;
  while (typist_.Next(b)) {
    bool ended = false;  // the end mark went out with the batch
    if (b.isJob) {
      if (b.target != 0) {
        const win::FocusInfo fi = win::Foreground();
        if (fi.Hwnd != b.target || win::FocusWindow(fi.Thread) != b.targetControl) {
          // The text the fix was for is no longer where the keys go.
          // Nothing is typed there, not even the delimiter: the key it
          // stands in for was typed into the window the focus left.
          Logf("{} not typed: the focus moved", TypesFix(b.job) ? "fix" : "delimiter");
          gate_.Lost(b.seq);
          b.job = win::Replacement{};
        }
      }
      const bool fix = TypesFix(b.job);
      // The job ends with the modifiers the user holds now, never a key let
      // go where the hooks could not hear it.
      const win::KeyboardNow now = win::ReadKeyboard();
      const std::optional<std::uint8_t> heldNow = now.Known ? std::optional<std::uint8_t>(now.Mods.Held) : std::nullopt;
      std::vector<win::KeyInput> in = win::ReplacementInputs(b.job, heldNow);
      win::TagBatch(in, win::kTagPass, b.seq);
      if (in.empty()) {
        // nothing to send
      } else if (auto st = win::SendInputs(in); !st) {
        Logf("inject failed: {}", st.error());
        if (fix) gate_.Lost(b.seq);
        win::Replacement delim = b.job;
        KeepOnlyDelimiter(delim);
        delim.Layout = 0;
        std::vector<win::KeyInput> d = win::ReplacementInputs(delim, heldNow);
        win::TagBatch(d, win::kTagPass, b.seq);
        ended = !d.empty() && win::SendInputs(d).has_value();
        if (!ended && (delim.DelimVK != 0 || delim.DelimChar != 0)) {
          // The key the fix stood in for waits for the input to return.
          park(win::ReplacementInputs(delim, std::uint8_t{0}), 1);
        }
      } else {
        ended = true;
        if (fix) stats_.injects.fetch_add(1, std::memory_order_relaxed);
      }
    } else {
      const OwedSent sent = SendOwed(b.keys, win::kTagReplay, b.seq);
      ended = sent.endSent;
      if (!sent.st) {
        // The keys from the refused submission on wait for the input to
        // return; a click would land wherever the pointer is by then.
        std::vector<win::KeyEvent> rest;
        std::size_t downs = 0, clicks = 0;
        for (std::size_t i = sent.sent; i < b.keys.size(); ++i) {
          const Owed& o = b.keys[i];
          if (o.isMouse) {
            clicks += win::ButtonDown(o.mouse.Msg) ? 1 : 0;
            continue;
          }
          rest.push_back(o.key);
          downs += o.key.Down && !o.key.Synthetic() ? 1 : 0;
        }
        Logf("replay of {} held keys refused, they wait for the input to return: {}", rest.size(), sent.st.error());
        if (clicks > 0) Logf("{} held clicks given up: the system refused them", clicks);
        park(win::ReplayInputs(rest), downs);
      }
    }
    if (!ended) gate_.Ended(b.seq, Now());
    typist_.Done();
    b = Batch{};
  }
}

void App::onNotice(win::InputNotice n) {
  keysStale_.store(true, std::memory_order_release);
  switch (n) {
    case win::InputNotice::SessionUnlock:
    case win::InputNotice::DesktopSwitch:
    case win::InputNotice::ForegroundSeen:
      deliverParked(false);
      break;
    default:
      break;
  }
}

void App::park(std::vector<win::KeyInput> in, std::size_t downs) {
  std::lock_guard lk(parkMu_);
  if (parked_.empty()) parkedAt_ = Now();
  parked_.insert(parked_.end(), in.begin(), in.end());
  parkedDowns_ += downs;
}

void App::deliverParked(bool last) {
  std::vector<win::KeyInput> in;
  std::size_t downs = 0;
  Time at;
  {
    std::lock_guard lk(parkMu_);
    if (parked_.empty()) return;
    in.swap(parked_);
    downs = std::exchange(parkedDowns_, 0);
    at = parkedAt_;
  }
  // Puts them back in front of any parked meanwhile.
  const auto keep = [&](std::vector<win::KeyInput> keys) {
    std::lock_guard lk(parkMu_);
    keys.insert(keys.end(), parked_.begin(), parked_.end());
    parked_.swap(keys);
    parkedDowns_ += downs;
    parkedAt_ = at;
  };
  const win::KeyboardNow now = win::ReadKeyboard();
  const bool late = Now() - at > kParkedGiveUp;
  if (!late && now.Known) {
    // A modifier the keys leave down that the user no longer holds is let go
    // at their end: its key-up went where the hooks could not hear it.
    std::uint8_t down = 0;
    for (const win::KeyInput& k : in) {
      const std::uint8_t side = win::ModifierSide(k.Vk, k.Scan, (k.Flags & win::kKeyEventExtendedKey) != 0);
      if (side == 0) continue;
      down = (k.Flags & win::kKeyEventKeyUp) != 0 ? static_cast<std::uint8_t>(down & ~side) : static_cast<std::uint8_t>(down | side);
    }
    std::vector<win::KeyInput> send = in;
    const win::HeldKeys h = win::HeldKeysOf(win::Modifiers{.Held = static_cast<std::uint8_t>(down & ~now.Mods.Held)});
    for (int i = 0; i < h.n; ++i) send.push_back(win::KeyInput{h.k[i].Vk, 0, h.k[i].Flags | win::kKeyEventKeyUp});
    // Untagged: the hook takes them as input from elsewhere, and the word
    // they land in is not watched.
    if (win::SendInputs(send)) {
      Logf("{} held keys sent after the input returned", downs);
      return;
    }
  }
  if (!late && !last) {
    keep(std::move(in));
    return;
  }
  stats_.keysLost.fetch_add(static_cast<std::int64_t>(downs), std::memory_order_relaxed);
  Logf("gave up {} held keys: the system refused them while another desktop had the input ({})", downs,
       late ? "it did not return in time" : "the program stopped");
}

}  // namespace halvex::app
