// Dictionary load time and the memory the loaded lists occupy.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>

#include "dict/dict.hpp"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

// Resident set size of this process in KiB (VmRSS of /proc/self/status), or -1.
long RssKiB() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  return -1;
}

// One load with the Dict kept alive: resident memory afterwards, and how much
// of it the Dict added. Runs first, before other loads have grown the heap.
void BM_DictResidentMemory(benchmark::State& state) {
  std::optional<halvex::dict::Dict> keep;
  long before = 0, after = 0;
  for (auto _ : state) {
    state.PauseTiming();
    keep.reset();
#if defined(__GLIBC__)
    malloc_trim(0);  // hand freed memory back so that the figure starts clean
#endif
    before = RssKiB();
    state.ResumeTiming();
    auto d = halvex::dict::Load();
    if (!d) {
      state.SkipWithError(d.error().message().c_str());
      return;
    }
    keep.emplace(std::move(*d));
    state.PauseTiming();
    after = RssKiB();
    state.ResumeTiming();
  }
  state.counters["rss_MB"] = static_cast<double>(after) / 1024.0;
  state.counters["dict_MB"] = static_cast<double>(after - before) / 1024.0;
  state.counters["words"] = static_cast<double>(keep ? keep->TotalWords() : 0);
}
BENCHMARK(BM_DictResidentMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_DictLoad(benchmark::State& state) {
  for (auto _ : state) {
    auto d = halvex::dict::Load();
    if (!d) {
      state.SkipWithError(d.error().message().c_str());
      return;
    }
    benchmark::DoNotOptimize(d->TotalWords());
  }
}
BENCHMARK(BM_DictLoad)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
