// The decision behind "startup on|off": which registration, which steps, and
// when an elevated copy has to do the task's part; and the verb carrying out
// those steps against a recorded system.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "startup/plan.hpp"
#include "startup/startup.hpp"
#include "startup/task.hpp"

namespace {

using halvex::Status;
using namespace halvex::startup;

// Facts written compactly: R = Run value there, T = task there.
struct Row {
  bool requireAdmin;
  bool admin;
  bool elevated;
  Registered now;
  Plan want;
};

std::string label(const Row& r) {
  return std::string("requireAdmin=") + (r.requireAdmin ? "1" : "0") + " admin=" + (r.admin ? "1" : "0") +
         " elevated=" + (r.elevated ? "1" : "0") + " run=" + (r.now.runValue ? "1" : "0") +
         " task=" + (r.now.task ? "1" : "0");
}

constexpr Registered kNone{false, false};
constexpr Registered kRun{true, false};
constexpr Registered kTask{false, true};
constexpr Registered kBoth{true, true};

// Plan fields: createTask, deleteTask, elevate, writeRunValue, deleteRunValue, after.
TEST(StartupPlan, On) {
  const std::vector<Row> rows = {
      // An administrator whose settings ask for the rights gets the task...
      {true, true, false, kNone, {true, false, true, false, false, kTask}},
      {true, true, true, kNone, {true, false, false, false, false, kTask}},
      // ...made once, and a Run value from before goes.
      {true, true, false, kTask, {false, false, false, false, false, kTask}},
      {true, true, false, kRun, {true, false, true, false, true, kTask}},
      {true, true, false, kBoth, {false, false, false, false, true, kTask}},
      {true, true, true, kRun, {true, false, false, false, true, kTask}},
      // A standard user gets the Run value, whatever the settings say.
      {true, false, false, kNone, {false, false, false, true, false, kRun}},
      {true, false, false, kRun, {false, false, false, true, false, kRun}},
      // A task left from before is removed; a standard user cannot be
      // elevated and tries as they are.
      {true, false, false, kTask, {false, true, false, true, false, kRun}},
      // Settings without the wish for the rights: the Run value, even for an
      // administrator, and the task goes (elevated when this process is not).
      {false, true, false, kNone, {false, false, false, true, false, kRun}},
      {false, true, false, kTask, {false, true, true, true, false, kRun}},
      {false, true, true, kBoth, {false, true, false, true, false, kRun}},
      {false, false, false, kBoth, {false, true, false, true, false, kRun}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(label(r));
    const Plan got = PlanOn({r.requireAdmin, r.admin, r.elevated, r.now, true});
    EXPECT_EQ(got.createTask, r.want.createTask);
    EXPECT_EQ(got.deleteTask, r.want.deleteTask);
    EXPECT_EQ(got.elevate, r.want.elevate);
    EXPECT_EQ(got.writeRunValue, r.want.writeRunValue);
    EXPECT_EQ(got.deleteRunValue, r.want.deleteRunValue);
    EXPECT_EQ(got.after, r.want.after);
  }
}

// A program the user could replace is never started with administrator
// rights and no prompt: wherever it lives outside Program Files, an
// administrator whose settings ask for the rights gets the Run value, and a
// task from before goes.
TEST(StartupPlan, OnOutsideAProtectedPlaceNeverMakesTheTask) {
  const std::vector<Row> rows = {
      {true, true, false, kNone, {false, false, false, true, false, kRun}},
      {true, true, true, kNone, {false, false, false, true, false, kRun}},
      {true, true, false, kTask, {false, true, true, true, false, kRun}},
      {true, true, true, kBoth, {false, true, false, true, false, kRun}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(label(r));
    EXPECT_EQ(PlanOn({r.requireAdmin, r.admin, r.elevated, r.now, false}), r.want);
  }
}

TEST(StartupPlan, Off) {
  const std::vector<Row> rows = {
      {true, true, false, kNone, {false, false, false, false, true, kNone}},
      {true, true, false, kRun, {false, false, false, false, true, kNone}},
      {true, true, false, kTask, {false, true, true, false, true, kNone}},
      {true, true, true, kBoth, {false, true, false, false, true, kNone}},
      {false, false, false, kTask, {false, true, false, false, true, kNone}},
      // The settings play no part in "off".
      {false, true, false, kBoth, {false, true, true, false, true, kNone}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(label(r));
    EXPECT_EQ(PlanOff({r.requireAdmin, r.admin, r.elevated, r.now}), r.want);
  }
}

TEST(StartupPlan, StatusNamesWhatIsInPlace) {
  EXPECT_EQ(StatusText(kNone), "disabled");
  EXPECT_EQ(StatusText(kRun), "enabled");
  EXPECT_EQ(StatusText(kTask), "enabled with administrator rights (scheduled task)");
  EXPECT_EQ(StatusText(kBoth), "enabled with administrator rights (scheduled task)");
}

// A system that records the calls it gets and keeps what is registered.
struct Fake {
  bool admin = true;
  bool elevated = false;
  bool requireAdmin = true;
  bool protectedPlace = true;
  Registered now;
  bool declineElevation = false;
  std::vector<std::string> calls;

  System Sys() {
    System s;
    s.registered = [this] { return now; };
    s.admin = [this] { return admin; };
    s.elevated = [this] { return elevated; };
    s.requireAdmin = [this] { return requireAdmin; };
    s.protectedPlace = [this] { return protectedPlace; };
    s.writeRunValue = [this] { return note("write run", [this] { now.runValue = true; }); };
    s.deleteRunValue = [this] { return note("delete run", [this] { now.runValue = false; }); };
    s.createTask = [this]() -> Status {
      if (!elevated) return halvex::Fail("scheduled task: only a program with administrator rights can create it");
      return note("create task", [this] { now.task = true; });
    };
    s.deleteTask = [this] { return note("delete task", [this] { now.task = false; }); };
    s.elevatedTask = [this](bool on) -> Status {
      if (declineElevation) return halvex::Fail("declined");
      return note(on ? "elevated create task" : "elevated delete task", [this, on] { now.task = on; });
    };
    return s;
  }
  template <typename F>
  Status note(std::string what, F change) {
    calls.push_back(std::move(what));
    change();
    return {};
  }
};

TEST(StartupApply, StepsInOrderAndTheFirstFailureStops) {
  Fake f;
  f.now = kRun;
  ASSERT_TRUE(Enable(f.Sys()));
  EXPECT_EQ(f.calls, (std::vector<std::string>{"elevated create task", "delete run"}));
  EXPECT_EQ(f.now, kTask);
  // Turning it on again changes nothing.
  f.calls.clear();
  ASSERT_TRUE(Enable(f.Sys()));
  EXPECT_TRUE(f.calls.empty());

  // Declined elevation: the Run value stays as it was.
  Fake d;
  d.now = kRun;
  d.declineElevation = true;
  EXPECT_FALSE(Enable(d.Sys()));
  EXPECT_EQ(d.now, kRun);
  EXPECT_TRUE(d.calls.empty());

  // A task that cannot be removed leaves the Run value to go all the same.
  Fake stuck;
  stuck.now = kBoth;
  stuck.declineElevation = true;
  EXPECT_FALSE(Disable(stuck.Sys()));
  EXPECT_EQ(stuck.now, kTask);

  // Off removes both.
  f.now = kBoth;
  f.calls.clear();
  ASSERT_TRUE(Disable(f.Sys()));
  EXPECT_EQ(f.calls, (std::vector<std::string>{"elevated delete task", "delete run"}));
  EXPECT_EQ(f.now, kNone);
}

TEST(StartupApply, TaskOnlyVerbNeedsElevation) {
  Fake f;
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  EXPECT_EQ(RunStartup({"on", "--task"}, f.Sys()), 1);
  f.elevated = true;
  EXPECT_EQ(RunStartup({"on", "--task"}, f.Sys()), 0);
  EXPECT_EQ(RunStartup({"status"}, f.Sys()), 0);
  EXPECT_EQ(RunStartup({"off", "--task"}, f.Sys()), 0);
  const std::string out = testing::internal::GetCapturedStdout();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(out,
            "starts at sign-in with administrator rights (scheduled task)\n"
            "enabled with administrator rights (scheduled task)\n"
            "will not start at sign-in\n");
  EXPECT_EQ(err, "scheduled task: only a program with administrator rights can create it\n");
  // "off --task" leaves the Run value alone.
  EXPECT_EQ(f.calls, (std::vector<std::string>{"create task", "delete task"}));
}

}  // namespace

namespace {

TEST(StartupTask, DefinitionNamesTheUserAndEscapesThePath) {
  const std::string x = halvex::startup::TaskXml("PC\\Ann & Bo", R"(C:\Users\A<B>\HalvexAutoCorrect.exe)",
                                                 "--sign-in", R"(C:\Users\A<B>)");
  for (const char* part : {
           "<LogonTrigger>\n      <Enabled>true</Enabled>\n      <UserId>PC\\Ann &amp; Bo</UserId>",
           "<LogonType>InteractiveToken</LogonType>\n      <RunLevel>HighestAvailable</RunLevel>",
           "<Command>C:\\Users\\A&lt;B&gt;\\HalvexAutoCorrect.exe</Command>",
           "<Arguments>--sign-in</Arguments>",
           "<WorkingDirectory>C:\\Users\\A&lt;B&gt;</WorkingDirectory>",
           "<ExecutionTimeLimit>PT0S</ExecutionTimeLimit>",
           "<DisallowStartIfOnBatteries>false</DisallowStartIfOnBatteries>",
       }) {
    EXPECT_NE(x.find(part), std::string::npos) << part << "\n" << x;
  }
  EXPECT_EQ(halvex::startup::TaskName("PC\\ann"), "HalvexAutoCorrect (ann)");
  EXPECT_EQ(halvex::startup::TaskName("ann"), "HalvexAutoCorrect (ann)");
}

}  // namespace
