// The word check, the typing jobs, the key gate and the suggestion card's keys.
#include <string>

#include "app/app.hpp"
#include "app/typing.hpp"
#include "diag/diag.hpp"
#include "text/text.hpp"

namespace halvex::app {

bool App::check(const config::Config& c, std::uintptr_t layout, const capture::Closed& cl) {
  EnginePtr e = eng.load(std::memory_order_acquire);
  if (!e) return false;
  stats.words.fetch_add(1, std::memory_order_relaxed);
  const correct::Decision d = e->Check(TokenOf(cl));
  if (d.Action != correct::Action::None) {
    lastFlagged.store(std::make_shared<const std::string>(cl.Word.Text), std::memory_order_release);
  }
  const bool logging = logOn.load(std::memory_order_acquire);
  if (opt.Watch) {
    if (logging) logf("%s", diag::Format(d));
    return false;
  }
  if (d.Action == correct::Action::None) return false;
  const Plan p = PlanWord(c, opt.Watch, cl, d);
  if (p.suspect) {
    logf("skipped fix %q -> %q: the start of this word was not watched", d.Word, d.Fix);
    stats.skipped.fetch_add(1, std::memory_order_relaxed);
    return false;
  }
  if (logging) logf("%s", diag::Format(d));

  switch (p.move) {
    case Move::Fix: {
      dismissSuggestion();
      win::Replacement r = replacement(cl, p.text, p.erase, mods);
      r.Layout = layout;
      logf("fix %q -> %q erase=%d delim=%q", d.Word, d.Fix, r.Erase, r.DelimChar);
      if (submit(std::move(r))) {
        stats.fixes.fetch_add(1, std::memory_order_relaxed);
        NoteReplaced(buf, cl, p.erase, p.text);
        return true;
      }
      logf("dropped %s: injection queue busy", d.Word);
      return false;
    }
    case Move::Card:
      return offer(p.items, d.Word, p.erase, cl);
    default:
      return false;
  }
}

bool App::offer(std::vector<std::string> texts, const std::string& source, std::int64_t erase,
                const capture::Closed& cl) {
  if (!popup || cl.DelimVK != 0 || texts.empty()) return false;
  const win::CaretPos at = win::Caret(focus.thread);
  if (!at.OK) return false;
  const bool rtl = isRTL(source);
  post([p = popup, texts, rtl, x = at.X, y = at.Y] { p->Show(texts, rtl, x, y + 2); });
  sugg.active = true;
  sugg.at = now();
  sugg.items = std::move(texts);
  sugg.closed = cl;
  sugg.source = source;
  sugg.mods = mods;
  sugg.erase = erase;
  stats.suggests.fetch_add(1, std::memory_order_relaxed);
  return false;
}

bool App::submit(win::Replacement r) {
  const int watched = buf.EpisodeChars();
  if (r.Erase > watched) {
    logf("skipped fix: wants to erase %d but only %d characters were watched (%q)", r.Erase, watched, r.Text);
    stats.skipped.fetch_add(1, std::memory_order_relaxed);
    return false;
  }
  openGate();
  bool queued = false;
  {
    std::lock_guard lk(boxMu);
    if (!boxStop) queued = jobs.push(std::move(r));
  }
  if (queued) {
    boxCv.notify_one();
    return true;
  }
  releaseGate();
  return false;
}

// ------------------------------------------------------------------ the gate

void App::openGate() {
  std::lock_guard lk(heldMu);
  gateSince.store(now(), std::memory_order_release);
  injecting.store(true, std::memory_order_release);
}

bool App::hold(const win::KeyEvent& e) {
  std::lock_guard lk(heldMu);
  if (!injecting.load(std::memory_order_relaxed)) return false;
  if (held.size() < kMaxHeld) held.push_back(e);
  return true;
}

void App::takeHeld(std::vector<win::KeyEvent>& out) {
  out.clear();
  if (out.capacity() < kMaxHeld) out.reserve(kMaxHeld);
  std::lock_guard lk(heldMu);
  std::swap(held, out);
  stats.held.fetch_add(static_cast<std::int64_t>(out.size()), std::memory_order_relaxed);
  // Taking and closing happen together, so a key is either held and taken
  // here or sees the gate closed and goes its normal way.
  injecting.store(false, std::memory_order_release);
}

namespace {
// Each thread that takes held keys owns one half of the double buffer.
std::vector<win::KeyEvent>& takenKeys() {
  thread_local std::vector<win::KeyEvent> keys;
  return keys;
}
}  // namespace

void App::releaseGate() {
  std::vector<win::KeyEvent>& keys = takenKeys();
  takeHeld(keys);
  if (keys.empty()) return;
  if (auto st = win::ReplayAll(keys); !st) {
    logf("replay of %d held keys failed: %v", keys.size(), st.error());
  }
  keys.clear();
}

void App::abortGate() {
  std::vector<win::KeyEvent>& keys = takenKeys();
  takeHeld(keys);
  const std::size_t n = keys.size();
  keys.clear();
  stats.gateAbort.fetch_add(1, std::memory_order_relaxed);
  buf.Reset();
  logf("gate timeout: dropped %d held keys", n);
}

// ------------------------------------------------------------------ the card

bool App::popupTakeover(const win::KeyEvent& e) {
  if (now() - sugg.at > kCardTimeout) {
    dismissSuggestion();
    return false;
  }
  switch (e.VK) {
    case 0x1B:
      rejectSuggestion();
      return true;
    case 0x28:
      if (popup) popup->Move(1);
      return true;
    case 0x26:
      if (popup) popup->Move(-1);
      return true;
    case 0x09: case 0x0D:
      return acceptSuggestion(popup ? popup->Selected() : 0);
    case 0x31: case 0x32: case 0x33: case 0x34: case 0x35: case 0x36: case 0x37: case 0x38: case 0x39:
      return acceptSuggestion(static_cast<int>(e.VK) - 0x31);
    case 0x10: case 0x11: case 0x12: case 0xA0: case 0xA1: case 0xA2: case 0xA3: case 0xA4: case 0xA5:
      return false;
    default:
      dismissSuggestion();
      return false;
  }
}

bool App::acceptSuggestion(int i) {
  const suggestion s = sugg;
  dismissSuggestion();
  if (i < 0 || static_cast<std::size_t>(i) >= s.items.size() || s.source.empty()) return false;
  const std::string& item = s.items[static_cast<std::size_t>(i)];
  win::Replacement r = replacement(s.closed, item + s.closed.After, s.erase, s.mods);
  const std::int64_t erase = r.Erase;
  const char32_t delim = r.DelimChar;
  const std::uint32_t delimVK = r.DelimVK;
  if (!submit(std::move(r))) return false;
  // The delimiter stays on screen after the candidate; what stood before it changed.
  NoteReplaced(buf, s.closed, erase - 1, item + s.closed.After);
  logf("inject erase=%d text=%q delim=%q delimVK=%d for %q", erase, item, delim, delimVK, s.source);
  stats.accepted.fetch_add(1, std::memory_order_relaxed);
  logf("accepted %q for %q", item, s.source);
  return true;
}

void App::rejectSuggestion() {
  std::string source;
  if (sugg.active) {
    source = sugg.source;
    dismissSuggestion();
  }
  if (source.empty()) return;
  post([this, key = text::LookupKey(source)] { learnWord(key); });
}

}  // namespace halvex::app
