// The key step: modifiers, the card's keys, undo, the word buffer and the
// word check, as actions for App to carry out.
#include "app/step.hpp"

#include <algorithm>
#include <optional>

#include "app/typing.hpp"
#include "diag/diag.hpp"
#include "text/fmt.hpp"
#include "text/text.hpp"
#include "text/utf8.hpp"

namespace halvex::app {

namespace {

// Collects the actions of one step.
// The virtual keys Wine makes up for X's AltGr (ISO_Level3_Shift), in place
// of left Ctrl and right Alt.
constexpr std::uint32_t kVkWineAltGr1 = 0xE3;
constexpr std::uint32_t kVkWineAltGr2 = 0xE4;

struct Steps {
  const KeySnapshot& s;
  KeyStep& out;
  bool card;  // a card is on offer (until this step dismisses it)

  template <typename... Ts>
  void Log(fmt::format_string<const Ts&...> format, const Ts&... args) {
    if (!s.logging) return;
    Action a;
    a.kind = Action::Kind::Log;
    a.text = fmt::format(format, args...);
    out.acts.push_back(std::move(a));
  }
  void Count(int Tally::* c) { ++(out.tally.*c); }
  void Dismiss() {
    if (!card) return;
    card = false;
    Action a;
    a.kind = Action::Kind::DismissCard;
    out.acts.push_back(std::move(a));
  }
  void Learn(std::string word, std::string_view from) {
    Action a;
    a.kind = Action::Kind::Learn;
    a.text = std::move(word);
    a.from = from;
    out.acts.push_back(std::move(a));
  }
};

// Queues job r when the gate takes it and every character it erases was
// watched; withKey: it stands in for the key (which is swallowed).
// typed and fixed: the word a fix replaces and its fix, for the recent
// corrections ("" for a job that fixes no word).
bool submit(KeyState& k, Steps& st, win::Replacement r, bool withKey, bool noteUndo = false, std::string typed = {},
            std::string fixed = {}) {
  if (st.s.late) {
    st.Log("skipped fix: input late");
    st.Count(&Tally::skipped);
    return false;
  }
  const int watched = k.buf.EpisodeChars();
  if (r.Erase > watched) {
    st.Log("skipped fix: wants to erase {} but only {} characters were watched ({})", r.Erase, watched, text::Quoted(r.Text));
    st.Count(&Tally::skipped);
    return false;
  }
  if (!st.s.gateRoom) return false;
  Action a;
  a.kind = Action::Kind::Submit;
  a.job = std::move(r);
  a.withKey = withKey;
  a.noteUndo = noteUndo;
  a.fix.typed = std::move(typed);
  a.fix.fixed = std::move(fixed);
  st.out.acts.push_back(std::move(a));
  return true;
}

// Keeps what Backspace needs to undo the fix just queued for cl; the seq of
// its job is filled in when it is queued.
void noteFix(KeyState& k, const capture::Closed& cl, std::int64_t erase, const std::string& typed, int seen) {
  UndoChance& undo = k.undo;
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
  undo.seq = 0;
}

// Backspace right after an automatic fix: queues the job that puts back what
// was typed, without the delimiter; true when it is queued.
bool undoFix(KeyState& k, Steps& st) {
  const UndoChance u = k.undo;
  if (!u.active) return false;
  if (st.s.undoLost) {
    st.Log("no undo: the fix was not typed");
    return false;
  }
  win::Replacement r;
  r.Erase = u.erase;
  r.Text = u.restore;
  r.DelimMods = k.mods;
  r.Layout = st.s.focus.layout;
  if (!submit(k, st, std::move(r), true)) return false;
  k.buf.Reopened(u.closed, u.seen);
  st.Log("undo: restored {} in place of {}", text::Quoted(u.restore), text::Quoted(u.fixed));
  const auto key = std::make_pair(u.restore, u.fixed);
  if (k.undoneFixes.size() >= 1024 && !k.undoneFixes.contains(key)) k.undoneFixes.clear();
  if (++k.undoneFixes[key] == 2) st.Learn(text::LookupKey(u.closed.Word.Text), "a fix undone twice");
  return true;
}

// A candidate of the card chosen: its job replaces the word; true when queued.
bool accept(KeyState& k, Steps& st, int i) {
  const Suggestion& s = *st.s.card;
  st.Dismiss();
  if (i < 0 || static_cast<std::size_t>(i) >= s.items.size() || s.source.empty()) return false;
  const std::string& item = s.items[static_cast<std::size_t>(i)];
  // The modifiers held now, not when the card appeared, are the ones to restore.
  win::Replacement r = Replacement(s.closed, item + s.closed.After, s.erase, k.mods);
  const std::int64_t erase = r.Erase;
  const char32_t delim = r.DelimChar;
  const std::uint32_t delimVK = r.DelimVK;
  // The card's key chose a candidate; it is no delimiter to type again.
  if (!submit(k, st, std::move(r), false, false, s.source, item)) return false;
  // The delimiter stays on screen after the candidate; what stood before it changed.
  NoteReplaced(k.buf, s.closed, erase - 1, item + s.closed.After);
  st.Log("inject erase={} text={} delim={} delimVK={} for {}", erase, text::Quoted(item), text::QuotedRune(delim), delimVK, text::Quoted(s.source));
  st.Count(&Tally::accepted);
  st.Log("accepted {} for {}", text::Quoted(item), text::Quoted(s.source));
  return true;
}

// A key while a card is on offer; true when the card took it.
bool cardKey(KeyState& k, Steps& st, const win::KeyEvent& e) {
  const CardKey c = DecideCardKey(*st.s.card, st.s.cardShown, e, k.mods, k.winKey, st.s.now, st.s.cardMinShown);
  Action a;
  switch (c.move) {
    case CardMove::Pass:
      return false;
    case CardMove::Dismiss:
      st.Dismiss();
      return false;
    case CardMove::Reject: {
      const std::string& source = st.s.card->source;
      st.Dismiss();
      if (!source.empty()) st.Learn(text::LookupKey(source), "a dismissed card");
      return true;
    }
    case CardMove::Next:
    case CardMove::Previous:
      a.kind = Action::Kind::MoveCard;
      a.n = c.move == CardMove::Next ? 1 : -1;
      st.out.acts.push_back(std::move(a));
      return true;
    case CardMove::AcceptSelected:
      return accept(k, st, st.s.cardSelected);
    case CardMove::AcceptIndex:
      return accept(k, st, c.index);
  }
  return false;
}

// A closed word: the engine's decision and what it leads to; true when the
// key is swallowed (a fix was queued in its place).
bool checkWord(KeyState& k, Steps& st, const capture::Closed& cl) {
  const KeySnapshot& s = st.s;
  if (s.engine == nullptr) return false;
  st.Count(&Tally::words);
  if (cl.Undone) {
    // The user took this word's fix back: it stays as typed this time.
    st.Log("left {} alone: its fix was undone", text::Quoted(cl.Word.Text));
    return false;
  }
  const correct::Decision d = s.engine->Check(TokenOf(cl));
  if (d.Action != correct::Action::None) {
    Action a;
    a.kind = Action::Kind::Flag;
    a.text = cl.Word.Text;
    st.out.acts.push_back(std::move(a));
  }
  if (s.watch) {
    st.Log("{}", diag::Format(d));
    return false;
  }
  if (d.Action == correct::Action::None) return false;
  const Plan p = PlanWord(*s.cfg, s.watch, cl, d);
  if (p.suspect) {
    st.Log("skipped fix {} -> {}: the start of this word was not watched", text::Quoted(d.Word), text::Quoted(d.Fix));
    st.Count(&Tally::skipped);
    return false;
  }
  st.Log("{}", diag::Format(d));

  switch (p.move) {
    case Move::Fix: {
      st.Dismiss();
      win::Replacement r = Replacement(cl, p.text, p.erase, k.mods);
      r.Layout = s.focus.layout;
      st.Log("fix {} -> {} erase={} delim={}", text::Quoted(d.Word), text::Quoted(d.Fix), r.Erase, text::QuotedRune(r.DelimChar));
      if (submit(k, st, std::move(r), true, true, d.Word, d.Fix)) {
        st.Count(&Tally::fixes);
        // The delimiter that closed the word was the last character watched.
        const int seen = k.buf.EpisodeChars() - 1;
        NoteReplaced(k.buf, cl, p.erase, p.text);
        noteFix(k, cl, p.erase, p.text, seen);
        return true;
      }
      st.Log("dropped {}: injection queue busy", d.Word);
      return false;
    }
    case Move::Card: {
      if (!s.hasCard || cl.DelimVK != 0 || p.items.empty()) return false;
      Action a;
      a.kind = Action::Kind::OfferCard;
      a.card.at = s.now;
      a.card.items = p.items;
      a.card.closed = cl;
      a.card.source = d.Word;
      a.card.mods = k.mods;
      a.card.erase = p.erase;
      a.card.window = k.focus.hwnd;
      a.rtl = IsRtl(d.Word);
      st.out.acts.push_back(std::move(a));
      return false;
    }
    default:
      return false;
  }
}

// A key that types no character: caret keys, editing keys and shortcuts.
void feedVirtual(KeyState& k, const win::KeyEvent& e) {
  capture::Buffer& buf = k.buf;
  switch (e.VK) {
    case win::kVkBack:
      // Ctrl+Backspace erases the word before the caret, or more.
      buf.Feed(k.mods.Ctrl ? capture::Kind::Shortcut : capture::Kind::Backspace, 0, e.VK, e.Extended);
      return;
    case win::kVkTab:
      buf.Feed(capture::Kind::Break, U'\t', win::kVkTab, e.Extended);
      return;
    case win::kVkReturn:
      buf.Feed(capture::Kind::Break, U'\n', win::kVkReturn, e.Extended);
      return;
    case win::kVkLeft:
      // Shift+Ctrl+Left selects back to the start of a word: what is typed
      // next replaces it and begins a word.
      if (k.mods.Shift && k.mods.Ctrl && !k.mods.Alt) {
        buf.Selected();
        return;
      }
      buf.Feed(capture::Kind::Caret, 0, e.VK, e.Extended);
      return;
    case win::kVkPrior: case win::kVkNext: case win::kVkEnd: case win::kVkHome:
    case win::kVkUp: case win::kVkRight: case win::kVkDown:
      buf.Feed(capture::Kind::Caret, 0, e.VK, e.Extended);
      return;
    case win::kVkDelete:
      buf.Feed(capture::Kind::Delete, 0, e.VK, e.Extended);
      return;
    case win::kVkInsert:  // Shift+Insert pastes, Insert alone switches to overtyping
      buf.Feed(capture::Kind::Caret, 0, e.VK, e.Extended);
      return;
    default:
      // A shortcut: a key without a character under Ctrl or Alt (Ctrl+Alt
      // and AltGr too). The modifier keys themselves are none: AltGr comes
      // as left Ctrl, then right Alt, before its character.
      if ((k.mods.Ctrl || k.mods.Alt) && !ModifierKey(e.VK)) buf.Feed(capture::Kind::Shortcut, 0, e.VK, e.Extended);
      return;
  }
}

void dropModel(KeyState& k, Steps& st, std::string_view reason, Forget how = Forget::Reset) {
  DropModel(k, reason, st.s.watch, st.s.logging, st.out, how);
}

}  // namespace

bool HeldKeysStale(const KeyState& k, Time now) {
  return (k.mods.Held != 0 || k.winKey) && now - k.keysAt >= kHeldUnseen;
}

KeyStep SyncKeyboard(KeyState& k, const win::KeyboardNow& now, Time at) {
  KeyStep out;
  k.keysAt = at;
  if (!now.Known) return out;
  win::Modifiers m = now.Mods;
  const bool winKey = now.LWin || now.RWin;
  if (m == k.mods && winKey == k.winKey) return out;
  Action a;
  a.kind = Action::Kind::Log;
  a.text = fmt::format("keyboard read again: held {:#04x} -> {:#04x}, windows key {} -> {}, caps lock {} -> {}", k.mods.Held, m.Held,
                       k.winKey, winKey, k.mods.CapsLock, m.CapsLock);
  out.acts.push_back(std::move(a));
  // The pair flags follow from the sides.
  m.Shift = (m.Held & win::kHeldShift) != 0;
  m.Ctrl = (m.Held & win::kHeldCtrl) != 0;
  m.Alt = (m.Held & win::kHeldAlt) != 0;
  k.mods = m;
  k.winKey = winKey;
  return out;
}

void TrackKey(KeyState& k, const win::KeyEvent& e) {
  // Alt+Shift and Ctrl+Shift may switch the layout. Each side key is tracked
  // on its own, so releasing one Shift leaves the other's Shift in force.
  win::Modifiers& mods = k.mods;
  const std::uint8_t side = win::ModifierSide(e.VK, e.Scan, e.Extended);
  if (e.Down && side != 0 && ((side & win::kHeldShift) ? mods.Alt || mods.Ctrl : mods.Shift)) k.layoutDirty = true;
  mods.Track(e.VK, e.Scan, e.Extended, e.Down);
  switch (e.VK) {
    case win::kVkLWin: case win::kVkRWin:
      k.winKey = e.Down;
      if (e.Down) k.buf.Reset();
      break;
    case win::kVkCapital: case win::kVkApps: case win::kVkNumLock:
      if (e.Down) k.buf.Reset();
      break;
    default:
      break;
  }
}

void DropModel(KeyState& k, std::string_view reason, bool watch, bool logging, KeyStep& out, Forget how) {
  if (watch && logging) {
    const std::string w = k.buf.Word();
    if (w.size() >= 2) {
      Action a;
      a.kind = Action::Kind::Log;
      a.text = fmt::format("dropped {}: {}", text::Quoted(w), reason);
      out.acts.push_back(std::move(a));
    }
  }
  switch (how) {
    case Forget::Reset: k.buf.Reset(); break;
    case Forget::Moved: k.buf.Moved(); break;
    case Forget::Clear: k.buf.Clear(); break;
    case Forget::Selected: k.buf.Selected(); break;
  }
  k.undo.active = false;
}

KeyStep StepKey(KeyState& k, const win::KeyEvent& e, const KeySnapshot& s) {
  KeyStep out;
  Steps st{s, out, s.card != nullptr};
  const FocusCheck& f = s.focus;
  if (f.moved) {
    dropModel(k, st, "focus moved", Forget::Clear);
    st.Dismiss();
  }
  if (f.refilled) {
    if (f.turned) st.Log("focus {}: {} (hwnd {:x})", f.blocked ? "blocked" : "allowed", k.focus.name, f.hwnd);
    // The word typed before the focus moved here is dropped (and named in watch mode).
    if (f.blocked) dropModel(k, st, "window excluded: " + k.focus.name, Forget::Clear);
  }
  if (f.blocked) {
    if (k.buf.Len() > 0 || st.card) dropModel(k, st, "window excluded: " + k.focus.name, Forget::Clear);
    st.Dismiss();
    return out;
  }
  if (!e.Down) return out;
  if (st.card && cardKey(k, st, e)) {
    out.swallow = true;
    return out;
  }

  // Wine's AltGr: a made-up key goes down, then the character key comes
  // without modifiers; what it puts on screen is not what the layout says.
  if (e.VK == kVkWineAltGr1 || e.VK == kVkWineAltGr2) {
    dropModel(k, st, "AltGr key of unknown character");
    k.buf.Moved();
    k.altGrUnknown = true;
    return out;
  }

  // Menu keys and chords with Alt (not AltGr) type nothing into the text.
  const bool altGr = s.altGrLayout && (k.mods.Held & win::kHeldAlt) == win::kHeldRAlt;
  if (k.mods.Alt && !k.mods.Ctrl && !altGr && !ModifierKey(e.VK)) {
    dropModel(k, st, "alt chord");
    return out;
  }

  if (e.VK == win::kVkBack && k.undo.active) {
    // Ctrl+Backspace erases a word and Win+Backspace is meant for the shell:
    // neither undoes.
    const bool undone = !k.mods.Ctrl && !k.winKey && undoFix(k, st);
    k.undo.active = false;
    if (undone) {
      out.swallow = true;
      return out;
    }
  }
  out.typesText = true;
  out.cardOffered = st.card;
  return out;
}

KeyStep StepText(KeyState& k, const win::KeyEvent& e, const KeySnapshot& s, const win::Runes& runes) {
  KeyStep out;
  Steps st{s, out, s.card != nullptr};
  if (k.altGrUnknown && !ModifierKey(e.VK)) {
    // The character after Wine's AltGr key: the word around it is unknown.
    k.altGrUnknown = false;
    dropModel(k, st, "AltGr key of unknown character");
    k.buf.Moved();
    return out;
  }
  if (runes.Dead) {
    dropModel(k, st, "dead key");
    return out;
  }
  if (runes.N > 0) {
    for (const char32_t ch : runes) {
      capture::Classified c = capture::Classify(ch);
      // A tab or line break typed with its key keeps the key's extended flag for retyping.
      if (c.kind == capture::Kind::Break && (e.VK == win::kVkTab || e.VK == win::kVkReturn)) c.ext = e.Extended;
      std::optional<capture::Closed> cl = k.buf.Feed(c);
      if (!cl) continue;
      if (!cl->Word.Text.empty()) {
        if (checkWord(k, st, *cl)) {
          out.swallow = true;
          return out;
        }
        continue;
      }
      const Plan p = PlanFault(*s.cfg, s.watch, *cl);
      if (p.move == Move::Tighten) {
        win::Replacement r;
        r.Erase = 1;
        r.DelimVK = 0;
        r.DelimChar = ch;
        r.ExtDelim = false;
        r.DelimMods = k.mods;
        r.Layout = s.focus.layout;
        if (submit(k, st, std::move(r), true)) {
          st.Count(&Tally::fixes);
          k.buf.Tightened();
          st.Log("tightened punctuation before {}", text::Quoted(text::EncodeRune(ch)));
          out.swallow = true;
          return out;
        }
        continue;
      }
      if (p.move == Move::Swallow) {
        st.Count(&Tally::held);
        k.buf.Swallowed();
        out.swallow = true;
        return out;
      }
    }
    return out;
  }

  const int n = k.buf.Len();
  std::string word;
  if (s.watch) word = k.buf.Word();
  feedVirtual(k, e);
  if (s.watch && n >= 3 && k.buf.Len() == 0) st.Log("dropped {}: caret or clipboard key ({})", text::Quoted(word), "virtual");
  return out;
}

win::Replacement Replacement(const capture::Closed& c, std::string text, std::int64_t erase, win::Modifiers mods) {
  win::Replacement r;
  r.Erase = erase;
  r.Text = std::move(text);
  r.DelimMods = mods;
  if (c.DelimVK != 0) {
    r.DelimVK = c.DelimVK;
    r.ExtDelim = c.Ext;
    r.DelimChar = 0;
  } else {
    r.DelimChar = c.Delim;
    r.DelimVK = 0;
    r.ExtDelim = false;
  }
  r.Layout = 0;
  return r;
}

bool IsRtl(std::string_view s) { return text::ScriptOf(s) == text::Script::Persian; }

}  // namespace halvex::app
