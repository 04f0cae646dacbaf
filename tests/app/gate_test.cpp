// The key gate while a fix is typed, the typist's batches and their order.
#include "fixture.hpp"

namespace halvex::app::testing {
namespace {

// Queues a fix as the key handler would, behind whatever the typist is doing.
bool queueFix(App& a, std::int64_t erase, std::string text, char32_t delim) {
  win::Replacement r;
  r.Erase = erase;
  r.Text = std::move(text);
  r.DelimChar = delim;
  return a.SubmitJob(std::move(r));
}

// Waits until the typist is inside the (stalled) system call.
void waitStalledSender() { ASSERT_TRUE(sim::WaitUntil([] { return sim::StalledSenders() > 0; })); }

TEST_F(Controller, KeysTypedDuringAFixAreHeldAndReplayedInOrder) {
  start();
  auto resume = stallInjection();
  ASSERT_TRUE(sim::Type("teh ab").has_value());
  waitStalledSender();
  EXPECT_EQ(sim::Text(), "teh") << "the space and the letters are held";
  EXPECT_TRUE(a->Gate().Open());
  resume();
  drain();
  EXPECT_EQ(sim::Text(), "the ab");
  // The space's release and a and b pressed and released.
  EXPECT_EQ(a->Count().held.load(), 5);
  EXPECT_EQ(a->Count().injects.load(), 1);
}

// Held keys go out again by their key where the layout gives the character
// to that key, and as the character where it gives it to another key (ئ is
// on M and on Shift+S here; the layout's key scan names M): either way the
// text is what was typed, and the replayed character is watched.
TEST_F(Controller, AHeldKeyTheLayoutDoesNotMapBackComesBackAsItsCharacter) {
  start();
  sim::SetLayout(sim::kPersian);
  auto resume = stallInjection();
  ASSERT_TRUE(sim::Type("کتاب ها ").has_value());
  waitStalledSender();
  ASSERT_TRUE(sim::Type("ب").has_value());
  sim::Keys(sim::Chord({win::kVkLShift}, 'S'));
  resume();
  drain();
  EXPECT_EQ(sim::Text(), "کتاب\u200Cها بئ");
  std::string word;
  a->EditKeyState([&](KeyState& k) { word = k.buf.Word(); });
  EXPECT_EQ(word, "بئ") << "the replayed character is in the word being typed";
  bool byKey = false, asText = false;
  for (const auto& batch : sim::Injections()) {
    for (const win::KeyInput& k : batch) {
      if (k.Vk == 'F' && (k.Extra & win::kTagReplay) != 0) byKey = true;
      if ((k.Flags & win::kKeyEventUnicode) != 0 && k.Scan == 0x0626 && (k.Extra & win::kTagReplay) != 0) asText = true;
      EXPECT_FALSE(k.Vk == 'S' && (k.Extra & win::kTagReplay) != 0) << "S went out by its key";
    }
  }
  EXPECT_TRUE(byKey) << "ب is F's own: replayed by its key";
  EXPECT_TRUE(asText) << "ئ replayed as the character";
}

TEST_F(Controller, ReplayedKeysAreWatchedAndMayLeadToTheNextFix) {
  start();
  auto resume = stallInjection();
  // Held keys spanning two words: the second fix comes from the replay, and
  // what follows it waits for that fix.
  ASSERT_TRUE(sim::Type("teh teh xy").has_value());
  waitStalledSender();
  EXPECT_EQ(sim::Text(), "teh");
  resume();
  drain();
  EXPECT_EQ(sim::Text(), "the the xy");
  EXPECT_EQ(a->Count().fixes.load(), 2);
  EXPECT_EQ(a->Count().injects.load(), 2);
  EXPECT_EQ(a->Count().words.load(), 2);
}

TEST_F(Controller, AStalledFixThatHasStartedFinishesAndItsKeysFollow) {
  start();
  auto resume = stallInjection();
  ASSERT_TRUE(sim::Type("teh xyz").has_value());
  waitStalledSender();
  advance(600);  // long past the gate's time
  ASSERT_TRUE(sim::Type(" ok").has_value());
  EXPECT_EQ(sim::Text(), "teh") << "nothing passes ahead of the fix being typed";
  resume();
  drain();
  EXPECT_EQ(sim::Text(), "the xyz ok");
  EXPECT_EQ(a->Count().held.load(), 13) << "space up, x y z, space, o k: pressed and released";
}

TEST_F(Controller, AFixNotYetStartedWhenTheGateTimesOutIsGivenUp) {
  start();
  auto resume = stallInjection();
  ASSERT_TRUE(sim::Type("teh ").has_value());
  waitStalledSender();
  ASSERT_TRUE(queueFix(*a, 0, "LATE", U'!'));
  advance(251);
  ASSERT_TRUE(sim::Type("x").has_value());
  EXPECT_TRUE(logged("gate timeout: 1 fixes given up, held keys follow"));
  EXPECT_EQ(a->Count().gateAbort.load(), 1);
  resume();
  drain();
  EXPECT_EQ(sim::Text(), "the !x") << "the given-up fix types only its delimiter, then the held key";
}

// A machine that slows down while the user types on: each fix and each
// replay of held keys takes 25 ms to go out, longer than a key takes to come.
TEST_F(Controller, WhenInjectionSlowsEveryKeyStillArrivesInOrder) {
  start();
  sim::SlowInjection(1, std::chrono::milliseconds(25));
  const std::string typed = "teh cat sat, teh dog recieve teh End.\nteh x ";
  ASSERT_TRUE(sim::Type(typed, std::chrono::milliseconds(3)).has_value());
  drain();
  EXPECT_EQ(sim::Text(), "the cat sat, the dog receive the End.\nthe x ");
  EXPECT_GT(sim::InjectionCalls(), 2);
  EXPECT_FALSE(sim::KeyHeld(0x10)) << "no Shift left down";
}

TEST_F(Controller, GateWithin250msStillHolds) {
  start();
  auto resume = stallInjection();
  ASSERT_TRUE(sim::Type("teh ").has_value());
  waitStalledSender();
  advance(250);
  ASSERT_TRUE(sim::Type("x").has_value());
  EXPECT_TRUE(a->Gate().Open());
  EXPECT_EQ(a->Count().gateAbort.load(), 0);
  resume();
  drain();
  EXPECT_EQ(sim::Text(), "the x");
}

TEST_F(Controller, AFixStalledInsideTheSystemIsWaitedForHoweverLong) {
  start();
  auto resume = stallInjection();
  ASSERT_TRUE(sim::Type("teh ab").has_value());
  waitStalledSender();
  advance(5000);
  ASSERT_TRUE(sim::Type("x").has_value());
  EXPECT_TRUE(a->Gate().Open());
  EXPECT_EQ(sim::Text(), "teh");
  resume();
  drain();
  EXPECT_EQ(sim::Text(), "the abx");
}

TEST_F(Controller, AGateWhoseKeysNeverCameBackIsGivenUpWithoutLosingKeys) {
  start();
  // Another program's hook swallows our events: the end of the job never
  // reaches this hook.
  sim::DropInjected(true);
  ASSERT_TRUE(sim::Type("teh ab").has_value());
  drain_typist();
  EXPECT_TRUE(a->Gate().Open());
  EXPECT_EQ(sim::Text(), "teh");
  sim::DropInjected(false);
  advance(2001);
  ASSERT_TRUE(sim::Type("x").has_value());
  drain();
  EXPECT_FALSE(a->Gate().Open());
  EXPECT_EQ(sim::Text(), "teh abx") << "the lost delimiter, the held keys and the late one, in order";
  EXPECT_TRUE(logged("gate timeout: gave up waiting for 1 batches, 7 held keys follow"));
}

TEST_F(Controller, HeldKeysBeyondTheLimitAreLost) {
  start();
  auto resume = stallInjection();
  ASSERT_TRUE(sim::Type("teh ").has_value());
  waitStalledSender();
  ASSERT_TRUE(sim::Type(std::string(2100, 'a')).has_value());  // 4200 events plus the space's release
  resume();
  drain();
  EXPECT_EQ(sim::Text(), "the " + std::string(2048, 'a')) << "4096 events: the space's release and 2047.5 letters";
  EXPECT_EQ(a->Count().held.load(), 4096);
}

TEST_F(Controller, FullJobQueueRefusesTheNextFix) {
  start();
  auto resume = stallInjection();
  for (int i = 0; i < 8; ++i) {
    win::Replacement r;
    r.Text = "x";
    EXPECT_TRUE(a->SubmitJob(std::move(r))) << i;
  }
  win::Replacement r;
  r.Text = "y";
  EXPECT_FALSE(a->SubmitJob(std::move(r)));
  EXPECT_TRUE(a->Gate().Open()) << "the eight jobs still own the gate";
  resume();
}

TEST_F(Controller, FailedInjectionStillTypesTheDelimiter) {
  start();
  // The system takes two events of each submission: one backspace of the
  // job, then the whole delimiter-only retry.
  sim::FailInjection(2, "Access is denied.");
  type("teh ");
  sim::FailInjection(-1);
  EXPECT_TRUE(logged("inject failed: Access is denied."));
  EXPECT_EQ(a->Count().injects.load(), 0);
  EXPECT_EQ(a->Count().fixes.load(), 1);
  EXPECT_EQ(sim::Text(), "te ");
  EXPECT_FALSE(a->Gate().Open());
}

TEST_F(Controller, OwnKeysPassUnfedAndCarryTheirTag) {
  start();
  type("teh ");
  for (const auto& d : sim::KeyLog()) {
    if (d.key.Injected) {
      EXPECT_FALSE(d.swallowed);
      EXPECT_TRUE(win::OwnTag(d.key.Extra));
    }
  }
  EXPECT_EQ(a->Count().words.load(), 1) << "the retyped word is not checked again";
}

TEST_F(Controller, OtherProgramsInputResetsTheBufferAndIsNeverFixed) {
  start();
  type("te");
  // A password manager types "h teh " with untagged Unicode events.
  std::vector<win::KeyInput> in;
  win::UnicodeInputs("h teh ", in);
  ASSERT_TRUE(win::SendInputs(in).has_value());
  sim::Settle();
  type("x ");
  drain();
  EXPECT_EQ(sim::Text(), "teh teh x ");
  EXPECT_EQ(a->Count().fixes.load(), 0);
}

TEST_F(Controller, FocusMovesBetweenWindowsAndControls) {
  start();
  // A word begun in one window is not finished by a key in another.
  type("teh");
  const sim::Window b = otherWindow(1);
  sim::Focus(b);
  sim::SetText("hello wo");
  type(" ");
  EXPECT_EQ(sim::Text(), "hello wo ");
  // Another control of the same window likewise.
  type("te");
  sim::FocusControl(b.hwnd + 1);
  type("h ");
  EXPECT_EQ(sim::Text(), "hello wo teh ");
  EXPECT_EQ(a->Count().fixes.load(), 0);
}

TEST_F(Controller, AFixWhoseWindowLostTheFocusTypesNothing) {
  start();
  auto resume = stallInjection();
  ASSERT_TRUE(sim::Type("teh ").has_value());
  waitStalledSender();
  resume();  // the stalled job was already sent; the next one is decided below
  drain();
  EXPECT_EQ(sim::Text(), "the ");
  auto again = stallInjection();
  ASSERT_TRUE(sim::Type("teh ").has_value());
  waitStalledSender();
  // The job is inside the system call: it is typed where the keys go now. A
  // job that had not started is dropped; that path is the typist's focus
  // check, exercised here by a job queued behind the first.
  ASSERT_TRUE(queueFix(*a, 3, "XYZ", U'.'));
  sim::Focus(otherWindow(1));
  again();
  drain();
  // The fix already inside the system call lands where the keys go now; the
  // one not started types nothing there, not even its delimiter, which was
  // typed for the window the focus left.
  EXPECT_EQ(sim::Text(), "the ");
  EXPECT_TRUE(logged("fix not typed: the focus moved"));
}

// A click waits behind the fixes queued before it, but never longer than
// the gate waits for anything: behind a send that does not return it goes
// after 2 s, and the fixes not started, which would land where it points,
// are cut to their delimiters.
TEST_F(Controller, AClickHeldBehindAStuckSendGoesAfterTwoSeconds) {
  start();
  auto resume = stallInjection();
  ASSERT_TRUE(sim::Type("teh ").has_value());
  waitStalledSender();
  ASSERT_TRUE(queueFix(*a, 4, "late", U' '));
  sim::Click(10, 10);
  EXPECT_TRUE(logged("click held behind the keys typed before it"));
  advance(1900);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(sim::MouseInjectionCalls(), 0);
  advance(200);
  ASSERT_TRUE(sim::WaitUntil([&] { return sim::MouseInjectionCalls() == 1; }));
  EXPECT_TRUE(logged("a click waited too long behind a send that does not return: it goes now, 1 fixes given up"));
  resume();
  drain();
  EXPECT_EQ(sim::Text(), "the  ");
}

// The batches sent never come back (another program's hook took them): a
// click held behind them goes out after 2 s with the delimiter the lost fix
// stood in for, in order, without waiting for another key.
TEST_F(Controller, AClickHeldBehindLostBatchesGoesAfterTwoSeconds) {
  start();
  sim::SetText("x");
  sim::DropInjected(true);
  type("teh");
  ASSERT_TRUE(sim::Type(" ").has_value());
  ASSERT_TRUE(sim::WaitUntil([] { return sim::InjectionCalls() >= 1; }));
  sim::ClickText(0);
  sim::DropInjected(false);
  advance(2100);
  drain();
  EXPECT_TRUE(logged("a click waited too long: everything held goes out now"));
  type("a");
  EXPECT_EQ(sim::Text(), "axteh ");
}

}  // namespace
}  // namespace halvex::app::testing
