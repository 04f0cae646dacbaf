/*
 * Keeps a short, mutex-guarded history of fixes, filtered on entry and handed out as copies.
 */
#include "app/recent.hpp"

#include <utility>

namespace halvex::app {

bool RecentFixes::Record(Fix f, FixPlace where) {
  if (where.passwordField || where.excludedProgram) return false;
  const std::scoped_lock lock(mu_);
  fixes_.push_front(std::move(f));
  // One insertion adds one entry, so dropping one restores the limit.
  if (fixes_.size() > kCapacity) fixes_.pop_back();
  return true;
}

std::vector<Fix> RecentFixes::Last() const {
  const std::scoped_lock lock(mu_);
  return {fixes_.begin(), fixes_.end()};
}

void RecentFixes::Clear() {
  const std::scoped_lock lock(mu_);
  fixes_.clear();
}

}  // namespace halvex::app
