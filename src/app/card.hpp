// The card session: the suggestion card on offer, whether it is on screen,
// and what a key does while it is.
//
// Threads: the keyboard hook thread offers a card, asks what a key does and
// takes the offer back; the worker shows and hides the window and marks a
// card shown; the settings operations dismiss the offer (from the tray's
// thread). Lock order: the controller's handler lock, then the session's
// lock, then the worker's mailbox.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/clock.hpp"
#include "capture/buffer.hpp"
#include "win/card.hpp"
#include "win/keys.hpp"

namespace halvex::app {

// The card on offer; the default value means none.
struct Suggestion {
  bool active = false;
  Time at;
  std::vector<std::string> items;
  capture::Closed closed;
  std::string source;
  win::Modifiers mods;
  std::int64_t erase = 0;
  std::uint64_t id = 0;  // which card; the worker marks it shown
  Time shownAt;          // when the worker put it on screen (with id shown)
  std::uintptr_t window = 0;  // the window it was offered in
};

// What a key does while a card is on offer.
enum class CardMove {
  Pass,            // the key goes its way, the offer stays (a modifier)
  Dismiss,         // the offer ends, the key goes its way
  Reject,          // Esc: the offer ends and its word is learned; the key is swallowed
  Next,            // Down: the next candidate; swallowed
  Previous,        // Up: the previous one; swallowed
  AcceptSelected,  // Tab or Enter: the candidate selected on the card
  AcceptIndex,     // a digit: the candidate of that number
};

struct CardKey {
  CardMove move = CardMove::Pass;
  int index = 0;  // with AcceptIndex
};

// What key e does to the card s when the worker last showed card shown:
// without threads or system calls. Until the card has been on screen for
// minShown no person can have read it: a key then is text, and the offer ends.
CardKey DecideCardKey(const Suggestion& s, std::uint64_t shown, const win::KeyEvent& e, const win::Modifiers& mods,
                      bool winKey, Time now, std::chrono::milliseconds minShown = {});

// Shift, Ctrl, Alt (either side), Caps Lock and the Windows keys.
bool ModifierKey(std::uint32_t vk);

class CardSession {
 public:
  // post queues a task for the worker without waiting; false when it cannot.
  using PostFn = std::function<bool(std::function<void()>)>;
  using NowFn = std::function<Time()>;
  CardSession(PostFn post, NowFn now) : post_(std::move(post)), now_(std::move(now)) {}

  // The card window, set once before the hooks start; null without one.
  void SetPopup(std::shared_ptr<win::Popup> p) { popup_ = std::move(p); }
  const std::shared_ptr<win::Popup>& Popup() const { return popup_; }

  // The offer as it stands (a copy).
  Suggestion Offered() const;
  bool Active() const;
  // The id of the card the worker put on screen last; 0 for none.
  std::uint64_t Shown() const { return shown_.load(std::memory_order_acquire); }
  // Asks the worker to show s at (x, y); the offer stands once that is
  // queued. False without a card window or when the worker's queue is full.
  bool Offer(Suggestion s, bool rtl, int x, int y);
  // Ends the offer and hides the card.
  void Dismiss();
  // On the worker: ends the offer when it no longer takes keys (its time is
  // up, or the window it was offered in lost the focus). True while an offer
  // stands, to be asked again.
  bool Expire(Time now, std::uintptr_t foreground);
  // Ends the offer and gives it back (for an accepted or rejected card).
  Suggestion Take();
  // What key e does now.
  CardKey Decide(const win::KeyEvent& e, const win::Modifiers& mods, bool winKey, Time now) const;
  // Moves the card's selection by d; the selected candidate's index.
  void Move(int d);
  int Selected() const;

 private:
  void dismissLocked();

  PostFn post_;
  NowFn now_;
  std::shared_ptr<win::Popup> popup_;
  std::atomic<std::uint64_t> shown_{0};  // the id of the last card the worker showed
  mutable std::mutex mu_;                // after the handler lock, before the mailbox
  Suggestion s_;
  std::atomic<bool> active_{false};  // s_.active, read by the key handler without the lock
  std::uint64_t next_ = 0;
};

}  // namespace halvex::app
