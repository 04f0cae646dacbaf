// Small concurrency primitives of the controller: a fixed-capacity ring that
// never waits, a one-shot signal and a published pointer.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <utility>

namespace halvex::app {

// A first-in first-out ring of at most N items. Not synchronised: its owner
// guards it. Storage is allocated once with the ring, so pushing and popping
// never allocate beyond what moving T does.
template <typename T, std::size_t N>
class Ring {
 public:
  static constexpr std::size_t kCapacity = N;

  // Appends unless the ring is full; false (and v untouched) when full.
  bool push(T&& v) {
    if (n_ == N) return false;
    slots_[(head_ + n_) % N] = std::move(v);
    ++n_;
    return true;
  }
  // Moves the oldest item out; false when empty.
  bool pop(T& out) {
    if (n_ == 0) return false;
    out = std::move(slots_[head_]);
    slots_[head_] = T{};
    head_ = (head_ + 1) % N;
    --n_;
    return true;
  }
  std::size_t size() const { return n_; }
  bool empty() const { return n_ == 0; }
  bool Full() const { return n_ == N; }

 private:
  std::array<T, N> slots_{};
  std::size_t head_ = 0;
  std::size_t n_ = 0;
};

// A signal that can be closed once and never reopened. Waiters wake when it
// closes; Closed() is a cheap atomic read.
class Signal {
 public:
  // Closes the signal; true for the call that closed it.
  bool Close() {
    bool was;
    {
      std::lock_guard lk(mu_);
      was = closed_.exchange(true, std::memory_order_acq_rel);
    }
    cv_.notify_all();
    return !was;
  }
  bool Closed() const { return closed_.load(std::memory_order_acquire); }
  void Wait() {
    std::unique_lock lk(mu_);
    cv_.wait(lk, [&] { return closed_.load(std::memory_order_acquire); });
  }
  // Waits at most d; true when the signal is closed.
  template <typename Rep, typename Period>
  bool WaitFor(std::chrono::duration<Rep, Period> d) {
    std::unique_lock lk(mu_);
    return cv_.wait_for(lk, d, [&] { return closed_.load(std::memory_order_acquire); });
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::atomic<bool> closed_{false};
};

// A shared pointer that one thread replaces while others read it; readers
// get the whole old or the whole new object. (std::atomic<std::shared_ptr>
// of libstdc++ 12 does not order a load before a later store, so a short
// lock is used instead.) The old object is released outside the lock.
template <typename T>
class Published {
 public:
  Published() = default;
  Published(const Published&) = delete;
  Published& operator=(const Published&) = delete;

  std::shared_ptr<T> load() const {
    std::lock_guard lk(mu_);
    return p_;
  }
  void store(std::shared_ptr<T> v) {
    {
      std::lock_guard lk(mu_);
      p_.swap(v);
      version_.fetch_add(1, std::memory_order_release);
    }
  }

  // A reader's own copy, taken again only when a newer object was stored
  // since: a reader that asks often (the key handler) pays one atomic read
  // rather than the lock and two reference-count updates. One copy per
  // reading thread.
  struct Copy {
    std::shared_ptr<T> p;
    std::uint64_t version = ~std::uint64_t(0);
  };
  const std::shared_ptr<T>& Fresh(Copy& c) const {
    if (version_.load(std::memory_order_acquire) != c.version) {
      std::lock_guard lk(mu_);
      c.p = p_;
      c.version = version_.load(std::memory_order_relaxed);
    }
    return c.p;
  }

 private:
  mutable std::mutex mu_;
  std::shared_ptr<T> p_;
  std::atomic<std::uint64_t> version_{0};
};

}  // namespace halvex::app
