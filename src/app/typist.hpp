// The typist's queue: the batches of keys the controller sends, one at a
// time and in order.
//
// Threads: the key gate queues and edits batches (keyboard hook thread, under
// the gate's lock); the typist thread takes them (Next, Done); any thread
// asks Busy and Idle.
// Lock order: the typist's lock is the last one; nothing is locked under it.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <span>
#include <vector>

#include "app/clock.hpp"
#include "base/error.hpp"
#include "win/hook.hpp"
#include "win/input.hpp"
#include "win/keys.hpp"

namespace halvex::app {

// An event owed to the screen while fixes are typed: a key, or a mouse
// button's press or release (a click waits behind the keys typed before it).
struct Owed {
  bool isMouse = false;
  win::KeyEvent key;
  win::MouseEvent mouse;
  static Owed Key(const win::KeyEvent& e) { return Owed{false, e, {}}; }
  static Owed Click(const win::MouseEvent& m) { return Owed{true, {}, m}; }
};

// One batch for the typist: a job to type, or held events to send again.
struct Batch {
  std::uint32_t seq = 0;
  bool isJob = false;
  win::Replacement job;
  std::vector<Owed> keys;
  Time queuedAt;
  std::uintptr_t target = 0;         // the window the job was decided in
  std::uintptr_t targetControl = 0;  // and its focused control
};

// Whether a job erases or types anything before its delimiter.
inline bool TypesFix(const win::Replacement& r) { return r.Erase > 0 || !r.Text.empty(); }
// Cuts a job down to its delimiter: the key that closed the word still goes out.
inline void KeepOnlyDelimiter(win::Replacement& r) {
  r.Erase = 0;
  r.Text.clear();
}

// Sends held events again, in order: each run of keys in one submission and
// each run of clicks in another. A non-zero kind tags every record with kind
// and seq, and the last one with the end mark.
struct OwedSent {
  std::size_t sent = 0;  // events that went out before a submission failed (all when none did)
  bool endSent = false;  // the record with the end mark went out
  Status st;             // the failed submission's error
};
OwedSent SendOwed(std::span<const Owed> events, std::uintptr_t kind, std::uint32_t seq);

class Typist {
 public:
  // Appends a batch and wakes the typist thread.
  void Push(Batch b);
  // Waits for the next batch and marks it as being sent; false once stopped.
  bool Next(Batch& out);
  // The batch Next gave is sent (or could not be).
  void Done();
  // Turns the jobs not started and queued before that time into their
  // delimiters alone; how many.
  int CancelUnstarted(Time queuedBefore);
  // A batch is inside the system call.
  bool Busy() const;
  // No batch queued or being sent.
  bool Idle() const;
  // Wakes the typist thread for good: Next returns false from now on.
  void Stop();

 private:
  mutable std::mutex mu_;  // last in the lock order
  std::condition_variable cv_;
  std::deque<Batch> batches_;  // not yet started, in order
  bool typing_ = false;        // a batch is being sent
  bool stop_ = false;
};

}  // namespace halvex::app
