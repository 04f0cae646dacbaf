// The correction engine: build time, decision latency, the deep probe and
// resident memory.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <sys/resource.h>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "correct/correct.hpp"
#include "correct/internal.hpp"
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

// The engine as the program makes it (LoadAndNew), with its fluent sibling.
correct::Engine& engine(bool fluent) {
  static std::shared_ptr<correct::Engine> def = [] {
    auto e = correct::LoadAndNew(nullptr, nullptr, nullptr, correct::DefaultTuning());
    if (!e) {
      std::fprintf(stderr, "%s\n", e.error().message().c_str());
      std::exit(1);
    }
    return std::move(*e);
  }();
  static std::shared_ptr<correct::Engine> flu = def->WithTuning(nullptr, nullptr, correct::FluentTuning());
  return fluent ? *flu : *def;
}

long statusKiB(const char* field) {
  FILE* f = std::fopen("/proc/self/status", "r");
  if (f == nullptr) return -1;
  char line[256];
  long kib = -1;
  while (std::fgets(line, sizeof line, f)) {
    if (std::strncmp(line, field, std::strlen(field)) == 0) kib = std::atol(line + std::strlen(field));
  }
  std::fclose(f);
  return kib;
}
long residentKiB() { return statusKiB("VmRSS:"); }

// Resident memory once the engine exists, and the peak so far.
// Registered first, so that it sees the process as a command-line tool
// does: one engine (with its fluent sibling), nothing else built and freed
// before.
void BM_ResidentMemory(benchmark::State& state) {
  engine(false);
  engine(true);
  for (auto _ : state) benchmark::DoNotOptimize(residentKiB());
  state.counters["rss_MiB"] = static_cast<double>(residentKiB()) / 1024.0;
  state.counters["peak_MiB"] = static_cast<double>(statusKiB("VmHWM:")) / 1024.0;
}
BENCHMARK(BM_ResidentMemory)->Iterations(1);

// The misspellings of bench/peers/data (the "wrong" words of both sets).
const std::vector<std::string>& misspellings() {
  static const std::vector<std::string> words = [] {
    std::vector<std::string> out;
    for (const char* set : {"norvig-spell-testset1.txt", "norvig-spell-testset2.txt"}) {
      FILE* f = std::fopen((std::string(HALVEX_SOURCE_DIR) + "/bench/peers/data/" + set).c_str(), "r");
      if (f == nullptr) continue;
      char line[4096];
      while (std::fgets(line, sizeof line, f)) {
        const char* colon = std::strchr(line, ':');
        if (colon == nullptr) continue;
        std::string w;
        for (const char* p = colon + 1;; ++p) {
          if (*p == ' ' || *p == '\n' || *p == '\r' || *p == '\0') {
            if (!w.empty()) out.push_back(w);
            w.clear();
            if (*p == '\0') break;
          } else {
            w += *p;
          }
        }
      }
      std::fclose(f);
    }
    return out;
  }();
  return words;
}

// The mean, the 99th percentile and the worst of the times (microseconds).
void reportTimes(benchmark::State& state, std::vector<double>& us, std::size_t words) {
  double sum = 0;
  for (double x : us) sum += x;
  std::sort(us.begin(), us.end());
  state.counters["words"] = static_cast<double>(words);
  state.counters["mean_us"] = sum / static_cast<double>(us.size());
  state.counters["p99_us"] = us[us.size() * 99 / 100];
  state.counters["worst_us"] = us.back();
}

// One Check per misspelling and pass; the mean, the 99th percentile and the
// worst decision in microseconds. Cold: the first pass of the process over
// a fresh engine, each word once (registered early: nothing has touched the
// tables yet). Warm: passes over the same words again.
void misspellingPasses(benchmark::State& state, correct::Engine& e, bool cold) {
  std::vector<correct::Token> tokens;
  for (const auto& w : misspellings()) tokens.push_back({w, "", 0, false});
  std::vector<double> us;
  // Room for every time up front: growing the vector between two checks
  // would fault in fresh pages and copy it, on the measured thread.
  us.resize(tokens.size() * static_cast<std::size_t>(state.max_iterations));
  us.clear();
  bool first = true;
  // Warm passes follow one untimed pass of their own, so that none of them
  // pays for the first reading of a table (the cold figure's part).
  if (!cold) {
    for (const auto& t : tokens) benchmark::DoNotOptimize(e.Check(t));
  }
  // The processor time of the thread as well: on a busy machine the clock
  // also counts the time other programs ran.
  timespec cpu0{}, cpu1{};
  rusage use0{}, use1{};
  getrusage(RUSAGE_SELF, &use0);
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu0);
  for (auto _ : state) {
    if (cold && !first) break;
    first = false;
    for (const auto& t : tokens) {
      const auto start = std::chrono::steady_clock::now();
      auto d = e.Check(t);
      const auto took = std::chrono::steady_clock::now() - start;
      benchmark::DoNotOptimize(d);
      us.push_back(std::chrono::duration<double, std::micro>(took).count());
    }
  }
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu1);
  getrusage(RUSAGE_SELF, &use1);
  if (us.empty()) return;
  // Pages of the tables read for the first time fault in.
  state.counters["faults_per_word"] =
      static_cast<double>(use1.ru_minflt - use0.ru_minflt + use1.ru_majflt - use0.ru_majflt) /
      static_cast<double>(us.size());
  const double cpuUs = static_cast<double>(cpu1.tv_sec - cpu0.tv_sec) * 1e6 +
                       static_cast<double>(cpu1.tv_nsec - cpu0.tv_nsec) / 1e3;
  state.counters["cpu_mean_us"] = cpuUs / static_cast<double>(us.size());
  reportTimes(state, us, tokens.size());
}

