// The start-up sequence of the tray application.
#include "app/run.hpp"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "app/app.hpp"
#include "base/output.hpp"
#include "config/config.hpp"
#include "win/process.hpp"

namespace halvex::app {

namespace {

constexpr const char* kInstanceName = "HalvexAutoCorrect";

// The exit status when the single-instance guard is refused: 0 when another
// copy runs (it serves the user), 1 when the check itself failed.
int refused(const Error& e) {
  if (e.Is(ErrorKind::AlreadyRunning)) {
    WriteErrLine("HalvexAutoCorrect is already running; check the tray icon");
    return 0;
  }
  WriteErrLine("startup check failed: " + e.message());
  return 1;
}

// The last interrupt or termination signal, 0 when none arrived. The signal
// handler only stores into it; the watcher thread polls it.
std::atomic<int> gSignal{0};
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void OnSignal(int sig) { gSignal.store(sig, std::memory_order_relaxed); }

// Installs the handlers for SIGINT and SIGTERM and restores the old ones when it ends.
class SignalWatch {
 public:
  explicit SignalWatch(std::shared_ptr<App> app) {
    gSignal.store(0);
    oldInt_ = std::signal(SIGINT, OnSignal);
    oldTerm_ = std::signal(SIGTERM, OnSignal);
    thread_ = std::thread([this, app = std::move(app)] {
      while (!done_.WaitFor(std::chrono::milliseconds(50))) {
        if (gSignal.exchange(0) != 0) app->Stop();
      }
    });
  }
  ~SignalWatch() {
    done_.Close();
    thread_.join();
    std::signal(SIGINT, oldInt_ == SIG_ERR ? SIG_DFL : oldInt_);
    std::signal(SIGTERM, oldTerm_ == SIG_ERR ? SIG_DFL : oldTerm_);
  }
  SignalWatch(const SignalWatch&) = delete;
  SignalWatch& operator=(const SignalWatch&) = delete;

 private:
  using Handler = void (*)(int);
  Handler oldInt_ = SIG_DFL;
  Handler oldTerm_ = SIG_DFL;
  Signal done_;
  std::thread thread_;
};

// Holds the single-instance guard and gives it back once.
class Guard {
 public:
  explicit Guard(std::function<void()> release) : release_(std::move(release)) {}
  ~Guard() { Release(); }
  void Release() {
    if (release_) {
      auto r = std::move(release_);
      release_ = nullptr;
      r();
    }
  }
  void Reset(std::function<void()> release) {
    Release();
    release_ = std::move(release);
  }

 private:
  std::function<void()> release_;
};

}  // namespace

int RunApp(bool watch, const std::string& logPath, const TrayLoop& loop, const Launch& how) {
  const bool relaunched = how.relaunched;
  // One instance at a time; a second start by the user opens the running
  // copy's settings window.
  auto lock = win::SingleInstance(kInstanceName);
  if (!lock) {
    if (lock.error().Is(ErrorKind::AlreadyRunning) && how.askRunning && !watch && !relaunched) {
      if (auto st = how.askRunning(); !st) WriteErrLine("could not reach it: " + st.error().message());
    }
    return refused(lock.error());
  }
  Guard guard(std::move(*lock));

  // Elevated relaunch. The guard is given back before the relaunch so the
  // elevated copy does not take this one for a second instance, and taken
  // again when the relaunch does not happen.
  if (!watch && !win::IsElevated()) {
    config::Loaded first = config::Load();
    if (first.config && !first.error && first.config->RequireAdmin) {
      auto exe = relaunched ? Result<std::string>(std::unexpected(Error("already relaunched once")))
                            : win::ExecutablePath();
      if (exe) {
        guard.Release();
        std::vector<std::string> args{std::string(kRelaunchMarker)};
        args.insert(args.end(), how.passOn.begin(), how.passOn.end());
        if (win::RunElevated(*exe, args)) return 0;
        auto again = win::SingleInstance(kInstanceName);
        if (!again) {
          return refused(again.error());
        }
        guard.Reset(std::move(*again));
      }
      WriteErrLine("running without admin rights: programs started as administrator will not be corrected");
    }
  }

  // Settings, or the defaults.
  config::Loaded loaded = config::Load();
  if (loaded.error) WriteErrLine("config: " + loaded.error->message());
  // No record at all means a file that is there but did not load (or no
  // settings folder): it must never be saved over with the defaults.
  const bool holdSaves = !loaded.config;
  config::Config settings = loaded.config && !loaded.error ? std::move(*loaded.config) : config::Defaults();

  // The controller.
  Options opt;
  opt.Watch = watch;
  opt.LogPath = logPath;
  std::shared_ptr<App> app = New(std::move(settings), nullptr, opt);
  if (holdSaves) {
    app->HoldSaves(loaded.error ? loaded.error->message() : std::string("unknown error"));
    WriteErrLine("settings are not saved until config.json loads again (fix it, then pick Reload settings)");
  }

  // The log.
  if (auto path = app->OpenLog(); !path) {
    WriteErrLine("diagnostics log: " + path.error().message());
  } else if (!path->empty()) {
    WriteErrLine("logging decisions to " + *path);
  }
  if (holdSaves) app->Logf("settings file did not load, changes are kept in memory and not saved: {}", app->SettingsProblem());

  // The engine, in the background.
  std::thread loader([app] {
    if (auto st = app->LoadEngine(); !st) WriteErrLine("dictionary load failed: " + st.error().message());
  });
  struct Joiner {
    std::thread& t;
    ~Joiner() {
      if (t.joinable()) t.join();
    }
  } joinLoader{loader};

  // Hooks and worker.
  if (auto st = app->Start(); !st) {
    WriteErrLine(st.error().message());
    WriteErrLine("the keyboard hook could not be installed; close other input tools and retry");
    app->Stop();
    return 1;
  }

  WriteErrLine("running from the system tray");

  // Signals stop the controller; the tray runs on this thread.
  {
    SignalWatch signals(app);
    loop(app);
  }

  // The tray has quit.
  app->Stop();
  return 0;
}

}  // namespace halvex::app
