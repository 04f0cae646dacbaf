// The key and mouse handlers: the program's own tags and the gate, then the
// snapshot of what the system says, the key step and its actions.
#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>

#include "app/app.hpp"
#include "win/focus.hpp"
#include "win/hook.hpp"
#include "win/input.hpp"
#include "win/layout.hpp"
#include "win/process.hpp"
#include "win/watch.hpp"

namespace halvex::app {

namespace {

// How long ago, by the input clock, the key was pressed.
std::int32_t ageMs(const win::KeyEvent& e) { return static_cast<std::int32_t>(win::InputTime() - e.Time); }

}  // namespace

bool App::OnKey(const win::KeyEvent& e) {
  std::lock_guard lk(handlerMu_);
  return onKeyLocked(e);
}

bool App::onKeyLocked(const win::KeyEvent& e) {
  if (wantReset_.load(std::memory_order_relaxed) && wantReset_.exchange(false, std::memory_order_acq_rel)) {
    keys_.buf.Reset();
    keys_.undo.active = false;
    card_.Dismiss();
  }
  if (e.Synthetic()) {
    followKeys(e, Now());
    return false;
  }

  if (e.Injected && win::OwnTag(e.Extra)) {
    const std::uint32_t seq = win::TagSeq(e.Extra);
    const bool end = (e.Extra & win::kTagEnd) != 0;
    if ((e.Extra & win::kTagPass) != 0) {
      // A job's own key: it passes, and the buffer already knows its text.
      if (end) {
        gate_.Ended(seq, Now());
      } else {
        gate_.Seen(seq);
      }
      return false;
    }
    // A held key sent again. Behind a job that is still to be typed it waits
    // once more; otherwise it is handled as the typed key it is.
    const bool swallow = gate_.HoldBack(e, Now()) || handleKey(e);
    if (end) gate_.Ended(seq, Now());
    return swallow;
  }

  if (e.Injected) {
    // Another program's input (auto-type, macros, pasted text as keys): the
    // text around the caret is no longer what the buffer saw.
    if (e.Down) {
      dropModel("injected input", Forget::Moved);
      card_.Dismiss();
    }
    // Behind the user's held keys it waits its turn: held and replayed after
    // them, in order (then handled as a typed key, which the buffer follows).
    if (gate_.Open()) {
      const HoldOutcome h = gate_.Hold(e, Now());
      if (h.held) return true;
    }
    followKeys(e, Now());
    return false;
  }

  if (gate_.Open()) {
    // A key this late was let through by the system without our answer
    // (Wine waits 2 s for a hook): it is on screen already, ahead of the
    // keys still held, and holding it would type it twice. It goes its way,
    // without a fix, and the text around the caret is no longer known.
    if (const std::int32_t age = e.Down ? ageMs(e) : 0; age > kPassedKeyMs) {
      Logf("key {} ms late passed: the system had let it through", age);
      dropModel("late key", Forget::Moved);
      (void)handleKey(e);
      typedMods_ = keys_.mods;
      return false;
    }
    if (hold(Owed::Key(heldKey(e)))) return true;
  }
  const bool swallow = handleKey(e);
  typedMods_ = keys_.mods;
  return swallow;
}

win::KeyEvent App::heldKey(const win::KeyEvent& e) {
  win::KeyEvent k = e;
  const std::uint32_t key = e.VK << 16 | (e.Scan & 0xFFFF);
  auto it = std::find_if(heldText_.begin(), heldText_.end(), [&](const auto& p) { return p.first == key; });
  if (e.Down) {
    // Asked now: the layout may type another character for this key later.
    k.Text = win::ReplayChar(e, typedMods_, keys_.focus.layout);
    if (it != heldText_.end()) heldText_.erase(it);
    if (k.Text != 0 && heldText_.size() < 16) heldText_.emplace_back(key, k.Text);
  } else if (it != heldText_.end()) {
    k.Text = it->second;
    heldText_.erase(it);
  }
  typedMods_.Track(e.VK, e.Scan, e.Extended, e.Down);
  return k;
}

bool App::hold(const Owed& e) {
  const HoldOutcome h = gate_.Hold(e, Now());
  noteGiveUp(h);
  return h.held;
}

void App::noteGiveUp(const HoldOutcome& h) {
  if (h.Reset()) dropModel("gate timeout", Forget::Moved);
  if (h.gaveUp) {
    Logf("gate timeout: gave up waiting for {} batches, {} held keys follow", h.batchesLost, h.heldKeys);
  } else if (h.cancelled > 0) {
    Logf("gate timeout: {} fixes given up, held keys follow", h.cancelled);
  }
}

void App::followKeys(const win::KeyEvent& e, Time t) {
  const bool told = keysStale_.load(std::memory_order_relaxed) && keysStale_.exchange(false, std::memory_order_acq_rel);
  if (told || HeldKeysStale(keys_, t)) {
    // The key being handled is not yet in the system's answer.
    KeyStep st = SyncKeyboard(keys_, win::ReadKeyboard(), t);
    carry(st, nullptr);
  }
  TrackKey(keys_, e);
  if (ModifierKey(e.VK)) keys_.keysAt = t;
}

bool App::handleKey(const win::KeyEvent& e) {
  // One reading of the clock serves the whole key.
  const Time now = Now();
  followKeys(e, now);
  // Any key but Backspace ends the chance to undo the last fix; a modifier
  // pressed alone types nothing and leaves it.
  if (e.Down && e.VK != win::kVkBack && !ModifierKey(e.VK)) keys_.undo.active = false;
  // The handler's own copies of the settings and the engine: they change
  // only here, under handlerMu_, so they stay put for the whole key.
  const ConfigPtr& c = store_.Config(keyConfig_);
  if (!c || !c->Enabled) return false;
  // Ready() as one read of the engine, which the step then uses.
  const EnginePtr& engine = store_.Engine(keyEngine_);
  if (!ready_.load(std::memory_order_acquire) || engine == nullptr) return false;

  // What the step needs from the system and from the other parts.
  KeySnapshot s;
  s.cfg = c.get();
  s.engine = e.Down ? engine.get() : nullptr;  // a release closes no word
  s.watch = opt_.Watch;
  s.logging = LogOn();
  s.now = now;
  s.focus = refreshFocus(*c, now);
  s.altGrLayout = s.focus.altGr;
  // A card on offer is copied only when there is one.
  std::optional<Suggestion> offer;
  if (card_.Active()) {
    offer = card_.Offered();
    if (offer->active) {
      s.card = &*offer;
      s.cardShown = card_.Shown();
      s.cardSelected = card_.Selected();
    }
  }
  s.hasCard = card_.Popup() != nullptr;
  s.gateRoom = !stop_.Closed() && gate_.HasRoom();
  s.undoLost = keys_.undo.active && gate_.WasLost(keys_.undo.seq);
  s.cardMinShown = std::chrono::milliseconds(c->CardMinMs);
  // A physical key the system handed over late may already have passed
  // (Wine lets a key through when the hook has not answered within 2 s): a
  // fix queued for it could land before it or type it twice. Held and
  // replayed keys carry their original time and come through OnKey as our own.
  s.late = !e.Injected && e.Down && ageMs(e) > kLateKeyMs;

  KeyStep st = StepKey(keys_, e, s);
  const bool swallow = carry(st, &e);
  if (!st.typesText) return swallow;
  if (!st.cardOffered) s.card = nullptr;
  // Backspace edits the word, whatever character the layout gives it (most
  // give U+0008); any other key types what the layout says.
  // A held key sent again as its character comes back as a Unicode event.
  win::Runes runes;
  if (e.VK == win::kVkPacket && e.Injected && win::OwnTag(e.Extra)) {
    runes.R[0] = e.Scan & 0xFFFF;
    runes.N = 1;
  } else if (e.VK != win::kVkBack) {
    runes = win::RuneOf(e, keys_.mods, s.focus.layout);
  }
  KeyStep text = StepText(keys_, e, s, runes);
  return carry(text, &e);
}

bool App::carryOut(KeyStep& st, const win::KeyEvent* e) {
  for (Action& a : st.acts) {
    switch (a.kind) {
      case Action::Kind::Log:
        logLine(a.text);
        break;
      case Action::Kind::DismissCard:
        card_.Dismiss();
        break;
      case Action::Kind::MoveCard:
        card_.Move(a.n);
        break;
      case Action::Kind::OfferCard: {
        const win::CaretPos at = win::Caret(keys_.focus.thread);
        if (!at.OK) break;
        if (card_.Offer(std::move(a.card), a.rtl, at.X, at.Y)) stats_.suggests.fetch_add(1, std::memory_order_relaxed);
        break;
      }
      case Action::Kind::Submit: {
        const std::optional<std::uint32_t> seq = submit(std::move(a.job), a.withKey ? e : nullptr);
        if (seq && a.noteUndo) keys_.undo.seq = *seq;
        if (seq && !a.fix.typed.empty()) recordFix(std::move(a.fix.typed), std::move(a.fix.fixed));
        break;
      }
      case Action::Kind::Learn:
        Post([this, w = std::move(a.text), from = a.from] { LearnWord(w, from); });
        break;
      case Action::Kind::Flag:
        NoteFlagged(std::move(a.text));
        break;
    }
  }
  const Tally& t = st.tally;
  const auto add = [](std::atomic<std::int64_t>& c, int n) {
    if (n != 0) c.fetch_add(n, std::memory_order_relaxed);
  };
  add(stats_.words, t.words);
  add(stats_.fixes, t.fixes);
  add(stats_.accepted, t.accepted);
  add(stats_.held, t.held);
  add(stats_.skipped, t.skipped);
  return st.swallow;
}

void App::recordFix(std::string typed, std::string fixed) {
  // The focus cache says where the key went; a blocked place is never
  // watched, so nothing from one should get here: the list says so again.
  const ConfigPtr c = store_.Config();
  const bool excluded = c && c->Ignored(keys_.focus.name);
  recent_.Record(Fix{std::move(typed), std::move(fixed), keys_.focus.name, std::chrono::system_clock::now()},
                 FixPlace{.passwordField = keys_.focus.blocked && !excluded, .excludedProgram = excluded});
}

std::optional<std::uint32_t> App::submit(win::Replacement r, const win::KeyEvent* e) {
  if (stop_.Closed()) return std::nullopt;
  Job j;
  j.fix = std::move(r);
  j.trigger = e;
  j.target = keys_.focus.hwnd;
  j.targetControl = keys_.focus.control;
  return gate_.Queue(std::move(j), Now());
}

bool App::SubmitJob(win::Replacement r) {
  std::lock_guard lk(handlerMu_);
  const int watched = keys_.buf.EpisodeChars();
  if (r.Erase > watched) {
    Logf("skipped fix: wants to erase {} but only {} characters were watched ({})", r.Erase, watched, text::Quoted(r.Text));
    stats_.skipped.fetch_add(1, std::memory_order_relaxed);
    return false;
  }
  return submit(std::move(r), nullptr).has_value();
}

void App::EditKeyState(const std::function<void(KeyState&)>& fn) {
  std::lock_guard lk(handlerMu_);
  fn(keys_);
}

bool App::OnMouse(const win::MouseEvent& m) {
  std::lock_guard lk(handlerMu_);
  const int button = win::ButtonOf(m.Msg);
  const auto bit = static_cast<std::uint8_t>(button >= 0 ? 1U << button : 0U);
  const bool down = win::ButtonDown(m.Msg);
  const bool up = win::ButtonUp(m.Msg);

  if (m.Injected && win::OwnTag(m.Extra)) {
    // A click of ours: held while keys were owed and sent again after them.
    // Behind a fix that the keys replayed before it led to, it waits once
    // more (its release with it); sent at once after a stuck send, it passes.
    bool swallow = false;
    if ((m.Extra & win::kTagPass) == 0) {
      if (down) {
        swallow = gate_.HoldBack(Owed::Click(m), Now());
        backButtons_ = static_cast<std::uint8_t>(swallow ? backButtons_ | bit : backButtons_ & ~bit);
      } else if (up && (backButtons_ & bit) != 0) {
        backButtons_ = static_cast<std::uint8_t>(backButtons_ & ~bit);
        swallow = gate_.HoldBack(Owed::Click(m), Now());
      }
    }
    if (!swallow) clicked(m);
    if ((m.Extra & win::kTagEnd) != 0) gate_.Ended(win::TagSeq(m.Extra), Now());
    return swallow;
  }

  // A press while keys typed before it are still owed to the screen (a fix
  // being typed, held keys waiting) would land first and take them where it
  // points: it waits behind them, its release with it, and goes out after
  // them in order. A click with nothing owed passes untouched.
  if (down && bit != 0) {
    heldButtons_ = static_cast<std::uint8_t>(heldButtons_ & ~bit);
    if (gate_.Open() && hold(Owed::Click(m))) {
      heldButtons_ = static_cast<std::uint8_t>(heldButtons_ | bit);
      Logf("click held behind the keys typed before it");
      // The worker sees to it that it never waits too long.
      (void)Post([] {});
      return true;
    }
  } else if (up && (heldButtons_ & bit) != 0) {
    heldButtons_ = static_cast<std::uint8_t>(heldButtons_ & ~bit);
    // Its press is still held, or went out before the gate closed.
    if (gate_.Open() && hold(Owed::Click(m))) return true;
  }
  clicked(m);
  return false;
}

void App::clicked(const win::MouseEvent& m) {
  if (win::ButtonUp(m.Msg)) return;  // the press said it all
  // The click may move the caret: fixes not yet typed would land elsewhere.
  if (const int n = gate_.CancelAll(); n > 0) Logf("click: {} fixes given up", n);
  // A second left press close to the first in time and place selects a word:
  // what is typed next replaces it and begins a word. Any other click puts
  // the caret where the buffer did not watch.
  Forget how = Forget::Moved;
  if (m.Msg == win::WmLButtonDown || m.Msg == win::WmLButtonDblClk) {
    const std::uint32_t t = m.Time;
    const win::DoubleClickArea area = win::DoubleClickSettings();
    const bool dbl = m.Msg == win::WmLButtonDblClk ||
                     (lastPress_.valid && t - lastPress_.time <= area.Ms && std::abs(m.X - lastPress_.x) <= area.Width / 2 &&
                      std::abs(m.Y - lastPress_.y) <= area.Height / 2);
    if (dbl) how = Forget::Selected;
    // A third press starts over: it is a single click again.
    lastPress_ = dbl ? LastPress{} : LastPress{true, t, m.X, m.Y};
  } else {
    lastPress_ = LastPress{};
  }
  dropModel("mouse", how);
  card_.Dismiss();
}

bool App::releaseHeldClicks() {
  std::vector<win::MouseInput> now;
  {
    std::lock_guard lk(handlerMu_);
    TickOutcome t = gate_.Tick(Now());
    noteGiveUp(t.hold);
    if (t.hold.gaveUp) Logf("a click waited too long: everything held goes out now");
    if (!t.clicks.empty()) {
      Logf("a click waited too long behind a send that does not return: it goes now{}",
           t.cancelled > 0 ? fmt::format(", {} fixes given up", t.cancelled) : std::string());
      for (const win::MouseEvent& c : t.clicks) now.push_back(win::MouseInput{c.X, c.Y, c.Msg, win::MakeTag(win::kTagPass, 0)});
      now.back().Extra |= win::kTagEnd;
    }
  }
  if (!now.empty()) {
    if (auto st = win::SendMouse(now); !st) Logf("held clicks refused: {}", st.error());
  }
  return gate_.ClickHeld();
}

FocusCheck App::refreshFocus(const config::Config& c, Time t) {
  FocusCache& focus = keys_.focus;
  FocusCheck r;
  const win::FocusInfo fi = win::Foreground();
  if (fi.Hwnd == 0) {
    r.blocked = true;
    r.layout = focus.layout;
    r.altGr = focus.altGr;
    return r;
  }

  const std::uintptr_t layout = win::LayoutOfThread(fi.Thread);
  if (focus.layout != 0 && layout != focus.layout) keys_.layoutDirty = true;

  const std::uintptr_t control = win::FocusWindow(fi.Thread);
  const bool changed = fi.Hwnd != focus.hwnd;
  // A move to another control (or, where the system reports it, to another
  // element of the same window) is checked at once, not at the next refill;
  // the text around the caret is then another text.
  const std::uint64_t serial = win::FocusSerial();
  const bool controlMoved = control != focus.control || serial != focus.serial;
  r.moved = focus.hwnd != 0 && (changed || controlMoved);
  focus.control = control;
  focus.serial = serial;
  r.refilled = changed ||
               (focusStale_.load(std::memory_order_relaxed) &&
                focusStale_.exchange(false, std::memory_order_acq_rel)) ||
               controlMoved || keys_.layoutDirty || t - focus.at > kFocusRefresh;
  if (r.refilled) {
    keys_.layoutDirty = false;
    focus.hwnd = fi.Hwnd;
    focus.control = control;
    focus.serial = serial;
    focus.at = t;
    focus.thread = fi.Thread;
    focus.layout = layout;
    // Asked once per fill: the answer is the layout's, and the layout is the
    // cache's until it changes (which fills the cache again).
    focus.altGr = win::LayoutHasAltGr(layout);
    kb_->SetLayout(layout);
    // The program's own windows (its menu, its settings window) are never
    // watched, and the menu goes on naming the program the user came from.
    const bool own = win::IsOwnProcess(fi.PID);
    if (changed || focus.name.empty()) {
      focus.name = fi.ProcessName();
      if (!own) NoteProcess(focus.name);
    }
    bool blk = own || c.Ignored(focus.name);
    if (!blk) blk = control != 0 && (win::IsPassword(control) || win::HasSecureStyle(control));
    if (blk != focus.blocked) {
      r.turned = true;
      r.hwnd = fi.Hwnd;
      blocked_.store(blk, std::memory_order_release);
    }
    focus.blocked = blk;
  }
  r.blocked = focus.blocked;
  r.layout = layout;
  r.altGr = layout == focus.layout ? focus.altGr : win::LayoutHasAltGr(layout);
  return r;
}

void App::dropModel(std::string_view reason, Forget how) {
  KeyStep st;
  DropModel(keys_, reason, opt_.Watch, LogOn(), st, how);
  carry(st, nullptr);
}

bool App::Post(std::function<void()> fn) {
  bool ok;
  {
    std::lock_guard lk(boxMu_);
    ok = ui_.push(std::move(fn));
  }
  if (ok) boxCv_.notify_one();
  return ok;
}

void App::logLine(const std::string& line) {
  if (!LogOn()) return;
  std::shared_ptr<Logger> l = logger_.load();
  if (l && l->On()) l->Line(line);
}

}  // namespace halvex::app
