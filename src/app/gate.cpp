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
  if (!roomLocked()) return std::nullopt;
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

bool KeyGate::HasRoom() const { return room_.load(std::memory_order_acquire); }

bool KeyGate::roomLocked() const { return !closed_ && jobsOut_ < static_cast<int>(kQueueCap); }

void KeyGate::noteRoom() { room_.store(roomLocked(), std::memory_order_release); }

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
  if (b.isJob) {
    ++jobsOut_;
    noteRoom();
  }
  const std::uint32_t seq = b.seq;
  typist_.Push(std::move(b));
  return seq;
}

HoldOutcome KeyGate::Hold(const Owed& e, Time now) {
  HoldOutcome r;
  std::lock_guard lk(mu_);
  if (!open_.load(std::memory_order_relaxed)) return r;
  r.held = true;
  // The wait is measured from the last batch that came back.
  if (now - opened_ > kGateGiveUp && !typist_.Busy()) return giveUpLocked(now, &e);
  // Fixes that have waited too long for the typist would land late, after
  // the keys typed since: give them up. Their delimiters and every held key
  // still follow in order.
  if (const int n = typist_.CancelUnstarted(now - kGateTimeout); n > 0) {
    stats_.gateAbort.fetch_add(1, std::memory_order_relaxed);
    r.cancelled = n;
  }
  if (e.isMouse) noteClickLocked(now);
  if (held_.size() < kMaxHeld) held_.push_back(e);
  return r;
}

HoldOutcome KeyGate::giveUpLocked(Time now, const Owed* e) {
  // Nothing is being typed, yet the batches sent never came back (another
  // program's hook may have swallowed them): stop waiting for them. The
  // held events, e last, are sent again in order.
  HoldOutcome r;
  r.held = true;
  r.gaveUp = true;
  r.batchesLost = out_.size();
  (void)typist_.CancelUnstarted(Time::max());
  // A job none of whose keys came back never reached the screen: the
  // delimiter it stood in for is typed again, before the held keys.
  std::vector<Owed> lostDelims;
  for (const Outstanding& o : out_) {
    if (o.hasTrigger && !o.seen) lostDelims.push_back(Owed::Key(o.trigger));
  }
  held_.insert(held_.begin(), lostDelims.begin(), lostDelims.end());
  out_.clear();
  jobsOut_ = 0;
  noteRoom();
  held_.insert(held_.begin(), reheld_.begin(), reheld_.end());
  reheld_.clear();
  if (e != nullptr && held_.size() < kMaxHeld) held_.push_back(*e);
  stats_.gateAbort.fetch_add(1, std::memory_order_relaxed);
  r.heldKeys = held_.size();
  opened_ = now;
  if (held_.empty()) {
    open_.store(false, std::memory_order_release);
  } else {
    replayLocked(now);
  }
  return r;
}

bool KeyGate::HoldBack(const Owed& e, Time now) {
  std::lock_guard lk(mu_);
  if (jobsOut_ == 0) return false;
  if (e.isMouse) noteClickLocked(now);
  reheld_.push_back(e);
  return true;
}

bool KeyGate::clickHeldLocked() const {
  const auto click = [](const Owed& o) { return o.isMouse; };
  return std::any_of(held_.begin(), held_.end(), click) || std::any_of(reheld_.begin(), reheld_.end(), click);
}

void KeyGate::noteClickLocked(Time now) {
  if (!clickHeldLocked()) clickSince_ = now;
}

bool KeyGate::ClickHeld() const {
  std::lock_guard lk(mu_);
  return clickHeldLocked();
}

TickOutcome KeyGate::Tick(Time now) {
  TickOutcome r;
  std::lock_guard lk(mu_);
  if (!open_.load(std::memory_order_relaxed) || !clickHeldLocked() || now - clickSince_ <= kGateGiveUp) return r;
  if (!typist_.Busy()) {
    r.hold = giveUpLocked(now, nullptr);
    return r;
  }
  // A send that does not return: the clicks go now, and the fixes not yet
  // started would land where they went, so they are cut to their delimiters.
  r.cancelled = typist_.CancelUnstarted(Time::max());
  const auto take = [&](std::vector<Owed>& from) {
    std::erase_if(from, [&](const Owed& o) {
      if (o.isMouse) r.clicks.push_back(o.mouse);
      return o.isMouse;
    });
  };
  take(reheld_);
  take(held_);
  stats_.gateAbort.fetch_add(1, std::memory_order_relaxed);
  return r;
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

void KeyGate::Ended(std::uint32_t seq, Time now) {
  std::lock_guard lk(mu_);
  endedLocked(seq, now);
}

void KeyGate::endedLocked(std::uint32_t seq, Time now) {
  auto it = std::find_if(out_.begin(), out_.end(), [&](const Outstanding& o) { return o.seq == seq; });
  if (it == out_.end()) return;  // a batch of a gate given up
  const bool job = it->isJob;
  out_.erase(it);
  opened_ = now;
  if (job) {
    --jobsOut_;
    noteRoom();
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
  noteRoom();
  // Keys and clicks still held go their way; nothing will type the fixes now.
  (void)SendOwed(held_, 0, 0);
  held_.clear();
  open_.store(false, std::memory_order_release);
}

}  // namespace halvex::app
