// Whole paragraphs typed as a person types them, at several speeds and with
// the machine stalling now and then: the text on screen must be exactly what
// the sentence tool predicts for the same keys.
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include "app/typing.hpp"
#include "fixture.hpp"

namespace halvex::app::testing {
namespace {

// A file that cannot be opened gives an empty string, which the test rejects before typing.
std::string corpus(const char* name) {
  std::ifstream f(std::string(HALVEX_SOURCE_DIR) + "/tests/corpus/" + name, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  std::string s = ss.str();
  while (!s.empty() && s.back() == '\n') s.pop_back();  // the last line is not ended
  return s;
}

// Stalls the system's input injection at random moments, for up to a
// second at a time, until stopped.
class Staller {
 public:
  // The thread starts in the initializer list and uses rng_ and stop_ at once, so th_ has to stay
  // the last member declared.
  explicit Staller(unsigned seed) : rng_(seed), th_([this] { run(); }) {}
  ~Staller() {
    // Closing the signal cuts short either wait in run(). Injection is released after the join,
    // when the thread can no longer stall it again.
    stop_.Close();
    th_.join();
    sim::StallInjection(false);
  }

 private:
  void run() {
    std::uniform_int_distribution<int> pause(50, 400), stall(200, 1000);
    while (!stop_.WaitFor(std::chrono::milliseconds(pause(rng_)))) {
      sim::StallInjection(true);
      const bool stopped = stop_.WaitFor(std::chrono::milliseconds(stall(rng_)));
      // Released before the check, so that leaving the loop never leaves injection stalled.
      sim::StallInjection(false);
      if (stopped) return;
    }
  }
  std::mt19937 rng_;
  Signal stop_;
  std::thread th_;
};

struct TypingRun {
  const char* file;
  win::LayoutHandle layout;
  int msPerKey;
  bool stalls;
};

// GoogleTest finds this by its name and argument type and uses it to describe the parameter in
// failure messages.
void PrintTo(const TypingRun& r, std::ostream* os) {
  *os << r.file << " at " << r.msPerKey << " ms per key" << (r.stalls ? " with stalls" : "");
}

// Test names must be unique within a suite and cannot hold the dot of a file name, so the suite
// name tells the language instead. 5 ms with stalls gives "5msPerKeyWithStalls".
std::string runName(const ::testing::TestParamInfo<TypingRun>& i) {
  return std::to_string(i.param.msPerKey) + "msPerKey" + (i.param.stalls ? "WithStalls" : "");
}

class Corpus : public Controller, public ::testing::WithParamInterface<TypingRun> {};

TEST_P(Corpus, TypedTextEndsUpExactlyAsPredicted) {
  const TypingRun r = GetParam();
  const std::string text = corpus(r.file);
  ASSERT_FALSE(text.empty());
  start();
  // A local copy, declared before the engine that is given pointers into it, so it outlives that
  // engine.
  const config::Config c = *a->Config();
  auto e = correct::New(sharedDict(), nullptr, &c.Replacements, &c.NeverCorrect, c.EngineTuning());
  const std::string want = TypeText(*e, c, text).screen;
  // Without a typo to fix, the final comparison would pass even if the controller did nothing.
  ASSERT_NE(want, text) << "the corpus holds typos to fix";

  sim::SetLayout(r.layout);
  {
    // The inner scope ends the stalls before drain() waits for the remaining work.
    std::optional<Staller> st;
    // Seeded from the speed, so a run draws the same pause lengths every time.
    if (r.stalls) st.emplace(static_cast<unsigned>(r.msPerKey));
    ASSERT_TRUE(sim::Type(text, std::chrono::milliseconds(r.msPerKey)).has_value());
  }
  drain();
  EXPECT_EQ(sim::Text(), want);
  // The controller's clock is never advanced here, so real stalls do not use up the gate's time
  // limit and no fix may be given up.
  EXPECT_EQ(a->Count().gateAbort.load(), 0);
}

INSTANTIATE_TEST_SUITE_P(English, Corpus,
                         ::testing::Values(TypingRun{"english.txt", sim::kUS, 1, false}, TypingRun{"english.txt", sim::kUS, 1, true},
                                           TypingRun{"english.txt", sim::kUS, 5, false}, TypingRun{"english.txt", sim::kUS, 5, true},
                                           TypingRun{"english.txt", sim::kUS, 20, false},
                                           TypingRun{"english.txt", sim::kUS, 20, true}),
                         runName);
INSTANTIATE_TEST_SUITE_P(Persian, Corpus,
                         ::testing::Values(TypingRun{"persian.txt", sim::kPersian, 1, true},
                                           TypingRun{"persian.txt", sim::kPersian, 5, false},
                                           TypingRun{"persian.txt", sim::kPersian, 20, true}),
                         runName);

}  // namespace
}  // namespace halvex::app::testing
