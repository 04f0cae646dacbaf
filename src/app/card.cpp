/*
 * Turns keys into actions on the suggestion card and keeps the offer those actions apply to. An
 * offer is stored as soon as its show task is queued, but keys can choose from it only after the
 * worker has run that task and published the card's id in shown_. The decision itself is a plain
 * function of the offer, that id, the key and the time. Every way of ending an offer goes through
 * dismissLocked, which needs mu_ held.
 */
#include "app/card.hpp"

#include <utility>

namespace halvex::app {

bool ModifierKey(std::uint32_t vk) {
  switch (vk) {
    case win::kVkShift: case win::kVkControl: case win::kVkMenu: case win::kVkCapital:
    case win::kVkLWin: case win::kVkRWin:
    case win::kVkLShift: case win::kVkRShift: case win::kVkLControl: case win::kVkRControl:
    case win::kVkLMenu: case win::kVkRMenu:
      return true;
    default:
      return false;
  }
}

CardKey DecideCardKey(const Suggestion& s, std::uint64_t shown, const win::KeyEvent& e, const win::Modifiers& mods,
                      bool winKey, Time now, std::chrono::milliseconds minShown) {
  const CardKey dismiss{ModifierKey(e.VK) ? CardMove::Pass : CardMove::Dismiss, 0};
  // Tested before the modifier exception, so a late Shift ends the offer too; at exactly 4000 ms
  // the card still takes keys.
  if (now - s.at > kCardTimeout) return {CardMove::Dismiss, 0};
  // Not on screen (yet, or ever): the key goes its way and the offer ends.
  if (shown != s.id) return dismiss;
  // On screen too briefly to have been read: the key is meant as text.
  if (now - s.shownAt < minShown) return dismiss;
  // A chord (Alt+Tab, Ctrl+Enter, Win+…) is meant for something else.
  if (mods.Alt || mods.Ctrl || winKey) return dismiss;
  switch (e.VK) {
    case win::kVkEscape:
      return {CardMove::Reject, 0};
    case win::kVkDown:
      return {CardMove::Next, 0};
    case win::kVkUp:
      return {CardMove::Previous, 0};
    case win::kVkTab: case win::kVkReturn:
      return {CardMove::AcceptSelected, 0};
    case '1': case '2': case '3': case '4': case '5': case '6': case '7': case '8': case '9':
      // The index counts from zero: key '3' gives 2. It is not compared with the number of items
      // here.
      return {CardMove::AcceptIndex, static_cast<int>(e.VK) - '1'};
    case win::kVkShift: case win::kVkControl: case win::kVkMenu:
    case win::kVkLShift: case win::kVkRShift: case win::kVkLControl: case win::kVkRControl:
    case win::kVkLMenu: case win::kVkRMenu:
      return {CardMove::Pass, 0};
    default:
      return {CardMove::Dismiss, 0};
  }
}

Suggestion CardSession::Offered() const {
  std::lock_guard lk(mu_);
  return s_;
}

bool CardSession::Active() const { return active_.load(std::memory_order_acquire); }

bool CardSession::Offer(Suggestion s, bool rtl, int x, int y) {
  if (!popup_) return false;
  std::lock_guard lk(mu_);
  const std::uint64_t id = ++next_;
  // The card takes keys only once it is on screen.
  if (!post_([this, p = popup_, texts = s.items, rtl, x, y, id] {
        p->Show(texts, rtl, x, y + 2);
        if (!p->Visible()) return;
        std::lock_guard lk2(mu_);
        // Another offer or a dismissal may have come while the window was being shown; marking
        // this id then would let keys act on the wrong card.
        if (s_.id != id || !s_.active) return;
        s_.shownAt = now_();
        shown_.store(id, std::memory_order_release);
      })) {
    return false;
  }
  s.active = true;
  s.id = id;
  s_ = std::move(s);
  active_.store(true, std::memory_order_release);
  return true;
}

void CardSession::Dismiss() {
  std::lock_guard lk(mu_);
  dismissLocked();
}

void CardSession::dismissLocked() {
  // A repeated dismissal stops here and queues no second Hide.
  if (!s_.active) return;
  s_ = Suggestion{};
  active_.store(false, std::memory_order_release);
  shown_.store(0, std::memory_order_release);
  if (popup_) post_([p = popup_] { p->Hide(); });
}

bool CardSession::Expire(Time now, std::uintptr_t foreground) {
  std::lock_guard lk(mu_);
  if (!s_.active) return false;
  // A window of 0 means none was recorded, so only the time limit applies.
  if (now - s_.at > kCardTimeout || (s_.window != 0 && foreground != s_.window)) {
    dismissLocked();
    return false;
  }
  return true;
}

Suggestion CardSession::Take() {
  std::lock_guard lk(mu_);
  // Copied first because dismissLocked resets s_; with no offer the copy has active false.
  Suggestion s = s_;
  dismissLocked();
  return s;
}

CardKey CardSession::Decide(const win::KeyEvent& e, const win::Modifiers& mods, bool winKey, Time now) const {
  std::lock_guard lk(mu_);
  return DecideCardKey(s_, shown_.load(std::memory_order_acquire), e, mods, winKey, now);
}

void CardSession::Move(int d) {
  if (popup_) popup_->Move(d);
}

int CardSession::Selected() const { return popup_ ? popup_->Selected() : 0; }

}  // namespace halvex::app
