#include "app/gate.hpp"

#include <algorithm>
#include <utility>

namespace halvex::app {

KeyGate::KeyGate(Typist& typist, Counters& stats) : typist_(typist), stats_(stats) {
  held_.reserve(kMaxHeld);
  reheld_.reserve(kMaxHeld);
}

std::optional<std::uint32_t> KeyGate::Queue(Job j, Time now) {
  std::lock_guard lk(mu_);
  if (closed_ || jobsOut_ >= static_cast<int>(kQueueCap)) return std::nullopt;
  if (!open_.load(std::memory_order_relaxed)) {
    opened_ = now;
    open_.store(true, std::memory_order_release);
  }
  Batch b;
  b.isJob = true;
  b.job = std::move(j.fix);
  b.target = j.target;
  b.targetControl = j.targetControl;
  // A job of the same number long ago is no news about this one; cleared
  // before the typist can hear of it.
  std::uint32_t stale = nextSeq_;
  lostJob_.compare_exchange_strong(stale, 0, std::memory_order_acq_rel);
  lastJob_ = queueLocked(std::move(b), now, j.trigger);
  return lastJob_;
}

bool KeyGate::HasRoom() const {
  std::lock_guard lk(mu_);
  return !closed_ && jobsOut_ < static_cast<int>(kQueueCap);
}

std::uint32_t KeyGate::LastJob() const {
  std::lock_guard lk(mu_);
  return lastJob_;
}

std::uint32_t KeyGate::queueLocked(Batch b, Time now, const win::KeyEvent* trigger) {
  b.seq = nextSeq_;
  b.queuedAt = now;
  nextSeq_ = nextSeq_ % 0xFFF + 1;
  Outstanding o;
  o.seq = b.seq;
  o.isJob = b.isJob;
  if (b.isJob && trigger != nullptr && trigger->Down) {
    o.hasTrigger = true;
    o.trigger = *trigger;
  }
  out_.push_back(o);
  if (b.isJob) ++jobsOut_;
  const std::uint32_t seq = b.seq;
  typist_.Push(std::move(b));
  return seq;
}

HoldOutcome KeyGate::Hold(const win::KeyEvent& e, Time now) {
  HoldOutcome r;
  std::lock_guard lk(mu_);
  if (!open_.load(std::memory_order_relaxed)) return r;
  r.held = true;
  if (now - opened_ > kGateGiveUp && !typist_.Busy()) {
    // Nothing is being typed, yet the batches sent never came back (another
    // program's hook may have swallowed them): stop waiting for them. The
    // held keys, this one last, are sent again in order.
    r.gaveUp = true;
    r.batchesLost = out_.size();
    (void)typist_.CancelUnstarted(Time::max());
    // A job none of whose keys came back never reached the screen: the
    // delimiter it stood in for is typed again, before the held keys.
    std::vector<win::KeyEvent> lostDelims;
    for (const Outstanding& o : out_) {
      if (o.hasTrigger && !o.seen) lostDelims.push_back(o.trigger);
    }
    held_.insert(held_.begin(), lostDelims.begin(), lostDelims.end());
    out_.clear();
    jobsOut_ = 0;
    held_.insert(held_.begin(), reheld_.begin(), reheld_.end());
    reheld_.clear();
    if (held_.size() < kMaxHeld) held_.push_back(e);
    stats_.gateAbort.fetch_add(1, std::memory_order_relaxed);
    r.heldKeys = held_.size();
    opened_ = now;
    replayLocked(now);
    return r;
  }
  // Fixes that have waited too long for the typist would land late, after
  // the keys typed since: give them up. Their delimiters and every held key
  // still follow in order.
  if (const int n = typist_.CancelUnstarted(now - kGateTimeout); n > 0) {
    stats_.gateAbort.fetch_add(1, std::memory_order_relaxed);
    r.cancelled = n;
  }
  if (held_.size() < kMaxHeld) held_.push_back(e);
  return r;
}

bool KeyGate::HoldBack(const win::KeyEvent& e) {
  std::lock_guard lk(mu_);
  if (jobsOut_ == 0) return false;
  reheld_.push_back(e);
  return true;
}

int KeyGate::CancelAll() {
  std::lock_guard lk(mu_);
  if (!open_.load(std::memory_order_acquire)) return 0;
  return typist_.CancelUnstarted(Time::max());
}

void KeyGate::Seen(std::uint32_t seq) {
  std::lock_guard lk(mu_);
  for (Outstanding& o : out_) {
    if (o.seq == seq) o.seen = true;
  }
}

void KeyGate::Ended(std::uint32_t seq) {
  std::lock_guard lk(mu_);
  endedLocked(seq);
}

void KeyGate::endedLocked(std::uint32_t seq) {
  auto it = std::find_if(out_.begin(), out_.end(), [&](const Outstanding& o) { return o.seq == seq; });
  if (it == out_.end()) return;  // a batch of a gate given up
  const bool job = it->isJob;
  out_.erase(it);
  if (job) {
    --jobsOut_;
  } else if (!reheld_.empty()) {
    held_.insert(held_.begin(), reheld_.begin(), reheld_.end());
    reheld_.clear();
  }
  if (!out_.empty()) return;
  if (!held_.empty()) {
    replayLocked(Time{});
    return;
  }
  open_.store(false, std::memory_order_release);
}

void KeyGate::replayLocked(Time now) {
  Batch b;
  b.keys.swap(held_);
  held_.reserve(kMaxHeld);
  stats_.held.fetch_add(static_cast<std::int64_t>(b.keys.size()), std::memory_order_relaxed);
  queueLocked(std::move(b), now, nullptr);
}

bool KeyGate::Idle() const {
  if (!typist_.Idle()) return false;
  return !open_.load(std::memory_order_acquire);
}

void KeyGate::Close() {
  std::lock_guard lk(mu_);
  closed_ = true;
  // Keys still held go their way; nothing will type the fixes now.
  if (!held_.empty()) (void)win::ReplayAll(held_);
  held_.clear();
  open_.store(false, std::memory_order_release);
}

}  // namespace halvex::app
