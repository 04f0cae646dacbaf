// Creation, the log, the heartbeat and stopping.
#include <unistd.h>

#include "fixture.hpp"

namespace halvex::app::testing {
namespace {

TEST_F(Controller, FreshControllerDoesNothingYet) {
  a = New(settings(), nullptr, Options{});
  EXPECT_EQ(a->Stats(), "words 0 · fixed 0 · offered 0 · accepted 0 · typed 0 · held 0");
  EXPECT_FALSE(a->Ready());
  EXPECT_EQ(a->CurrentProcess(), "");
  EXPECT_EQ(a->LastFlagged(), "");
  EXPECT_EQ(a->KeyHook(), nullptr);
  EXPECT_FALSE(a->LogOn()) << "the discarding logger";
  // Stop must return even though Start never ran, and a second call must be harmless too.
  a->Stop();  // without Start: nothing to wait for
  a->Stop();
}

TEST_F(Controller, LogIsOpenedOnlyWhenAskedFor) {
  struct Case {
    bool watch;
    bool logDiagnostics;
    bool opened;
  };
  // Either flag alone is enough to open the log; with both off nothing is written to disk.
  for (const Case& c : {Case{false, false, false}, Case{true, false, true}, Case{false, true, true}}) {
    SCOPED_TRACE(::testing::Message() << "watch=" << c.watch << " log_diagnostics=" << c.logDiagnostics);
    // The cases share one temporary folder, so a log left by an earlier case would make the exists
    // check below pass or fail for the wrong reason.
    std::filesystem::remove_all(dir.path / "HalvexAutoCorrect");
    Options o;
    o.Watch = c.watch;
    a = New(settings([&](config::Config& s) { s.LogDiagnostics = c.logDiagnostics; }), nullptr, o);
    auto path = a->OpenLog();
    // Not opening a log is no error: with both flags off the call still succeeds and yields an
    // empty path.
    ASSERT_TRUE(path.has_value());
    const auto want = dir.path / "HalvexAutoCorrect" / "autocorrect.log";
    EXPECT_EQ(*path, c.opened ? want.string() : "");
    EXPECT_EQ(std::filesystem::exists(want), c.opened);
    if (c.opened) {
      // Flushed first, so that the start line is in the file before it is read back.
      a->FlushLog();
      const auto lines = logLines(want);
      ASSERT_FALSE(lines.empty());
      EXPECT_EQ(lines.back(), fmt::format("start watch={} pid={}", c.watch, static_cast<long long>(getpid())));
      // The mask keeps only the permission bits; they must equal 0700, so group and others get no
      // access to the folder.
      EXPECT_EQ(std::filesystem::status(dir.path / "HalvexAutoCorrect").permissions() & std::filesystem::perms::all,
                std::filesystem::perms::owner_all);
    }
    a->Stop();
  }
}

TEST_F(Controller, LogThatCannotBeOpenedKeepsTheOldLogger) {
  Options o;
  // A folder cannot be opened as a file for writing, which makes OpenLog fail.
  o.LogPath = dir.path.string();  // a folder
  a = New(settings(), nullptr, o);
  auto path = a->OpenLog();
  EXPECT_FALSE(path.has_value());
  EXPECT_FALSE(a->LogOn());
}

TEST_F(Controller, HeartbeatLogsWhileRunning) {
  Options o;
  o.LogPath = logPath().string();
  a = New(settings(), nullptr, o);
  ASSERT_TRUE(a->OpenLog().has_value());
  giveEngine();
  a->SetHeartbeat(std::chrono::milliseconds(10));
  ASSERT_TRUE(a->Start().has_value());
  type("x");
  // Two lines show that the heartbeat repeats; one could come from a single beat.
  ASSERT_TRUE(sim::WaitUntil([&] { return logStarting("alive: ").size() >= 2; }));
  a->Stop();
  const auto alive = logStarting("alive: ");
  // Stats is read after Stop, so this holds only if no count changes between the last beat and the
  // end.
  EXPECT_EQ(alive.back(), "alive: " + a->Stats() + " | focus=notepad.exe blocked=false");
  const auto lines = log();
  EXPECT_EQ(lines.back(), "stopped " + a->Stats());
  const auto n = logStarting("alive: ").size();
  // Five intervals of 10 ms, time enough for a surviving heartbeat to add a line.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(logStarting("alive: ").size(), n) << "the heartbeat ends with the worker";
}

TEST_F(Controller, StartLogsTheHookThreadsAndStopRemovesTheHooks) {
  start();
  EXPECT_TRUE(logged(fmt::format("hooks installed: keyboard thread {}, mouse thread {}", a->KeyHook()->ThreadID(), a->MouseHook()->ThreadID())));
  EXPECT_TRUE(a->Ready());
  // Two threads stop the controller at once; both calls must return, and the shutdown is logged
  // once, as the last check counts.
  std::thread other([&] { a->Stop(); });
  a->Stop();
  other.join();
  EXPECT_FALSE(a->Ready());
  EXPECT_TRUE(a->WorkerEnded());
  EXPECT_TRUE(sim::CardState().closed);
  ASSERT_TRUE(sim::Type("teh ").has_value());
  EXPECT_EQ(sim::Text(), "teh ") << "no hook any more";
  EXPECT_EQ(logStarting("stopped ").size(), 1u);
}

TEST_F(Controller, StoppingRefusesNewJobs) {
  start();
  a->Stop();
  // One letter is in the buffer, matching the single character the job asks to erase.
  a->EditKeyState([](KeyState& k) { k.buf.Feed(capture::Kind::Word, U'a', 0, false); });
  win::Replacement r;
  r.Erase = 1;
  EXPECT_FALSE(a->SubmitJob(r));
  // A refused job must leave the gate shut, since keys typed behind an open gate are held.
  EXPECT_FALSE(a->Gate().Open());
}

}  // namespace
}  // namespace halvex::app::testing
