/*
 * Splits held events into input submissions and runs the queue between the threads that add
 * batches and the one that sends them. One mutex guards the queue and both flags. Next moves a
 * batch out and sets typing_, and the lock is free again while that batch is sent, so each
 * successful Next needs a Done before Busy and Idle can report false and true.
 */
#include "app/typist.hpp"

#include <utility>

namespace halvex::app {

OwedSent SendOwed(std::span<const Owed> events, std::uintptr_t kind, std::uint32_t seq) {
  // The runs first, so that the end mark can go on the last record of all.
  struct Run {
    std::size_t from = 0, to = 0;  // events [from, to)
    std::vector<win::KeyInput> keys;
    std::vector<win::MouseInput> clicks;
  };
  std::vector<Run> runs;
  // Key, key, click, key gives the runs [0,2), [2,3) and [3,4).
  for (std::size_t i = 0; i < events.size();) {
    Run r;
    r.from = i;
    const bool mouse = events[i].isMouse;
    std::vector<win::KeyEvent> keys;
    for (; i < events.size() && events[i].isMouse == mouse; ++i) {
      if (mouse) {
        const win::MouseEvent& m = events[i].mouse;
        r.clicks.push_back(win::MouseInput{m.X, m.Y, m.Msg, 0});
      } else {
        keys.push_back(events[i].key);
      }
    }
    r.to = i;
    if (!mouse) r.keys = win::ReplayInputs(keys);
    if (kind != 0) {
      for (win::KeyInput& k : r.keys) k.Extra = win::MakeTag(kind, seq);
      for (win::MouseInput& m : r.clicks) m.Extra = win::MakeTag(kind, seq);
    }
    runs.push_back(std::move(r));
  }
  // Taken only now that runs is complete, since a push_back could move the elements. Runs without
  // records are passed over, so the end mark sits on a record that exists.
  Run* last = nullptr;
  for (Run& r : runs) {
    if (!r.keys.empty() || !r.clicks.empty()) last = &r;
  }
  if (last != nullptr && kind != 0) {
    if (!last->keys.empty()) {
      last->keys.back().Extra |= win::kTagEnd;
    } else {
      last->clicks.back().Extra |= win::kTagEnd;
    }
  }
  OwedSent out;
  for (Run& r : runs) {
    out.st = r.clicks.empty() ? win::SendInputs(r.keys) : win::SendMouse(r.clicks);
    if (!out.st) return out;
    // Counts whole runs: if [0,2) goes out and [2,3) fails, sent stays 2.
    out.sent = r.to;
    if (&r == last) out.endSent = true;
  }
  return out;
}

void Typist::Push(Batch b) {
  {
    std::lock_guard lk(mu_);
    batches_.push_back(std::move(b));
  }
  cv_.notify_one();
}

bool Typist::Next(Batch& out) {
  std::unique_lock lk(mu_);
  cv_.wait(lk, [&] { return stop_ || !batches_.empty(); });
  // Stopping wins over waiting batches, which are then never handed out.
  if (stop_) return false;
  out = std::move(batches_.front());
  batches_.pop_front();
  typing_ = true;
  return true;
}

void Typist::Done() {
  std::lock_guard lk(mu_);
  typing_ = false;
}

int Typist::CancelUnstarted(Time queuedBefore) {
  int n = 0;
  std::lock_guard lk(mu_);
  for (Batch& b : batches_) {
    // A job cut down earlier no longer passes TypesFix, so a second call does not count it again.
    if (!b.isJob || b.queuedAt >= queuedBefore || !TypesFix(b.job)) continue;
    KeepOnlyDelimiter(b.job);
    ++n;
  }
  return n;
}

bool Typist::Busy() const {
  std::lock_guard lk(mu_);
  return typing_;
}

bool Typist::Idle() const {
  std::lock_guard lk(mu_);
  return !typing_ && batches_.empty();
}

void Typist::Stop() {
  {
    std::lock_guard lk(mu_);
    stop_ = true;
  }
  cv_.notify_all();
}

}  // namespace halvex::app
