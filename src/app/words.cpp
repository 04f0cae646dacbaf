// The word check, the typing jobs, the key gate and the suggestion card's keys.
#include <algorithm>
#include <string>

#include "app/app.hpp"
#include "app/typing.hpp"
#include "diag/diag.hpp"
#include "text/text.hpp"
#include "text/utf8.hpp"
#include "win/focus.hpp"

namespace halvex::app {

bool App::Check(const config::Config& c, std::uintptr_t layout, const capture::Closed& cl) {
  EnginePtr e = eng.load(std::memory_order_acquire);
  if (!e) return false;
  stats.words.fetch_add(1, std::memory_order_relaxed);
  if (cl.Undone) {
    // The user took this word's fix back: it stays as typed this time.
    Logf("left %q alone: its fix was undone", cl.Word.Text);
    return false;
  }
  const correct::Decision d = e->Check(TokenOf(cl));
  if (d.Action != correct::Action::None) {
    lastFlagged.store(std::make_shared<const std::string>(cl.Word.Text), std::memory_order_release);
  }
  const bool logging = logOn.load(std::memory_order_acquire);
  if (opt.Watch) {
    if (logging) Logf("%s", diag::Format(d));
    return false;
  }
  if (d.Action == correct::Action::None) return false;
  const Plan p = PlanWord(c, opt.Watch, cl, d);
  if (p.suspect) {
    Logf("skipped fix %q -> %q: the start of this word was not watched", d.Word, d.Fix);
    stats.skipped.fetch_add(1, std::memory_order_relaxed);
    return false;
  }
  if (logging) Logf("%s", diag::Format(d));

  switch (p.move) {
    case Move::Fix: {
      DismissSuggestion();
      win::Replacement r = Replacement(cl, p.text, p.erase, mods);
      r.Layout = layout;
      Logf("fix %q -> %q erase=%d delim=%q", d.Word, d.Fix, r.Erase, r.DelimChar);
      if (Submit(std::move(r))) {
        stats.fixes.fetch_add(1, std::memory_order_relaxed);
        // The delimiter that closed the word was the last character watched.
        const int seen = buf.EpisodeChars() - 1;
        NoteReplaced(buf, cl, p.erase, p.text);
        NoteFix(cl, p.erase, p.text, seen);
        return true;
      }
      Logf("dropped %s: injection queue busy", d.Word);
      return false;
    }
    case Move::Card:
      return Offer(p.items, d.Word, p.erase, cl);
    default:
      return false;
  }
}

bool App::Offer(std::vector<std::string> texts, const std::string& source, std::int64_t erase,
                const capture::Closed& cl) {
  if (!popup || cl.DelimVK != 0 || texts.empty()) return false;
  const win::CaretPos at = win::Caret(focus.thread);
  if (!at.OK) return false;
  const bool rtl = IsRtl(source);
  const std::uint64_t id = ++nextCard;
  // The card takes keys only once it is on screen.
  if (!Post([this, p = popup, texts, rtl, x = at.X, y = at.Y, id] {
        p->Show(texts, rtl, x, y + 2);
        if (p->Visible()) cardShown.store(id, std::memory_order_release);
      })) {
    return false;
  }
  sugg.active = true;
  sugg.id = id;
  sugg.at = Now();
  sugg.items = std::move(texts);
  sugg.closed = cl;
  sugg.source = source;
  sugg.mods = mods;
  sugg.erase = erase;
  stats.suggests.fetch_add(1, std::memory_order_relaxed);
  return false;
}

bool App::Submit(win::Replacement r) {
  const int watched = buf.EpisodeChars();
  if (r.Erase > watched) {
    Logf("skipped fix: wants to erase %d but only %d characters were watched (%q)", r.Erase, watched, r.Text);
    stats.skipped.fetch_add(1, std::memory_order_relaxed);
    return false;
  }
  std::lock_guard lk(heldMu);
  if (stop.Closed() || jobsOut >= static_cast<int>(kQueueCap)) return false;
  if (!injecting.load(std::memory_order_relaxed)) {
    gateOpened = Now();
    injecting.store(true, std::memory_order_release);
  }
  Batch b;
  b.isJob = true;
  b.job = std::move(r);
  b.target = focus.hwnd;
  b.targetControl = focus.control;
  // A job of the same number long ago is no news about this one; cleared
  // before the typist can hear of it.
  std::uint32_t stale = nextSeq;
  lostJob.compare_exchange_strong(stale, 0, std::memory_order_acq_rel);
  lastJob = QueueBatch(std::move(b));
  return true;
}

// ------------------------------------------------------------------ undo

void App::NoteFix(const capture::Closed& cl, std::int64_t erase, const std::string& typed, int seen) {
  undo.active = false;
  // What the fix erased, as typed: the end of the word, and for a fix that
  // spans it, the spaces and the previous word before it.
  std::u32string was = text::ToRunes(cl.Word.Prev);
  was.append(static_cast<std::size_t>(std::max(cl.Word.Gap, 0)), U' ');
  const auto own = static_cast<std::size_t>(text::RuneLen(cl.Word.Text) + text::RuneLen(cl.After));
  was += text::ToRunes(cl.Word.Text);
  was += text::ToRunes(cl.After);
  if (erase < 0 || static_cast<std::size_t>(erase) > was.size()) return;
  // Beyond the word itself the buffer must know the previous word.
  if (static_cast<std::size_t>(erase) > own && cl.Word.Prev.empty()) return;
  undo.active = true;
  undo.erase = text::RuneLen(typed) + 1;
  undo.restore = text::FromRunes(std::u32string_view(was).substr(was.size() - static_cast<std::size_t>(erase)));
  undo.fixed = typed;
  undo.closed = cl;
  undo.seen = seen;
  undo.seq = lastJob;
}

bool App::UndoFix(std::uintptr_t layout) {
  const UndoChance u = undo;
  if (!u.active) return false;
  if (lostJob.load(std::memory_order_acquire) == u.seq) {
    Logf("no undo: the fix was not typed");
    return false;
  }
  win::Replacement r;
  r.Erase = u.erase;
  r.Text = u.restore;
  r.DelimMods = mods;
  r.Layout = layout;
  if (!Submit(std::move(r))) return false;
  buf.Reopened(u.closed, u.seen);
  Logf("undo: restored %q in place of %q", u.restore, u.fixed);
  const auto key = std::make_pair(u.restore, u.fixed);
  if (undoneFixes.size() >= 1024 && !undoneFixes.contains(key)) undoneFixes.clear();
  if (++undoneFixes[key] == 2) {
    Post([this, w = text::LookupKey(u.closed.Word.Text)] { LearnWord(w, "a fix undone twice"); });
  }
  return true;
}

// ------------------------------------------------------------------ the gate

std::uint32_t App::QueueBatch(Batch b) {
  b.seq = nextSeq;
  b.queuedAt = Now();
  nextSeq = nextSeq % 0xFFF + 1;
  OutstandingBatch o;
  o.seq = b.seq;
  o.isJob = b.isJob;
  if (b.isJob && trigger != nullptr && trigger->Down) {
    o.hasTrigger = true;
    o.trigger = *trigger;
  }
  outstanding.push_back(o);
  if (b.isJob) ++jobsOut;
  const std::uint32_t seq = b.seq;
  {
    std::lock_guard lk(typeMu);
    batches.push_back(std::move(b));
  }
  typeCv.notify_one();
  return seq;
}

bool App::Hold(const win::KeyEvent& e) {
  std::lock_guard lk(heldMu);
  if (!injecting.load(std::memory_order_relaxed)) return false;
  const Time t = Now();
  if (t - gateOpened > kGateGiveUp && !TypistBusy()) {
    // Nothing is being typed, yet the batches sent never came back (another
    // program's hook may have swallowed them): stop waiting for them. The
    // held keys, this one last, are sent again in order.
    const std::size_t batchesLost = outstanding.size();
    (void)CancelUnstarted(Time::max());
    // A job none of whose keys came back never reached the screen: the
    // delimiter it stood in for is typed again, before the held keys.
    std::vector<win::KeyEvent> lostDelims;
    for (const OutstandingBatch& o : outstanding) {
      if (o.hasTrigger && !o.seen) lostDelims.push_back(o.trigger);
    }
    held.insert(held.begin(), lostDelims.begin(), lostDelims.end());
    outstanding.clear();
    jobsOut = 0;
    held.insert(held.begin(), reheld.begin(), reheld.end());
    reheld.clear();
    if (held.size() < kMaxHeld) held.push_back(e);
    stats.gateAbort.fetch_add(1, std::memory_order_relaxed);
    buf.Reset();
    undo.active = false;
    Logf("gate timeout: gave up waiting for %d batches, %d held keys follow", batchesLost, held.size());
    gateOpened = t;
    ReplayHeld();
    return true;
  }
  // Fixes that have waited too long for the typist would land late, after
  // the keys typed since: give them up. Their delimiters and every held key
  // still follow in order.
  if (const int n = CancelUnstarted(t - kGateTimeout); n > 0) {
    stats.gateAbort.fetch_add(1, std::memory_order_relaxed);
    buf.Reset();
    undo.active = false;
    Logf("gate timeout: %d fixes given up, held keys follow", n);
  }
  if (held.size() < kMaxHeld) held.push_back(e);
  return true;
}

int App::CancelUnstarted(Time queuedBefore) {
  int n = 0;
  std::lock_guard lk(typeMu);
  for (Batch& b : batches) {
    if (!b.isJob || b.queuedAt >= queuedBefore || !TypesFix(b.job)) continue;
    KeepOnlyDelimiter(b.job);
    ++n;
  }
  return n;
}

void App::BatchSeen(std::uint32_t seq) {
  for (OutstandingBatch& o : outstanding) {
    if (o.seq == seq) o.seen = true;
  }
}

void App::BatchEnded(std::uint32_t seq) {
  auto it = std::find_if(outstanding.begin(), outstanding.end(), [&](const OutstandingBatch& o) { return o.seq == seq; });
  if (it == outstanding.end()) return;  // a batch of a gate given up
  const bool job = it->isJob;
  outstanding.erase(it);
  if (job) {
    --jobsOut;
  } else if (!reheld.empty()) {
    held.insert(held.begin(), reheld.begin(), reheld.end());
    reheld.clear();
  }
  if (!outstanding.empty()) return;
  if (!held.empty()) {
    ReplayHeld();
    return;
  }
  injecting.store(false, std::memory_order_release);
}

void App::ReplayHeld() {
  Batch b;
  b.keys.swap(held);
  held.reserve(kMaxHeld);
  stats.held.fetch_add(static_cast<std::int64_t>(b.keys.size()), std::memory_order_relaxed);
  QueueBatch(std::move(b));
}

bool App::TypistBusy() {
  std::lock_guard lk(typeMu);
  return typing;
}

bool App::Idle() {
  {
    std::lock_guard lk(typeMu);
    if (typing || !batches.empty()) return false;
  }
  return !injecting.load(std::memory_order_acquire);
}

// ------------------------------------------------------------------ the card

bool App::PopupTakeover(const win::KeyEvent& e) {
  if (Now() - sugg.at > kCardTimeout) {
    DismissSuggestion();
    return false;
  }
  if (cardShown.load(std::memory_order_acquire) != sugg.id) {
    // Not on screen (yet, or ever): the key goes its way and the offer ends.
    if (!ModifierKey(e.VK)) DismissSuggestion();
    return false;
  }
  if (mods.Alt || mods.Ctrl || winKey) {
    // A chord (Alt+Tab, Ctrl+Enter, Win+…) is meant for something else.
    if (!ModifierKey(e.VK)) DismissSuggestion();
    return false;
  }
  switch (e.VK) {
    case 0x1B:
      RejectSuggestion();
      return true;
    case 0x28:
      if (popup) popup->Move(1);
      return true;
    case 0x26:
      if (popup) popup->Move(-1);
      return true;
    case 0x09: case 0x0D:
      return AcceptSuggestion(popup ? popup->Selected() : 0);
    case 0x31: case 0x32: case 0x33: case 0x34: case 0x35: case 0x36: case 0x37: case 0x38: case 0x39:
      return AcceptSuggestion(static_cast<int>(e.VK) - 0x31);
    case 0x10: case 0x11: case 0x12: case 0xA0: case 0xA1: case 0xA2: case 0xA3: case 0xA4: case 0xA5:
      return false;
    default:
      DismissSuggestion();
      return false;
  }
}

bool App::AcceptSuggestion(int i) {
  const Suggestion s = sugg;
  DismissSuggestion();
  if (i < 0 || static_cast<std::size_t>(i) >= s.items.size() || s.source.empty()) return false;
  const std::string& item = s.items[static_cast<std::size_t>(i)];
  // The modifiers held now, not when the card appeared, are the ones to restore.
  win::Replacement r = Replacement(s.closed, item + s.closed.After, s.erase, mods);
  const std::int64_t erase = r.Erase;
  const char32_t delim = r.DelimChar;
  const std::uint32_t delimVK = r.DelimVK;
  // The card's key chose a candidate; it is no delimiter to type again.
  const win::KeyEvent* key = trigger;
  trigger = nullptr;
  const bool queued = Submit(std::move(r));
  trigger = key;
  if (!queued) return false;
  // The delimiter stays on screen after the candidate; what stood before it changed.
  NoteReplaced(buf, s.closed, erase - 1, item + s.closed.After);
  Logf("inject erase=%d text=%q delim=%q delimVK=%d for %q", erase, item, delim, delimVK, s.source);
  stats.accepted.fetch_add(1, std::memory_order_relaxed);
  Logf("accepted %q for %q", item, s.source);
  return true;
}

void App::RejectSuggestion() {
  std::string source;
  if (sugg.active) {
    source = sugg.source;
    DismissSuggestion();
  }
  if (source.empty()) return;
  Post([this, key = text::LookupKey(source)] { LearnWord(key); });
}

}  // namespace halvex::app
