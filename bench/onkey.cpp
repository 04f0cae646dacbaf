// Cost of the key handler on the simulated desktop: a letter inside a word,
// and the space that ends a word (the engine's check included). The handler
// is called directly on the benchmark thread; no hook or worker runs.
// "allocs" counts heap allocations per measured key.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <new>

#include "app/app.hpp"
#include "config/config.hpp"
#include "dict/dict.hpp"
#include "sim.hpp"

namespace {

std::atomic<long long> gAllocs{0};

}  // namespace

// Every allocation is counted: the replaced operator new takes its memory from
// malloc, so the matching deletes give it back with free.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t n) {
  gAllocs.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using namespace halvex;

std::shared_ptr<const dict::Dict> sharedDict() {
  static std::shared_ptr<const dict::Dict> d = [] {
    auto r = dict::Load();
    if (!r) std::abort();
    return std::make_shared<const dict::Dict>(std::move(*r));
  }();
  return d;
}

// A controller that is ready and live but has no hooks and no worker.
std::shared_ptr<app::App> liveApp(bool realClock, const std::function<void(config::Config&)>& tweak = {}) {
  static const std::string dir = [] {
    std::string t = (std::filesystem::temp_directory_path() / "halvex-bench-XXXXXX").string();
    return std::string(mkdtemp(t.data()));
  }();
  setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
  halvex::sim::Reset();
  config::Config c = config::Defaults();
  if (tweak) tweak(c);
  auto a = app::New(c, nullptr, app::Options{});
  if (!realClock) a->SetClock([] { return app::Time(std::chrono::seconds(1700000000)); });
  a->SetEngine(correct::New(sharedDict(), a->Keyboard(), &c.Replacements, &c.NeverCorrect, c.EngineTuning()));
  a->GoLive();
  return a;
}

win::KeyEvent key(std::uint32_t vk, bool down) {
  win::KeyEvent e;
  e.VK = vk;
  e.Down = down;
  e.Msg = down ? win::kWmKeyDown : win::kWmKeyUp;
  return e;
}

// A letter's key-down inside a word (the word is restarted every 8 letters).
void BM_KeyInWord(benchmark::State& state) {
  auto a = liveApp(state.range(0) != 0);
  const win::KeyEvent down = key('A', true);
  for (int i = 0; i < 64; ++i) a->OnKey(down);  // warm: focus cache, buffer capacity
  a->EditKeyState([](app::KeyState& k) { k.buf.Reset(); });
  int n = 0;
  const long long before = gAllocs.load();
  for (auto _ : state) {
    benchmark::DoNotOptimize(a->OnKey(down));
    if (++n == 8) {
      n = 0;
      a->EditKeyState([](app::KeyState& k) { k.buf.cur.clear(); });
    }
  }
  state.counters["allocs"] =
      benchmark::Counter(static_cast<double>(gAllocs.load() - before), benchmark::Counter::kAvgIterations);
  a->Stop();
}
BENCHMARK(BM_KeyInWord)->ArgName("realclock")->Arg(0)->Arg(1);

// A key release (stops early in the handler).
void BM_KeyUp(benchmark::State& state) {
  auto a = liveApp(false);
  const win::KeyEvent up = key('A', false);
  a->OnKey(key('A', true));
  const long long before = gAllocs.load();
  for (auto _ : state) benchmark::DoNotOptimize(a->OnKey(up));
  state.counters["allocs"] =
      benchmark::Counter(static_cast<double>(gAllocs.load() - before), benchmark::Counter::kAvgIterations);
  a->Stop();
}
BENCHMARK(BM_KeyUp);

// The space that ends a word; only that key-down is timed.
void wordEnd(benchmark::State& state, const char* word, const std::function<void(config::Config&)>& tweak) {
  auto a = liveApp(false, tweak);
  const win::KeyEvent space = key(win::kVkSpace, true);
  std::vector<win::KeyEvent> letters;
  for (const char* p = word; *p != '\0'; ++p) letters.push_back(key(static_cast<std::uint32_t>(*p - 'a' + 'A'), true));
  for (int i = 0; i < 16; ++i) {
    for (const auto& e : letters) a->OnKey(e);
    a->OnKey(space);
  }
  long long allocs = 0;
  for (auto _ : state) {
    for (const auto& e : letters) a->OnKey(e);
    const long long before = gAllocs.load();
    const auto t0 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(a->OnKey(space));
    const auto t1 = std::chrono::steady_clock::now();
    allocs += gAllocs.load() - before;
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
  }
  state.counters["allocs"] = benchmark::Counter(static_cast<double>(allocs), benchmark::Counter::kAvgIterations);
  a->Stop();
}

void BM_WordEndKnown(benchmark::State& state) { wordEnd(state, "the", {}); }
BENCHMARK(BM_WordEndKnown)->UseManualTime();

// A typo checked in full; nothing is queued (automatic fixes and cards off).
void BM_WordEndTypo(benchmark::State& state) {
  wordEnd(state, "becuase", [](config::Config& c) {
    c.AutoReplace = false;
    c.Suggest = false;
  });
}
BENCHMARK(BM_WordEndTypo)->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
