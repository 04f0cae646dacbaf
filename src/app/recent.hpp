// The recent corrections: the last fixes the program typed, kept in memory
// only (the tray lists them; tray/recent.hpp has their menu).
//
// Nothing typed into a password field or a program the user excluded is ever
// recorded; the caller, which knows both, passes them along with the fix.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace halvex::app {

struct Fix {
  std::string typed;    // the word as typed
  std::string fixed;    // what replaced it
  std::string program;  // the process name of the program it was typed in
  std::chrono::system_clock::time_point when;
};

// Where a fix was typed, as far as recording it goes.
struct FixPlace {
  bool passwordField = false;
  bool excludedProgram = false;
};

// The last kCapacity fixes, newest first; safe to use from any thread (its
// lock is taken alone, after any other).
class RecentFixes {
 public:
  static constexpr std::size_t kCapacity = 20;

  // Keeps the fix unless it came from a password field or an excluded
  // program; true when kept.
  bool Record(Fix f, FixPlace where);
  std::vector<Fix> Last() const;
  void Clear();

 private:
  mutable std::mutex mu_;
  std::deque<Fix> fixes_;  // newest first
};

}  // namespace halvex::app
