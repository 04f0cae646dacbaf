// The key gate while a fix is typed, and the job queue.
#include "fixture.hpp"

namespace halvex::app::testing {
namespace {

TEST_F(Controller, KeysTypedDuringAFixAreHeldAndReplayedInOrder) {
  start();
  auto release = blockWorker();
  ASSERT_TRUE(sim::Type("teh ab").has_value());
  EXPECT_EQ(sim::Text(), "teh") << "the space and the letters are held";
  EXPECT_TRUE(a->injecting.load());
  release();
  drain();
  EXPECT_EQ(sim::Text(), "the ab");
  // The space's release and a and b pressed and released.
  EXPECT_EQ(a->stats.held.load(), 5);
  EXPECT_EQ(a->stats.injects.load(), 1);
}

TEST_F(Controller, ReplayedKeysAreWatchedAndMayLeadToTheNextFix) {
  start();
  auto release = blockWorker();
  ASSERT_TRUE(sim::Type("teh teh ").has_value());
  EXPECT_EQ(sim::Text(), "teh");
  release();
  drain();
  EXPECT_EQ(sim::Text(), "the the ");
  EXPECT_EQ(a->stats.held.load(), 9);
  EXPECT_EQ(a->stats.fixes.load(), 2);
  EXPECT_EQ(a->stats.injects.load(), 2);
}

TEST_F(Controller, GateOlderThan250msIsAbandonedAtTheNextKey) {
  start();
  auto release = blockWorker();
  ASSERT_TRUE(sim::Type("teh ab").has_value());
  advance(251);
  ASSERT_TRUE(sim::Type("x").has_value());
  EXPECT_FALSE(a->injecting.load());
  EXPECT_EQ(sim::Text(), "tehx") << "held keys dropped, the late key passes";
  EXPECT_EQ(a->stats.gateAbort.load(), 1);
  EXPECT_EQ(a->stats.held.load(), 5);
  EXPECT_TRUE(logged("gate timeout: dropped 5 held keys"));
  {
    std::lock_guard lk(a->handlerMu);
    EXPECT_EQ(a->buf.Len(), 1) << "the buffer was reset before x";
    EXPECT_EQ(a->buf.EpisodeChars(), 1);
  }
  release();
  drain();
}

TEST_F(Controller, GateWithin250msStillHolds) {
  start();
  auto release = blockWorker();
  ASSERT_TRUE(sim::Type("teh ").has_value());
  advance(250);
  ASSERT_TRUE(sim::Type("x").has_value());
  EXPECT_TRUE(a->injecting.load());
  EXPECT_EQ(a->stats.gateAbort.load(), 0);
  release();
  drain();
  EXPECT_EQ(sim::Text(), "the x");
}

TEST_F(Controller, MoreThan64HeldKeysAreLost) {
  start();
  auto release = blockWorker();
  ASSERT_TRUE(sim::Type("teh ").has_value());
  ASSERT_TRUE(sim::Type(std::string(40, 'a')).has_value());  // 80 events plus the space's release
  release();
  drain();
  EXPECT_EQ(sim::Text(), "the " + std::string(31, 'a') + "a") << "64 events: the space's release and 31.5 letters";
  EXPECT_EQ(a->stats.held.load(), 64);
}

TEST_F(Controller, FullJobQueueDropsTheFixAndLetsTheDelimiterThrough) {
  start();
  auto release = blockWorker();
  for (int i = 0; i < 8; ++i) {
    advance(300);  // each word's first key abandons the previous gate
    ASSERT_TRUE(sim::Type("teh ").has_value());
  }
  EXPECT_EQ(a->stats.fixes.load(), 8);
  advance(300);
  ASSERT_TRUE(sim::Type("teh ").has_value());
  EXPECT_EQ(a->stats.fixes.load(), 8);
  EXPECT_TRUE(logged("dropped teh: injection queue busy"));
  EXPECT_FALSE(a->injecting.load()) << "the refused job's gate is released";
  const std::string text = sim::Text();
  EXPECT_EQ(text.substr(text.size() - 4), "teh ") << "the ninth space reached the program";
  release();
  drain();
  EXPECT_EQ(a->stats.injects.load(), 8);
}

TEST_F(Controller, FailedInjectionStillTypesTheDelimiter) {
  start();
  // The system takes two events of each submission: one backspace of the
  // job, then the whole delimiter-only retry.
  sim::FailInjection(2, "Access is denied.");
  type("teh ");
  sim::FailInjection(-1);
  EXPECT_TRUE(logged("inject failed: Access is denied."));
  EXPECT_EQ(a->stats.injects.load(), 0);
  EXPECT_EQ(a->stats.fixes.load(), 1);
  EXPECT_EQ(sim::Text(), "te ");
  EXPECT_FALSE(a->injecting.load());
}

TEST_F(Controller, InjectedKeysAreNeitherHeldNorFed) {
  start();
  type("teh ");
  // The job's own keys came back to the hook as injected events and passed.
  for (const auto& d : sim::KeyLog()) {
    if (d.key.Injected) {
      EXPECT_FALSE(d.swallowed);
    }
  }
  EXPECT_EQ(a->stats.words.load(), 1) << "the retyped word is not checked again";
}

}  // namespace
}  // namespace halvex::app::testing
