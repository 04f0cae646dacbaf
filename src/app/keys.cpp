// The key and mouse handlers: modifiers, the focus check, key-to-character
// conversion and the word buffer.
#include <string>

#include "app/app.hpp"
#include "app/typing.hpp"
#include "text/utf8.hpp"
#include "win/focus.hpp"
#include "win/layout.hpp"

namespace halvex::app {

bool ModifierKey(std::uint32_t vk) {
  switch (vk) {
    case 0x10: case 0x11: case 0x12: case 0x14: case 0x5B: case 0x5C:
    case 0xA0: case 0xA1: case 0xA2: case 0xA3: case 0xA4: case 0xA5:
      return true;
    default:
      return false;
  }
}

bool App::OnKey(const win::KeyEvent& e) {
  std::lock_guard lk(handlerMu);
  return onKeyLocked(e);
}

bool App::onKeyLocked(const win::KeyEvent& e) {
  if (wantReset.load(std::memory_order_relaxed) && wantReset.exchange(false, std::memory_order_acq_rel)) {
    buf.Reset();
    undo.active = false;
    DismissSuggestion();
  }
  if (e.Synthetic()) {
    TrackModifiers(e);
    return false;
  }

  if (e.Injected && win::OwnTag(e.Extra)) {
    const std::uint32_t seq = win::TagSeq(e.Extra);
    const bool end = (e.Extra & win::kTagEnd) != 0;
    if ((e.Extra & win::kTagPass) != 0) {
      // A job's own key: it passes, and the buffer already knows its text.
      std::lock_guard lk(heldMu);
      if (end) {
        BatchEnded(seq);
      } else {
        BatchSeen(seq);
      }
      return false;
    }
    // A held key sent again. Behind a job that is still to be typed it waits
    // once more; otherwise it is handled as the typed key it is.
    bool back = false;
    {
      std::lock_guard lk(heldMu);
      if (jobsOut > 0) {
        reheld.push_back(e);
        back = true;
      }
    }
    const bool swallow = back || handleKey(e);
    if (end) {
      std::lock_guard lk(heldMu);
      BatchEnded(seq);
    }
    return swallow;
  }

  if (e.Injected) {
    // Another program's input (auto-type, macros, pasted text as keys): the
    // text around the caret is no longer what the buffer saw.
    TrackModifiers(e);
    if (e.Down) {
      DropModel("injected input");
      DismissSuggestion();
    }
    return false;
  }

  if (injecting.load(std::memory_order_acquire) && Hold(e)) return true;
  return handleKey(e);
}

bool App::handleKey(const win::KeyEvent& e) {
  trigger = &e;
  const bool swallow = handleKeyAs(e);
  trigger = nullptr;
  return swallow;
}

bool App::handleKeyAs(const win::KeyEvent& e) {
  TrackModifiers(e);
  // Any key but Backspace ends the chance to undo the last fix; a modifier
  // pressed alone types nothing and leaves it.
  if (e.Down && e.VK != win::kVkBack && !ModifierKey(e.VK)) undo.active = false;
  ConfigPtr c = cfg.load(std::memory_order_acquire);
  if (!c || !c->Enabled) return false;
  if (!Ready()) return false;

  const auto [isBlocked, layout] = Security(*c);
  if (isBlocked) {
    if (buf.Len() > 0 || sugg.active) DropModel("window excluded: " + focus.name);
    DismissSuggestion();
    return false;
  }
  if (!e.Down) return false;
  if (sugg.active && PopupTakeover(e)) return true;

  // Menu keys and chords with Alt (not AltGr) type nothing into the text.
  if (mods.Alt && !mods.Ctrl && !ModifierKey(e.VK)) {
    DropModel("alt chord");
    return false;
  }

  if (e.VK == win::kVkBack && undo.active) {
    // Ctrl+Backspace erases a word and Win+Backspace is meant for the shell:
    // neither undoes.
    const bool undone = !mods.Ctrl && !winKey && UndoFix(layout);
    undo.active = false;
    if (undone) return true;
  }

  // Backspace edits the word, whatever character the layout gives it (most
  // give U+0008).
  const win::Runes runes = e.VK == win::kVkBack ? win::Runes{} : win::RuneOf(e, mods, layout);
  if (runes.Dead) {
    DropModel("dead key");
    return false;
  }
  if (runes.N > 0) {
    for (int i = 0; i < runes.N; ++i) {
      const char32_t ch = runes.R[i];
      capture::Classified k = capture::Classify(ch);
      // A tab or line break typed with its key keeps the key's extended flag for retyping.
      if (k.kind == capture::Kind::Break && (e.VK == 0x09 || e.VK == 0x0D)) k.ext = e.Extended;
      std::optional<capture::Closed> cl = buf.Feed(k);
      if (!cl) continue;
      if (!cl->Word.Text.empty()) {
        if (Check(*c, layout, *cl)) return true;
        continue;
      }
      const Plan p = PlanFault(*c, opt.Watch, *cl);
      if (p.move == Move::Tighten) {
        win::Replacement r;
        r.Erase = 1;
        r.DelimVK = 0;
        r.DelimChar = ch;
        r.ExtDelim = false;
        r.DelimMods = mods;
        r.Layout = layout;
        if (Submit(std::move(r))) {
          stats.fixes.fetch_add(1, std::memory_order_relaxed);
          buf.Tightened();
          Logf("tightened punctuation before %q", text::EncodeRune(ch));
          return true;
        }
        continue;
      }
      if (p.move == Move::Swallow) {
        stats.held.fetch_add(1, std::memory_order_relaxed);
        buf.Swallowed();
        return true;
      }
    }
    return false;
  }

  const int n = buf.Len();
  std::string word;
  if (opt.Watch) word = buf.Word();
  FeedVirtual(e);
  if (opt.Watch && n >= 3 && buf.Len() == 0) Logf("dropped %q: caret or clipboard key (%s)", word, "virtual");
  return false;
}

bool App::OnMouse(const win::MouseEvent&) {
  std::lock_guard lk(handlerMu);
  if (injecting.load(std::memory_order_acquire)) {
    // The click may move the caret: fixes not yet typed would land elsewhere.
    std::lock_guard hl(heldMu);
    if (const int n = CancelUnstarted(Time::max()); n > 0) Logf("click: %d fixes given up", n);
  }
  DropModel("mouse");
  DismissSuggestion();
  return false;
}

void App::TrackModifiers(const win::KeyEvent& e) {
  // Alt+Shift and Ctrl+Shift may switch the layout. Each side key is tracked
  // on its own, so releasing one Shift leaves the other's Shift in force.
  const std::uint8_t side = win::ModifierSide(e.VK, e.Scan, e.Extended);
  if (e.Down && side != 0 && ((side & win::kHeldShift) ? mods.Alt || mods.Ctrl : mods.Shift)) layoutDirty = true;
  mods.Track(e.VK, e.Scan, e.Extended, e.Down);
  switch (e.VK) {
    case 0x5B: case 0x5C:
      winKey = e.Down;
      if (e.Down) buf.Reset();
      break;
    case 0x14: case 0x5D: case 0x90:
      if (e.Down) buf.Reset();
      break;
    default:
      break;
  }
}

std::pair<bool, std::uintptr_t> App::Security(const config::Config& c) {
  const Time t = Now();
  const win::FocusInfo fi = win::Foreground();
  if (fi.Hwnd == 0) return {true, focus.layout};

  const std::uintptr_t layout = win::LayoutOfThread(fi.Thread);
  if (focus.layout != 0 && layout != focus.layout) layoutDirty = true;

  const std::uintptr_t control = win::FocusWindow(fi.Thread);
  const bool changed = fi.Hwnd != focus.hwnd;
  // A move to another control (or, where the system reports it, to another
  // element of the same window) is checked at once, not at the next refill;
  // the text around the caret is then another text.
  const std::uint64_t serial = win::FocusSerial();
  const bool controlMoved = control != focus.control || serial != focus.serial;
  if (focus.hwnd != 0 && (changed || controlMoved)) {
    DropModel("focus moved");
    DismissSuggestion();
  }
  focus.control = control;
  focus.serial = serial;
  const bool refill = changed ||
                      (focusStale.load(std::memory_order_relaxed) &&
                       focusStale.exchange(false, std::memory_order_acq_rel)) ||
                      controlMoved || layoutDirty || t - focus.at > kFocusRefresh;
  if (refill) {
    layoutDirty = false;
    focus.hwnd = fi.Hwnd;
    focus.control = control;
    focus.serial = serial;
    focus.at = t;
    focus.thread = fi.Thread;
    focus.layout = layout;
    kb->SetLayout(layout);
    if (changed || focus.name.empty()) {
      focus.name = fi.ProcessName();
      process.store(std::make_shared<const std::string>(focus.name), std::memory_order_release);
    }
    bool blk = c.Ignored(focus.name);
    if (!blk) blk = control != 0 && (win::IsPassword(control) || win::HasSecureStyle(control));
    if (blk != focus.blocked) {
      Logf("focus %s: %s (hwnd %x)", blk ? "blocked" : "allowed", focus.name, fi.Hwnd);
      blocked.store(blk, std::memory_order_release);
    }
    focus.blocked = blk;
    // The word typed before the focus moved here is dropped (and named in watch mode).
    if (blk) DropModel("window excluded: " + focus.name);
  }
  return {focus.blocked, layout};
}

void App::FeedVirtual(const win::KeyEvent& e) {
  switch (e.VK) {
    case 0x08:
      // Ctrl+Backspace erases the word before the caret, or more.
      buf.Feed(mods.Ctrl ? capture::Kind::Shortcut : capture::Kind::Backspace, 0, e.VK, e.Extended);
      return;
    case 0x09:
      buf.Feed(capture::Kind::Break, U'\t', 9, e.Extended);
      return;
    case 0x0D:
      buf.Feed(capture::Kind::Break, U'\n', 13, e.Extended);
      return;
    case 0x21: case 0x22: case 0x23: case 0x24: case 0x25: case 0x26: case 0x27: case 0x28:
      buf.Feed(capture::Kind::Caret, 0, e.VK, e.Extended);
      return;
    case 0x2E:
      buf.Feed(capture::Kind::Delete, 0, e.VK, e.Extended);
      return;
    case 0x2D:  // Insert: Shift+Insert pastes, Insert alone switches to overtyping
      buf.Feed(capture::Kind::Caret, 0, e.VK, e.Extended);
      return;
    default:
      if (mods.Ctrl && !mods.Alt) buf.Feed(capture::Kind::Shortcut, 0, e.VK, e.Extended);
      return;
  }
}

void App::DropModel(std::string_view reason) {
  if (opt.Watch) {
    const std::string w = buf.Word();
    if (w.size() >= 2) Logf("dropped %q: %s", w, reason);
  }
  buf.Reset();
  undo.active = false;
}

void App::DismissSuggestion() {
  if (!sugg.active) return;
  sugg = Suggestion{};
  cardShown.store(0, std::memory_order_release);
  if (popup) Post([p = popup] { p->Hide(); });
}

bool App::Post(std::function<void()> fn) {
  bool ok;
  {
    std::lock_guard lk(boxMu);
    ok = ui.push(std::move(fn));
  }
  if (ok) boxCv.notify_one();
  return ok;
}

}  // namespace halvex::app
