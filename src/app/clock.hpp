// The controller's time, its time limits and its statistics counters.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>

namespace halvex::app {

// The controller's time: a clock that no change of the wall clock moves.
using Clock = std::chrono::steady_clock;
using Time = Clock::time_point;

inline constexpr std::chrono::milliseconds kGateTimeout{250};   // a fix not yet typed by then is given up
inline constexpr std::chrono::milliseconds kGateGiveUp{2000};   // batches not back by then are given up
inline constexpr std::chrono::milliseconds kFocusRefresh{250};  // the focus cache is trusted this long
inline constexpr std::chrono::milliseconds kCardTimeout{4000};  // a card takes keys this long
inline constexpr std::chrono::milliseconds kParkedGiveUp{60000};  // keys refused this long ago are given up
inline constexpr std::chrono::milliseconds kCardPoll{100};      // the worker looks this often whether a card still takes keys
inline constexpr std::int32_t kLateKeyMs = 300;    // a physical key older than this when heard gets no fix
inline constexpr std::int32_t kPassedKeyMs = 2000; // one older than this has been let through already: never held
inline constexpr std::size_t kMaxHeld = 4096;                   // events held while fixes are typed
inline constexpr std::size_t kQueueCap = 8;                     // jobs and ui

// The statistics counters; any thread adds to them.
struct Counters {
  std::atomic<std::int64_t> words{0};      // closed words handed to the engine
  std::atomic<std::int64_t> fixes{0};      // fixes and tightenings queued
  std::atomic<std::int64_t> suggests{0};   // cards offered
  std::atomic<std::int64_t> accepted{0};   // card choices queued
  std::atomic<std::int64_t> injects{0};    // jobs typed without error
  std::atomic<std::int64_t> held{0};       // keys taken from the held list, and swallowed second spaces
  std::atomic<std::int64_t> gateAbort{0};  // gates that timed out
  std::atomic<std::int64_t> skipped{0};    // fixes refused for text that was not watched
  std::atomic<std::int64_t> keysLost{0};   // key presses refused by the system and given up
};

}  // namespace halvex::app
