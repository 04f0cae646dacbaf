// A controller running on the simulated desktop, with a private settings
// folder, a log file and a clock the test moves by hand.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "config/config.hpp"
#include "dict/dict.hpp"
#include "sim.hpp"

namespace halvex::app::testing {

// The dictionary, loaded once per test program and shared by every engine.
inline std::shared_ptr<const dict::Dict> sharedDict() {
  static std::shared_ptr<const dict::Dict> d = [] {
    auto r = dict::Load();
    if (!r) {
      ADD_FAILURE() << r.error().message();
      return std::make_shared<const dict::Dict>();
    }
    return std::make_shared<const dict::Dict>(std::move(*r));
  }();
  return d;
}

// A fresh temporary folder, removed by the destructor.
struct TempDir {
  std::filesystem::path path;
  TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "halvex-app-XXXXXX").string();
    path = mkdtemp(tmpl.data());
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};

// Lines of a file without their time stamps; the stamps are checked.
inline std::vector<std::string> logLines(const std::filesystem::path& p) {
  std::vector<std::string> out;
  std::ifstream in(p);
  static const std::regex stamp(R"(^\d\d:\d\d:\d\d\.\d{6} (.*)$)");
  for (std::string line; std::getline(in, line);) {
    std::smatch m;
    if (std::regex_match(line, m, stamp)) {
      out.push_back(m[1]);
    } else {
      ADD_FAILURE() << "log line without a time stamp: " << line;
    }
  }
  return out;
}

class Controller : public ::testing::Test {
 protected:
  void SetUp() override {
    sim::Reset();
    setenv("XDG_CONFIG_HOME", dir.path.c_str(), 1);
    sharedDict();
  }

  void TearDown() override {
    for (auto& r : releases) r();
    if (a) a->Stop();
    a.reset();
    sim::Reset();
  }

  // Settings of a test: the defaults with logging on, changed by tweak.
  static config::Config settings(const std::function<void(config::Config&)>& tweak = {}) {
    config::Config c = config::Defaults();
    c.LogDiagnostics = true;
    if (tweak) tweak(c);
    return c;
  }

  // Creates, opens the log of, gives an engine to and starts a controller.
  void start(config::Config c = settings(), bool watch = false, bool withEngine = true) {
    Options o;
    o.Watch = watch;
    o.LogPath = logPath().string();
    a = New(c, nullptr, o);
    a->SetClock([this] { return Time(std::chrono::nanoseconds(fakeNow.load())); });
    ASSERT_TRUE(a->OpenLog().has_value());
    if (withEngine) giveEngine();
    ASSERT_TRUE(a->Start().has_value());
  }

  // An engine built on the shared dictionary with the controller's keyboard.
  void giveEngine() {
    ConfigPtr c = a->Config();
    a->SetEngine(correct::New(sharedDict(), a->Keyboard(), &c->Replacements, &c->NeverCorrect, c->EngineTuning()));
  }

  std::filesystem::path logPath() const { return dir.path / "autocorrect.log"; }
  std::filesystem::path configPath() const { return dir.path / "HalvexAutoCorrect" / "config.json"; }
  std::vector<std::string> log() const {
    if (a) a->FlushLog();
    return logLines(logPath());
  }

  // True when some log line equals line.
  bool logged(const std::string& line) const {
    for (const auto& l : log()) {
      if (l == line) return true;
    }
    return false;
  }
  // Log lines that start with prefix.
  std::vector<std::string> logStarting(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const auto& l : log()) {
      if (l.starts_with(prefix)) out.push_back(l);
    }
    return out;
  }

  void type(std::string_view s) {
    ASSERT_TRUE(sim::Type(s).has_value()) << s;
    drain();
  }
  void keys(const std::vector<sim::Stroke>& s) {
    sim::Keys(s);
    drain();
  }

  // Waits until the worker has nothing left: no job, no open gate, every
  // earlier card command run and every replayed key processed.
  void drain() {
    for (int round = 0; round < 3; ++round) {
      ASSERT_TRUE(sim::WaitUntil([&] { return a->Idle(); }));
      std::atomic<bool> done{false};
      ASSERT_TRUE(a->Post([&] { done = true; }));
      ASSERT_TRUE(sim::WaitUntil([&] { return done.load(); }));
      sim::Settle();
    }
  }

  // Waits until the typist has nothing queued and is not sending.
  void drain_typist() {
    ASSERT_TRUE(sim::WaitUntil([&] {
      return a->TypistIdle();
    }));
    sim::Settle();
  }

  // Stalls the system's input injection until the returned function is
  // called: a job that has started waits inside the system call.
  std::function<void()> stallInjection() {
    sim::StallInjection(true);
    releases.push_back([] { sim::StallInjection(false); });
    return [] { sim::StallInjection(false); };
  }

  // Blocks the worker until the returned function is called.
  std::function<void()> blockWorker() {
    auto gate = std::make_shared<Signal>();
    auto entered = std::make_shared<std::atomic<bool>>(false);
    EXPECT_TRUE(a->Post([gate, entered] {
      entered->store(true);
      gate->Wait();
    }));
    EXPECT_TRUE(sim::WaitUntil([&] { return entered->load(); }));
    releases.push_back([gate] { gate->Close(); });
    return [gate] { gate->Close(); };
  }

  // The last submission that typed a job (it starts by releasing modifiers
  // or erasing); replays of held keys are skipped.
  // Releases of held modifiers before the job and their presses after it are
  // left out.
  static std::vector<win::KeyInput> lastJob() {
    const auto all = sim::Injections();
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
      std::vector<win::KeyInput> job = *it;
      std::size_t lead = 0;
      while (lead < job.size() && ModifierKey(job[lead].Vk) && (job[lead].Flags & win::kKeyEventKeyUp) != 0) ++lead;
      if (lead == job.size() || job[lead].Vk != win::kVkBack || job[lead].Flags != 0) continue;
      job.erase(job.begin(), job.begin() + static_cast<std::ptrdiff_t>(lead));
      while (!job.empty() && ModifierKey(job.back().Vk) && (job.back().Flags & win::kKeyEventKeyUp) == 0) job.pop_back();
      return job;
    }
    return {};
  }

  // A window of another program, with its own thread and process.
  static sim::Window otherWindow(std::uint32_t n, std::string process = "notepad.exe") {
    sim::Window w;
    w.hwnd = 0x20000 + 0x10 * n;
    w.thread = 200 + n;
    w.pid = 2000 + n;
    w.process = std::move(process);
    return w;
  }

  // A fresh desktop with two fields, another program's holding otherText
  // and the focused one's holding text; the controller started.
  void startBeside(const sim::Window& other, std::string_view otherText, std::string_view text) {
    sim::Reset();
    sim::Focus(other);
    sim::SetText(otherText);
    sim::Focus(sim::Window{});
    sim::SetText(text);
    start();
  }

  void advance(std::int64_t ms) { fakeNow.fetch_add(std::chrono::nanoseconds(std::chrono::milliseconds(ms)).count()); }

  TempDir dir;
  std::shared_ptr<App> a;
  std::vector<std::function<void()>> releases;
  std::atomic<std::int64_t> fakeNow{1700000000LL * 1000000000LL};
};

}  // namespace halvex::app::testing
