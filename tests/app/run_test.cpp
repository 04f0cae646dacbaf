// The start-up sequence on the simulated desktop.
#include <csignal>

#include "app/run.hpp"
#include "tray/loop.hpp"
#include "fixture.hpp"
#include "win/process.hpp"

namespace halvex::app::testing {
namespace {

// Runs the whole start-up sequence in the test process, with a function in place of the tray loop,
// and checks the exit status, the messages on standard error and the files left behind. RunApp
// calls that function on the main thread once start-up succeeds and shuts down when it returns;
// when start-up ends early the function is not called, which the tests see from their ran flag.
// Settings and logs go to a temporary folder, and the simulated desktop is reset around each test
// because its state is global.
class RunApp : public ::testing::Test {
 protected:
  void SetUp() override {
    sim::Reset();
    // The settings folder is found through this variable, so it has to be set before RunApp;
    // otherwise the tests would read and write the user's own settings.
    setenv("XDG_CONFIG_HOME", dir.path.c_str(), 1);
  }
  void TearDown() override { sim::Reset(); }

  std::filesystem::path folder() const { return dir.path / "HalvexAutoCorrect"; }

  // Runs the application with loop on the main thread; its exit status and
  // what it printed on standard error.
  std::pair<int, std::string> run(bool watch, const std::string& logPath, const TrayLoop& loop) {
    ::testing::internal::CaptureStderr();
    const int rc = app::RunApp(watch, logPath, loop);
    return {rc, ::testing::internal::GetCapturedStderr()};
  }

  std::pair<int, std::string> runRelaunched(const TrayLoop& loop) {
    ::testing::internal::CaptureStderr();
    Launch how;
    // Marks this copy as the product of an elevation request, which keeps it from sending another
    // one.
    how.relaunched = true;
    const int rc = app::RunApp(false, "", loop, how);
    return {rc, ::testing::internal::GetCapturedStderr()};
  }

  // A tray loop that waits for the engine, types a typo and quits.
  TrayLoop typeAndQuit(std::shared_ptr<App>* seen = nullptr) {
    return [this, seen](const std::shared_ptr<App>& app) {
      // Handing out the pointer before anything else lets a test inspect the controller after
      // RunApp has returned, since the shared pointer keeps it alive.
      if (seen) *seen = app;
      EXPECT_TRUE(sim::WaitUntil([&] { return app->Ready(); }, std::chrono::seconds(60)));
      EXPECT_TRUE(sim::Type("teh ").has_value());
      // The word count alone is not enough: the gate must also be closed before the text is
      // copied, or a correction still on its way could be missed. The count is compared with 1
      // because the loop types one word.
      EXPECT_TRUE(sim::WaitUntil([&] { return app->Count().words.load() == 1 && !app->Gate().Open(); }));
      typed = sim::Text();
    };
  }