// Each word checked three times in a row, the fastest kept: the decision
// itself, with what it reads already in the caches (as for a word the user
// is typing, whose prefixes have just been looked at).
void misspellingsHot(benchmark::State& state, correct::Engine& e) {
  std::vector<correct::Token> tokens;
  for (const auto& w : misspellings()) tokens.push_back({w, "", 0, false});
  std::vector<double> us;
  for (auto _ : state) {
    for (const auto& t : tokens) {
      double fastest = 1e300;
      for (int k = 0; k < 3; ++k) {
        const auto start = std::chrono::steady_clock::now();
        auto d = e.Check(t);
        const auto took = std::chrono::steady_clock::now() - start;
        benchmark::DoNotOptimize(d);
        fastest = std::min(fastest, std::chrono::duration<double, std::micro>(took).count());
      }
      us.push_back(fastest);
    }
  }
  if (!us.empty()) reportTimes(state, us, tokens.size());
}

void BM_MisspellingsColdBalanced(benchmark::State& state) { misspellingPasses(state, engine(false), true); }
BENCHMARK(BM_MisspellingsColdBalanced)->Iterations(1)->Unit(benchmark::kMicrosecond);

void BM_MisspellingsBalanced(benchmark::State& state) { misspellingPasses(state, engine(false), false); }
BENCHMARK(BM_MisspellingsBalanced)->Iterations(50)->Unit(benchmark::kMicrosecond);

void BM_MisspellingsFluent(benchmark::State& state) { misspellingPasses(state, engine(true), false); }
BENCHMARK(BM_MisspellingsFluent)->Iterations(50)->Unit(benchmark::kMicrosecond);

void BM_MisspellingsHotBalanced(benchmark::State& state) { misspellingsHot(state, engine(false)); }
BENCHMARK(BM_MisspellingsHotBalanced)->Iterations(10)->Unit(benchmark::kMicrosecond);

void BM_MisspellingsHotFluent(benchmark::State& state) { misspellingsHot(state, engine(true)); }
BENCHMARK(BM_MisspellingsHotFluent)->Iterations(10)->Unit(benchmark::kMicrosecond);

// From nothing to a ready engine, as the program does it.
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

// Reading the lists and making the tables from them at run time: Load,
// then New.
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

// The cold pass again, last (so that freeing its buffer disturbs no other
// figure), with the processor's caches emptied but every page of
// the tables already mapped: what the cold pass costs beyond the first touch
// of each page (a page fault, whose price is the machine's: it is many times
// dearer in a virtual machine that traps page-table updates).
void BM_MisspellingsColdCachesBalanced(benchmark::State& state) {
  const std::span<const std::byte> image = correct::EmbeddedImage();
  unsigned sum = 0;
  for (std::size_t i = 0; i < image.size(); i += 4096) sum += static_cast<unsigned>(image[i]);
  benchmark::DoNotOptimize(sum);
  // Larger than the last-level cache: reading it through pushes the tables out.
  std::vector<std::uint64_t> flush(std::size_t(128) << 17, 1);  // 128 MiB
  std::uint64_t x = 0;
  for (int round = 0; round < 2; ++round) {
    for (std::size_t i = 0; i < flush.size(); i += 8) x += flush[i]++;
  }
  benchmark::DoNotOptimize(x);
  misspellingPasses(state, engine(false), true);
}
BENCHMARK(BM_MisspellingsColdCachesBalanced)->Iterations(1)->Unit(benchmark::kMicrosecond);


}  // namespace

BENCHMARK_MAIN();
