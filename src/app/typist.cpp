#include "app/typist.hpp"

#include <utility>

namespace halvex::app {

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
