// The key gate: while fixes are typed, the keys the user types are held and
// sent again behind them, so that nothing lands in the middle of a fix.
//
// The gate is open from the first job until every batch has passed the hook
// and no held key is left. Physical keys are held while it is open, replayed
// keys behind a job typed after them are held back; the hook itself sees each
// batch's end by its tag and moves on.
//
// Threads: the keyboard hook thread queues jobs, holds keys and reports the
// batches it sees; the mouse hook thread holds clicks and reports the batches
// it sees; the worker looks after clicks held too long (Tick); the typist
// thread reports a batch it could not send; any thread asks Open.
// Lock order: the controller's handler lock, then the gate's lock, then the
// typist's; the gate calls nothing else under its lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include "app/clock.hpp"
#include "app/typist.hpp"
#include "win/input.hpp"
#include "win/keys.hpp"

namespace halvex::app {

// What Hold did with a key or a click.
struct HoldOutcome {
  bool held = false;              // the key is held (false: the gate is closed, the key goes its way)
  bool gaveUp = false;            // the batches sent never came back: all were given up, held keys replayed
  std::size_t batchesLost = 0;    // with gaveUp: how many batches
  std::size_t heldKeys = 0;       // with gaveUp: how many held keys follow
  int cancelled = 0;              // fixes given up for waiting too long
  bool Reset() const { return gaveUp || cancelled > 0; }  // the text is no longer what the buffer saw
};

// What Tick did about a click held too long.
struct TickOutcome {
  HoldOutcome hold;                     // the gate gave up, as Hold does: everything held follows in order
  std::vector<win::MouseEvent> clicks;  // the typist is stuck in a send: these go at once, ahead of the keys
  int cancelled = 0;                    // with clicks: fixes not started given up
};

// A job for the gate: what to type and where it was decided.
struct Job {
  win::Replacement fix;
  const win::KeyEvent* trigger = nullptr;  // the delimiter key it stands in for (swallowed), or null
  std::uintptr_t target = 0;               // the window the job was decided in
  std::uintptr_t targetControl = 0;        // and its focused control
};

class KeyGate {
 public:
  KeyGate(Typist& typist, Counters& stats);

  // Fixes are being typed: keys are held.
  bool Open() const { return open_.load(std::memory_order_acquire); }
  // Queues a job and opens the gate; its seq, or none when the gate is closed
  // for good or kQueueCap jobs are out.
  std::optional<std::uint32_t> Queue(Job j, Time now);
  // Queue would take another job.
  bool HasRoom() const;
  // Holds a physical key, or a mouse button's press or release, while the gate is open.
  HoldOutcome Hold(const Owed& e, Time now);
  HoldOutcome Hold(const win::KeyEvent& e, Time now) { return Hold(Owed::Key(e), now); }
  // A held key or click sent again: behind a job still to be typed it waits
  // once more (true); otherwise it goes on as the typed key it is (false).
  bool HoldBack(const Owed& e, Time now);
  bool HoldBack(const win::KeyEvent& e, Time now) { return HoldBack(Owed::Key(e), now); }
  // A click is among the held events.
  bool ClickHeld() const;
  // A click never waits longer than kGateGiveUp: past that, the gate gives
  // up as Hold would (the typist is free: everything held goes in order), or,
  // while the typist is stuck inside a send, the held clicks are handed back
  // to go at once.
  TickOutcome Tick(Time now);
  // Some event of batch seq came back through the hook.
  void Seen(std::uint32_t seq);
  // The hook saw the last event of batch seq (or the typist could not send
  // it) at now. A seq that is not outstanding is ignored.
  void Ended(std::uint32_t seq, Time now);
  // With the gate open: the fixes not started become their delimiters alone
  // (a click may have moved the caret); how many.
  int CancelAll();
  // The typist typed job seq only in part or not at all.
  void Lost(std::uint32_t seq) { lostJob_.store(seq, std::memory_order_release); }
  // Whether job seq was typed only in part or not at all.
  bool WasLost(std::uint32_t seq) const { return lostJob_.load(std::memory_order_acquire) == seq; }
  // The seq of the job queued last.
  std::uint32_t LastJob() const;
  // No batch queued or being typed and the gate closed.
  bool Idle() const;
  // Refuses jobs from now on, sends the held keys out as they are and closes.
  void Close();

 private:
  struct Outstanding {
    std::uint32_t seq = 0;
    bool isJob = false;
    bool seen = false;        // some of its events came back through the hook
    bool hasTrigger = false;  // the job stands in for a swallowed delimiter key
    win::KeyEvent trigger;
  };
  std::uint32_t queueLocked(Batch b, Time now, const win::KeyEvent* trigger);
  void endedLocked(std::uint32_t seq, Time now);
  void replayLocked(Time now);
  // The batches out never came back: gives them up and replays everything held (e last, when given).
  HoldOutcome giveUpLocked(Time now, const Owed* e);
  bool clickHeldLocked() const;
  void noteClickLocked(Time now);

  Typist& typist_;
  Counters& stats_;
  std::atomic<bool> open_{false};
  std::atomic<std::uint32_t> lostJob_{0};

  mutable std::mutex mu_;             // after the handler lock, before the typist's
  bool closed_ = false;               // Close ran
  std::vector<Owed> held_;            // owed to the screen, in typed order
  std::vector<Owed> reheld_;          // replayed events held back behind a later job
  std::vector<Outstanding> out_;      // queued or sent, end not yet seen
  int jobsOut_ = 0;                   // jobs among them
  std::atomic<bool> room_{true};      // !closed_ and jobsOut_ below the cap, read without the lock
  std::uint32_t nextSeq_ = 1;
  std::uint32_t lastJob_ = 0;
  Time opened_;                       // the gate opened, or a batch last came back
  Time clickSince_;                   // the oldest click held was held then

  bool roomLocked() const;  // not closed and below the cap, under mu_
  void noteRoom();          // room_ from roomLocked(), under mu_
};

}  // namespace halvex::app