  TempDir dir;
  std::string typed;
};

TEST_F(RunApp, CorrectsUntilTheTrayReturns) {
  sim::SetElevated(true);
  auto [rc, err] = run(false, "", typeAndQuit());
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(typed, "the ");
  EXPECT_EQ(err, "running from the system tray\n");
  EXPECT_TRUE(std::filesystem::exists(folder() / "config.json")) << "a first start saves the defaults";
  EXPECT_FALSE(std::filesystem::exists(folder() / "autocorrect.log"));
  EXPECT_TRUE(sim::CardState().closed);
  // The guard was given back.
  auto again = win::SingleInstance("HalvexAutoCorrect");
  EXPECT_TRUE(again.has_value());
  // A successful claim holds the guard, so it has to be released here or a later run in this
  // process would take itself for a second instance.
  if (again) (*again)();
}

TEST_F(RunApp, SecondInstanceLeavesAtOnce) {
  sim::HoldInstance("HalvexAutoCorrect");
  bool ran = false;
  auto [rc, err] = run(false, "", [&](const std::shared_ptr<App>&) { ran = true; });
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(err, "HalvexAutoCorrect is already running; check the tray icon\n");
  EXPECT_FALSE(ran);

  // A start by the user asks the running copy to show its settings; a
  // relaunch or watch mode never does.
  struct Case {
    const char* name;
    bool watch, relaunched;
    bool reached;
    int asks;
    const char* err;
  } cases[] = {
      {"asked", false, false, true, 1, "HalvexAutoCorrect is already running; check the tray icon\n"},
      {"not reached", false, false, false, 1,
       "could not reach it: tray: no running copy with a tray\n"
       "HalvexAutoCorrect is already running; check the tray icon\n"},
      {"watch mode", true, false, true, 0, "HalvexAutoCorrect is already running; check the tray icon\n"},
      {"relaunched", false, true, true, 0, "HalvexAutoCorrect is already running; check the tray icon\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int asks = 0;
    Launch how;
    how.relaunched = c.relaunched;
    how.askRunning = [&]() -> Status {
      ++asks;
      // A failed request changes only the output: its reason is printed ahead of the usual
      // message, and the exit status is still 0.
      if (!c.reached) return Fail("tray: no running copy with a tray");
      return {};
    };
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(app::RunApp(c.watch, "", [&](const std::shared_ptr<App>&) { ran = true; }, how), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.err);
    EXPECT_EQ(asks, c.asks);
    EXPECT_FALSE(ran);
  }
}

TEST_F(RunApp, BrokenSettingsFallBackToTheDefaults) {
  std::filesystem::create_directories(folder());
  // The temporary stream is closed at the end of this statement, so the cut-off JSON is on disk
  // before RunApp reads it.
  std::ofstream(folder() / "config.json") << "{ \"enabled\": tru";
  std::shared_ptr<App> app;
  // Menu changes and a dismissed card's learnt word, which save in a normal run.
  auto [rc, err] = run(false, "", [&, base = typeAndQuit(&app)](const std::shared_ptr<App>& a) {
    // The typo is corrected first, which shows the defaults at work. The three edits after it
    // change the settings in memory, so Mode() is "careful" at the end while the file keeps its
    // broken text.
    base(a);
    a->ToggleField("suggest");
    a->SetMode("careful");
    a->LearnWord("tehran");
  });
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(err.rfind("config: ", 0), 0u) << err;
  EXPECT_NE(err.find("\nsettings are not saved until config.json loads again"), std::string::npos) << err;
  EXPECT_NE(err.find("\nrunning from the system tray\n"), std::string::npos) << err;
  ASSERT_TRUE(app);
  EXPECT_EQ(app->Mode(), "careful");
  EXPECT_FALSE(app->SettingsProblem().empty());
  EXPECT_EQ(typed, "the ");
  std::ifstream in(folder() / "config.json");
  std::string kept((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(kept, "{ \"enabled\": tru") << "nothing is saved over a broken file";
}

TEST_F(RunApp, WatchModeOpensTheLogAndTypesNothing) {
  sim::SetElevated(false);
  for (const bool explicitPath : {false, true}) {
    SCOPED_TRACE(explicitPath ? "given path" : "default path");
    sim::Reset();
    // The reset also clears the elevation set before the loop, so it is set again for each round.
    // Without the rights, an empty request list shows that watch mode itself holds the request
    // back.
    sim::SetElevated(false);
    const std::filesystem::path path = explicitPath ? dir.path / "watch.log" : folder() / "autocorrect.log";
    auto [rc, err] = run(true, explicitPath ? path.string() : "", typeAndQuit());
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(typed, "teh ");
    EXPECT_EQ(err, "logging decisions to " + path.string() + "\nrunning from the system tray\n");
    EXPECT_TRUE(sim::ElevationRequests().empty()) << "watch mode never asks for elevation";
    const auto lines = logLines(path);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines.front().rfind("start watch=true pid=", 0), 0u);
    EXPECT_EQ(lines.back().rfind("stopped words 1 · fixed 0", 0), 0u) << lines.back();
    EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  }
  // The default log grows across runs.
  sim::Reset();
  run(true, "", [](const std::shared_ptr<App>&) {});
  int starts = 0;
  for (const auto& l : logLines(folder() / "autocorrect.log")) starts += l.starts_with("start watch=true");
  // One start line comes from the default-path round above and one from this run; the round with a
  // given path wrote to watch.log instead.
  EXPECT_EQ(starts, 2);
}

TEST_F(RunApp, HookThatFailsToInstall) {
  struct Case {
    const char* name;
    std::function<void()> fail;
    const char* first;
  };
  const Case cases[] = {
      {"keyboard", [] { sim::FailKeyHook("Access is denied."); },
       "keyboard hook: win: SetWindowsHookEx: Access is denied."},
      {"mouse", [] { sim::FailMouseHook(); }, "mouse hook: win: SetWindowsHookEx failed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::Reset();
    c.fail();
    bool ran = false;
    // A missing hook ends start-up with status 1 before the tray loop is entered. The specific
    // cause is printed first and the general advice after it.
    auto [rc, err] = run(false, "", [&](const std::shared_ptr<App>&) { ran = true; });
    EXPECT_EQ(rc, 1);
    EXPECT_FALSE(ran);
    EXPECT_EQ(err, std::string(c.first) +
                       "\nthe keyboard hook could not be installed; close other input tools and retry\n");
    auto again = win::SingleInstance("HalvexAutoCorrect");
    EXPECT_TRUE(again.has_value()) << "the guard was given back";
    if (again) (*again)();
  }
}

TEST_F(RunApp, ElevatedRelaunch) {
  sim::SetElevated(false);
  bool ran = false;
  // Without the rights, and with the default settings, this copy only asks for an elevated one and
  // leaves with status 0. It prints nothing, as the new copy does the reporting.
  auto [rc, err] = run(false, "", [&](const std::shared_ptr<App>&) { ran = true; });
  EXPECT_EQ(rc, 0);
  EXPECT_FALSE(ran);
  EXPECT_EQ(err, "");
  ASSERT_EQ(sim::ElevationRequests().size(), 1u);
  EXPECT_EQ(sim::ElevationRequests()[0].second, std::vector<std::string>{std::string(kRelaunchMarker)});

  // Started at sign-in, the relaunch is told so.
  sim::Reset();
  sim::SetElevated(false);
  Launch atSignIn;
  atSignIn.passOn = {"--sign-in"};
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(app::RunApp(false, "", [&](const std::shared_ptr<App>&) { ran = true; }, atSignIn), 0);
  ::testing::internal::GetCapturedStderr();
  EXPECT_FALSE(ran);
  ASSERT_EQ(sim::ElevationRequests().size(), 1u);
  // The marker comes first and the passed-on arguments follow it in their order.
  EXPECT_EQ(sim::ElevationRequests()[0].second, (std::vector<std::string>{std::string(kRelaunchMarker), "--sign-in"}));

  // The relaunched copy that still is not elevated runs on, and never asks again.
  sim::Reset();
  sim::SetElevated(false);
  auto [rcLoop, errLoop] = runRelaunched(typeAndQuit());
  EXPECT_EQ(rcLoop, 0);
  EXPECT_TRUE(sim::ElevationRequests().empty());
  EXPECT_EQ(errLoop,
            "running without admin rights: programs started as administrator will not be corrected\n"
            "running from the system tray\n");
  EXPECT_EQ(typed, "the ");

  // Declined: runs on without the rights.
  sim::Reset();
  sim::SetElevated(false);
  // A refused request must not end the program: it warns once and corrects in ordinary windows,
  // just as a relaunched copy without the rights does.
  sim::FailElevation();
  auto [rc2, err2] = run(false, "", typeAndQuit());
  EXPECT_EQ(rc2, 0);
  EXPECT_EQ(err2,
            "running without admin rights: programs started as administrator will not be corrected\n"
            "running from the system tray\n");
  EXPECT_EQ(typed, "the ");

  // Not asked for: no relaunch.
  sim::Reset();
  sim::SetElevated(false);
  config::Config c = config::Defaults();
  c.RequireAdmin = false;
  // The runs above already saved the defaults in this folder, so the changed record has to be
  // written over them before RunApp loads it.
  ASSERT_TRUE(c.Save().has_value());
  auto [rc3, err3] = run(false, "", [](const std::shared_ptr<App>&) {});
  EXPECT_EQ(rc3, 0);
  EXPECT_TRUE(sim::ElevationRequests().empty());
}

TEST_F(RunApp, SignalStopsTheControllerAndTheTraylessLoop) {
  for (int sig : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(sig);
    sim::Reset();
    auto [rc, err] = run(false, "", [sig](const std::shared_ptr<App>& app) {
      // The signal is handled before raise returns, so the stop is already requested when RunTray
      // starts, and RunTray has to notice that and return or the test would hang. Without a
      // handler installed by RunApp the signal would end the test process.
      std::raise(sig);
      tray::RunTray(app);
    });
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(err, "running from the system tray\n");
  }
}

TEST_F(RunApp, LogThatCannotBeOpenedIsReportedAndTheProgramRuns) {
  const std::string folderPath = dir.path.string();  // a folder cannot be the log
  auto [rc, err] = run(true, folderPath, typeAndQuit());
  EXPECT_EQ(rc, 0);
  // The failure is reported but not fatal. Watch mode still holds without its log, so the typo
  // stays as typed.
  EXPECT_EQ(err.rfind("diagnostics log: ", 0), 0u) << err;
  EXPECT_NE(err.find("\nrunning from the system tray\n"), std::string::npos) << err;
  EXPECT_EQ(typed, "teh ");
}

TEST_F(RunApp, StopRunsOnce) {
  auto [rc, err] = run(true, "", [](const std::shared_ptr<App>& app) {
    // RunApp stops the controller again after the loop returns, which makes three stops in all;
    // only the first may write the closing line.
    app->Stop();
    app->Stop();
  });
  EXPECT_EQ(rc, 0);
  int stopped = 0;
  for (const auto& l : logLines(folder() / "autocorrect.log")) stopped += l.starts_with("stopped ");
  EXPECT_EQ(stopped, 1);
}

}  // namespace
}  // namespace halvex::app::testing
