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
#include <vector>

#include "app/clock.hpp"
#include "win/input.hpp"
#include "win/keys.hpp"

namespace halvex::app {

// One batch for the typist: a job to type, or held keys to send again.
struct Batch {
  std::uint32_t seq = 0;
  bool isJob = false;
  win::Replacement job;
  std::vector<win::KeyEvent> keys;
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
