// The correction engine: build time, decision latency, the deep probe and
// resident memory.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "correct/correct.hpp"
#include "dict/dict.hpp"

namespace {

using namespace halvex;

std::shared_ptr<const dict::Dict> sharedDict() {
  static std::shared_ptr<const dict::Dict> d = [] {
    auto loaded = dict::Load();
    if (!loaded) {
      std::fprintf(stderr, "%s\n", loaded.error().message().c_str());
      std::exit(1);
    }
    return std::make_shared<const dict::Dict>(std::move(*loaded));
  }();
  return d;
}

correct::Engine& engine(bool fluent) {
  static std::shared_ptr<correct::Engine> def =
      correct::New(sharedDict(), nullptr, nullptr, nullptr, correct::DefaultTuning());
  static std::shared_ptr<correct::Engine> flu = def->WithTuning(nullptr, nullptr, correct::FluentTuning());
  return fluent ? *flu : *def;
}

long residentKiB() {
  FILE* f = std::fopen("/proc/self/status", "r");
  if (f == nullptr) return -1;
  char line[256];
  long kib = -1;
  while (std::fgets(line, sizeof line, f)) {
    if (std::strncmp(line, "VmRSS:", 6) == 0) kib = std::atol(line + 6);
  }
  std::fclose(f);
  return kib;
}

// Resident memory once the dictionary and engine exist.
// Registered first, so that it sees the process as a command-line tool
// does: one dictionary and one engine (with its fluent sibling), nothing
// else built and freed before.
void BM_ResidentMemory(benchmark::State& state) {
  engine(false);
  engine(true);
  for (auto _ : state) benchmark::DoNotOptimize(residentKiB());
  state.counters["rss_MiB"] = static_cast<double>(residentKiB()) / 1024.0;
}
BENCHMARK(BM_ResidentMemory)->Iterations(1);

// Dictionary load plus engine construction, from compressed lists to a
// ready engine, as the program does it (the two overlapped).
void BM_LoadAndNew(benchmark::State& state) {
  for (auto _ : state) {
    auto e = correct::LoadAndNew(nullptr, nullptr, nullptr, correct::DefaultTuning());
    if (!e) {
      state.SkipWithError(e.error().message().c_str());
      return;
    }
    benchmark::DoNotOptimize(e->get());
  }
}
BENCHMARK(BM_LoadAndNew)->Unit(benchmark::kMillisecond)->Iterations(5);

// The same as two separate steps: Load, then New.
void BM_LoadThenNew(benchmark::State& state) {
  for (auto _ : state) {
    auto d = dict::Load();
    auto e = correct::New(std::make_shared<const dict::Dict>(std::move(*d)), nullptr, nullptr, nullptr,
                          correct::DefaultTuning());
    benchmark::DoNotOptimize(e.get());
  }
}
BENCHMARK(BM_LoadThenNew)->Unit(benchmark::kMillisecond)->Iterations(5);

// New alone over an already loaded dictionary.
void BM_New(benchmark::State& state) {
  auto d = sharedDict();
  for (auto _ : state) {
    auto e = correct::New(d, nullptr, nullptr, nullptr, correct::DefaultTuning());
    benchmark::DoNotOptimize(e.get());
  }
}
BENCHMARK(BM_New)->Unit(benchmark::kMillisecond)->Iterations(5);

// Checks every word of the list per iteration; reports the mean and the
// worst single decision in microseconds.
void checkWords(benchmark::State& state, bool fluent, const std::vector<std::string>& words) {
  correct::Engine& e = engine(fluent);
  std::vector<correct::Token> tokens;
  for (const auto& w : words) tokens.push_back({w, "", 0, false});
  std::chrono::nanoseconds worst{0};
  std::int64_t n = 0;
  for (auto _ : state) {
    for (const auto& t : tokens) {
      const auto start = std::chrono::steady_clock::now();
      auto d = e.Check(t);
      const auto took = std::chrono::steady_clock::now() - start;
      benchmark::DoNotOptimize(d);
      if (took > worst) worst = took;
      ++n;
    }
  }
  state.counters["checks"] = benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsRate);
  state.counters["worst_us"] = static_cast<double>(worst.count()) / 1000.0;
  state.SetItemsProcessed(n);
}

const std::vector<std::string> kLatencyWords = {"hellow", "teh",   "modle", "definately",
                                                "hello",  "world", "کیفیت", "zapxqw"};

// Known words, typos of several kinds and Persian text, roughly as typed.
const std::vector<std::string> kMix = {
    "the",    "people", "because", "world",   "thier",   "recieve", "wrod",   "becuase",  "comming", "modle",
    "helo",   "adress", "Hellow",  "restaraunt", "I",    "a",       "https",  "iPhone",   "abc123",  "definately",
    "کتاب",   "می",     "خانه",    "\u0643\u062A\u0627\u0628", "مي", "دانشگاه", "کیفیت", "مونن", "اوپوس", "زندگی",
};

void BM_CheckLatencyWords(benchmark::State& state) { checkWords(state, false, kLatencyWords); }
BENCHMARK(BM_CheckLatencyWords)->Unit(benchmark::kMicrosecond);

void BM_CheckMix(benchmark::State& state) { checkWords(state, false, kMix); }
BENCHMARK(BM_CheckMix)->Unit(benchmark::kMicrosecond);

void BM_CheckMixFluent(benchmark::State& state) { checkWords(state, true, kMix); }
BENCHMARK(BM_CheckMixFluent)->Unit(benchmark::kMicrosecond);

// A word only the deep probe finds, in fluent mode.
void BM_DeepProbeFluent(benchmark::State& state) { checkWords(state, true, {"bycicle"}); }
BENCHMARK(BM_DeepProbeFluent)->Unit(benchmark::kMicrosecond);


}  // namespace

BENCHMARK_MAIN();
