// The controller's lifecycle: creation, the diagnostics log, the engine,
// start, stop, the heartbeat and the statistics line.
#include "app/app.hpp"

#include <chrono>

#include <unistd.h>

#include "config/files.hpp"
#include "dict/dict.hpp"
#include "text/text.hpp"
#include "win/focus.hpp"
#include "win/layout.hpp"

namespace halvex::app {

std::shared_ptr<App> New(config::Config settings, EnginePtr engine, Options opt) {
  std::shared_ptr<App> a(new App(std::move(opt)));
  a->kb = std::make_shared<LayoutKeyboard>();
  a->process.store(std::make_shared<const std::string>());
  a->lastFlagged.store(std::make_shared<const std::string>());
  a->held.reserve(kMaxHeld);
  a->reheld.reserve(kMaxHeld);
  a->publish(std::move(settings));
  a->logger.store(std::make_shared<Logger>());
  if (engine) a->SetEngine(std::move(engine));
  return a;
}

App::~App() {
  Stop();
  // The hook threads call into this controller: they end before it goes.
  hookKey.reset();
  hookMouse.reset();
}

std::string App::Stats() const {
  return text::Format("words %d · fixed %d · offered %d · accepted %d · typed %d · held %d",
                      stats.words.load(), stats.fixes.load(), stats.suggests.load(), stats.accepted.load(),
                      stats.injects.load(), stats.held.load());
}

bool App::Ready() const {
  return ready.load(std::memory_order_acquire) && eng.load(std::memory_order_acquire) != nullptr;
}

Result<std::string> App::OpenLog() {
  ConfigPtr c = Config();
  return openLog(c ? *c : config::Config{});
}

Result<std::string> App::openLog(const config::Config& c) {
  if (!opt.Watch && !c.LogDiagnostics) return std::string();
  auto dir = config::Dir();
  if (!dir) return std::unexpected(dir.error());
  if (auto st = config::files::MakeDirs(*dir); !st) return std::unexpected(st.error());
  const std::filesystem::path path =
      opt.LogPath.empty() ? *dir / "autocorrect.log" : std::filesystem::path(opt.LogPath);
  auto l = Logger::Open(path);
  if (!l) return std::unexpected(l.error());
  std::shared_ptr<Logger> old = logger.load();
  logger.store(*l, std::memory_order_release);
  logOn.store(true, std::memory_order_release);
  // A log opened earlier (log_diagnostics switched on again) ends here.
  if (old) old->Close();
  Logf("start watch=%v pid=%d", opt.Watch, static_cast<long long>(::getpid()));
  return config::files::Display(path);
}

void App::closeLog() {
  logOn.store(false, std::memory_order_release);
  std::shared_ptr<Logger> old = logger.load();
  logger.store(std::make_shared<Logger>(), std::memory_order_release);
  // Closed here, on the caller's thread, so that a hook thread still holding
  // the old logger never waits for its writer.
  if (old) old->Close();
}

Status App::LoadEngine() {
  ConfigPtr c = Config();
  config::Config rec = c ? *c : config::Config{};
  auto e = correct::LoadAndNew(kb, &rec.Replacements, &rec.NeverCorrect, rec.EngineConfig());
  if (!e) return std::unexpected(e.error());
  SetEngine(std::move(*e));
  return {};
}

void App::SetEngine(EnginePtr e) {
  if (!e) return;
  std::size_t words = 0;
  {
    std::lock_guard lk(editMu);
    ConfigPtr c = Config();
    config::Config rec = c ? *c : config::Config{};
    EnginePtr live = e->WithConfig(&rec.Replacements, &rec.NeverCorrect, rec.EngineConfig());
    words = live->Words();
    eng.store(std::move(live), std::memory_order_release);
  }
  Invalidate();
  Logf("engine live with %d dictionary entries", words);
}

Status App::Start() {
  workerThread_ = std::jthread([this] { Worker(); });
  typistThread_ = std::jthread([this] { Typist(); });

  win::PopupStart ps = win::StartPopup();
  if (!ps.err) {
    Logf("popup unavailable, ambiguous words will be skipped: %v", ps.err.error());
  } else {
    popup = std::move(ps.popup);
  }

  // The handlers hold no reference: the controller outlives its hooks (the
  // destructor ends them first), and is never destroyed on a hook thread.
  const win::HookNotice notice = [this](const std::string& msg) { Logf("%s", msg); };
  win::HookStart hm = win::StartMouseHook([this](const win::MouseEvent& e) { return OnMouse(e); }, notice);
  hookMouse = std::move(hm.hook);
  if (!hm.err) return std::unexpected(Error::Wrap("mouse hook: ", hm.err.error()));

  mods.CapsLock = win::CapsLockOn();  // the hook keeps it from here on
  win::HookStart hk = win::StartKeyHook([this](const win::KeyEvent& e) { return OnKey(e); }, notice);
  hookKey = std::move(hk.hook);
  if (!hk.err) {
    if (hookMouse) hookMouse->Close();
    return std::unexpected(Error::Wrap("keyboard hook: ", hk.err.error()));
  }

  ready.store(true, std::memory_order_release);
  Logf("hooks installed: keyboard thread %d, mouse thread %d", hookKey ? hookKey->ThreadID() : 0u,
       hookMouse ? hookMouse->ThreadID() : 0u);
  return {};
}

void App::closeStop() {
  stop.Close();
  {
    std::lock_guard lk(boxMu);
    boxStop = true;
  }
  boxCv.notify_all();
  {
    std::lock_guard lk(typeMu);
    typeStop = true;
  }
  typeCv.notify_all();
}

void App::Stop() {
  std::call_once(once, [this] {
    ready.store(false, std::memory_order_release);
    if (hookKey) hookKey->Close();
    if (hookMouse) hookMouse->Close();
    closeStop();
    // Stop run by a task of the worker or the typist leaves that thread to
    // end on its own; the destructor joins it.
    const std::thread::id self = std::this_thread::get_id();
    if (workerThread_.joinable() && workerThread_.get_id() != self) {
      stopped.Wait();
      workerThread_.join();
    }
    if (typistThread_.joinable() && typistThread_.get_id() != self) typistThread_.join();
    {
      // Keys still held go their way; nothing will type the fixes now.
      std::lock_guard lk(heldMu);
      if (!held.empty()) (void)win::ReplayAll(held);
      held.clear();
      injecting.store(false, std::memory_order_release);
    }
    if (popup && popup->Exists()) popup->Close();
    Logf("stopped %s", Stats());
    FlushLog();
  });
}

void App::Worker() {
  heartbeatThread_ = std::jthread([this] {
    while (!stop.WaitFor(heartbeatEvery)) {
      Logf("alive: %s | focus=%s blocked=%v", Stats(), CurrentProcess(), blocked.load(std::memory_order_acquire));
    }
  });

  for (;;) {
    std::function<void()> fn;
    {
      std::unique_lock lk(boxMu);
      boxCv.wait(lk, [&] { return boxStop || !ui.empty(); });
      if (boxStop) break;
      ui.pop(fn);
    }
    if (fn) fn();
  }

  heartbeatThread_.join();
  stopped.Close();
}

void App::Typist() {
  for (;;) {
    Batch b;
    {
      std::unique_lock lk(typeMu);
      typeCv.wait(lk, [&] { return typeStop || !batches.empty(); });
      if (typeStop) break;
      b = std::move(batches.front());
      batches.pop_front();
      typing = true;
    }
    bool ended = false;  // the end mark went out with the batch
    if (b.isJob) {
      if (b.target != 0) {
        const win::FocusInfo fi = win::Foreground();
        if (fi.Hwnd != b.target || win::FocusWindow(fi.Thread) != b.targetControl) {
          // The text the fix was for is no longer where the keys go.
          if (TypesFix(b.job)) {
            Logf("fix not typed: the focus moved");
            lostJob.store(b.seq, std::memory_order_release);
          }
          KeepOnlyDelimiter(b.job);
        }
      }
      const bool fix = TypesFix(b.job);
      std::vector<win::KeyInput> in = win::ReplacementInputs(b.job);
      win::TagBatch(in, win::kTagPass, b.seq);
      if (in.empty()) {
        // nothing to send
      } else if (auto st = win::SendInputs(in); !st) {
        Logf("inject failed: %v", st.error());
        if (fix) lostJob.store(b.seq, std::memory_order_release);
        win::Replacement delim = b.job;
        KeepOnlyDelimiter(delim);
        delim.Layout = 0;
        std::vector<win::KeyInput> d = win::ReplacementInputs(delim);
        win::TagBatch(d, win::kTagPass, b.seq);
        ended = !d.empty() && win::SendInputs(d).has_value();
      } else {
        ended = true;
        if (fix) stats.injects.fetch_add(1, std::memory_order_relaxed);
      }
    } else {
      std::vector<win::KeyInput> in = win::ReplayInputs(b.keys);
      win::TagBatch(in, win::kTagReplay, b.seq);
      if (in.empty()) {
        // nothing to send
      } else if (auto st = win::SendInputs(in); !st) {
        Logf("replay of %d held keys failed: %v", b.keys.size(), st.error());
      } else {
        ended = true;
      }
    }
    if (!ended) {
      std::lock_guard lk(heldMu);
      BatchEnded(b.seq);
    }
    {
      std::lock_guard lk(typeMu);
      typing = false;
    }
  }
}

win::Replacement Replacement(const capture::Closed& c, std::string text, std::int64_t erase, win::Modifiers mods) {
  win::Replacement r;
  r.Erase = erase;
  r.Text = std::move(text);
  r.DelimMods = mods;
  if (c.DelimVK != 0) {
    r.DelimVK = c.DelimVK;
    r.ExtDelim = c.Ext;
    r.DelimChar = 0;
  } else {
    r.DelimChar = c.Delim;
    r.DelimVK = 0;
    r.ExtDelim = false;
  }
  r.Layout = 0;
  return r;
}

bool IsRtl(std::string_view s) { return text::ScriptOf(s) == text::Script::Persian; }

}  // namespace halvex::app
