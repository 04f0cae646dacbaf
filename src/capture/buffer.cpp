#include "capture/buffer.hpp"

#include "text/text.hpp"
#include "text/utf8.hpp"

namespace halvex::capture {

Classified Classify(char32_t c) {
  // Most keys type a Latin letter.
  if ((c | 0x20) >= U'a' && (c | 0x20) <= U'z') return {Kind::Word, c, 0, false};
  if (c == U' ') return {Kind::Space, U' ', 0, false};
  if (c == U'\t') return {Kind::Break, U'\t', 9, false};
  if (c == U'\n' || c == U'\r') return {Kind::Break, U'\n', 13, false};
  if (UnsafeContext(c)) return {Kind::Symbol, c, 0, false};
  if (IsDelim(c)) return {Kind::Delim, c, 0, false};
  if (text::IsWordChar(c)) return {Kind::Word, c, 0, false};
  // Arabic vowel marks, tanween, shadda, the hamza above and the superscript
  // alef belong to the letter before them.
  if ((c >= 0x064B && c <= 0x065F) || c == 0x0670) return {Kind::Word, c, 0, false};
  return {Kind::Symbol, c, 0, false};
}

std::string Buffer::Word() const { return text::FromRunes(cur); }

void Buffer::remember() {
  Before& b = history_.push();
  b.cur = cur;  // into the slot's own storage
  b.prev = prev;
  b.pending = pending;
  b.curSent = curSent;
  b.blocked = blocked;
  b.headLost = headLost;
  b.indent = indent;
  b.gap = gap;
  b.markInGap = markInGap;
  b.seen = seen;
  b.mark = mark;
}

void Buffer::restore(const Before& b) {
  cur = b.cur;
  prev = b.prev;
  pending = b.pending;
  curSent = b.curSent;
  blocked = b.blocked;
  headLost = b.headLost;
  indent = b.indent;
  gap = b.gap;
  markInGap = b.markInGap;
  seen = b.seen;
  mark = b.mark;
  undone.clear();
}

void Buffer::forget(bool lostHead) {
  mark = 0;
  undone.clear();
  history_.clear();
  if (lostHead) headLost = true;
  cur.clear();
  prev.clear();
  gap = 0;
  markInGap = false;
  seen = 0;
  pending = false;
  curSent = false;
  indent = false;
}

void Buffer::Reset() { forget(!cur.empty()); }

void Buffer::Moved() { forget(true); }

void Buffer::Clear() {
  forget(false);
  headLost = false;
  blocked = false;
}

void Buffer::Selected() { Clear(); }

Closed Buffer::close(char32_t d, std::uint32_t vk, bool ext) {
  Closed out;
  out.Word.Text = text::FromRunes(cur);
  out.Word.Prev = text::FromRunes(prev);
  out.Word.Gap = gap;
  out.Word.NewSentence = curSent;
  out.Undone = !undone.empty() && cur == undone;
  // A full stop that closes an abbreviation ("i.e.", "e.g.") ends no sentence.
  const bool abbreviation = d == U'.' && cur.find(U'.') != std::u32string::npos;
  undone.clear();
  prev.assign(cur);
  cur.clear();
  gap = d == U' ' ? 1 : 0;
  markInGap = false;
  curSent = false;
  if (EndsSentence(d) && !abbreviation) pending = true;
  out.Suspect = headLost;
  headLost = false;
  out.Delim = d;
  out.DelimVK = vk;
  out.Ext = ext;
  return out;
}

Closed Buffer::closeAtMark(Kind kind, char32_t c, std::uint32_t vk, bool ext) {
  const char32_t m = mark;
  mark = 0;
  Closed out = close(m, 0, false);
  out.After = text::EncodeRune(m);
  out.Delim = c;
  out.DelimVK = vk;
  out.Ext = ext;
  // What the item does after a delimiter other than a space, with no word open.
  ++seen;
  headLost = false;
  switch (kind) {
    case Kind::Space:
      gap = 1;
      blocked = false;
      prev.clear();
      break;
    case Kind::Break:
      // Like a break that closes a word: the episode goes on, so the word can
      // still be fixed; the next word starts a sentence with no context.
      blocked = false;
      pending = true;
      indent = true;
      prev.clear();
      gap = 0;
      markInGap = false;
      history_.clear();
      break;
    default:  // punctuation
      if (EndsSentence(c)) pending = true;
      break;
  }
  return out;
}

std::optional<Closed> Buffer::Flush() {
  if (cur.empty()) return std::nullopt;
  const char32_t m = mark;
  mark = 0;
  Closed out = close(0, 0, false);
  if (m != 0) out.After = text::EncodeRune(m);
  return out;
}

void Buffer::Replaced(const Closed& c, int erase, std::u32string_view typed) {
  // What a Backspace can go back over: the characters before the erased ones
  // as they were, then what the fix typed, as if typed.
  const std::size_t gone = static_cast<std::size_t>(std::max(erase, 0)) + (c.Delim != 0 ? 1 : 0);
  if (history_.size() < gone || gone == 0) {
    history_.clear();
  } else {
    Buffer redo;
    redo.restore(history_[history_.size() - gone]);
    history_.Shrink(history_.size() - gone);
    redo.history_ = std::move(history_);
    for (char32_t r : typed) redo.Feed(Classify(r));
    if (c.Delim != 0) redo.Feed(c.DelimVK != 0 ? Classified{Kind::Break, c.Delim, c.DelimVK, c.Ext} : Classify(c.Delim));
    history_ = std::move(redo.history_);
  }

  seen += static_cast<int>(typed.size()) - erase;
  if (seen < 0) seen = 0;
  // Only a previous word that closing set is the closed word; one that a
  // later space or break let go stays let go.
  if (prev != text::ToRunes(c.Word.Text)) return;
  // The last word of what was typed, without what follows it.
  std::size_t end = typed.size();
  const std::size_t after = text::ToRunes(c.After).size();
  if (end >= after) end -= after;
  std::size_t start = end;
  while (start > 0) {
    const char32_t r = typed[start - 1];
    const bool inner = (r == U'\'' || r == U'.') && start >= 2 && start < end && text::IsWordChar(typed[start - 2]) &&
                       text::IsWordChar(typed[start]);
    if (!text::IsWordChar(r) && !inner) break;
    --start;
  }
  if (start == end) {
    // Nothing of the word is left (a removed doubled word): the word before it
    // stands there again.
    prev = text::ToRunes(c.Word.Prev);
    return;
  }
  prev.assign(typed.substr(start, end - start));
}

void Buffer::Reopened(const Closed& c, int watched) {
  cur = text::ToRunes(c.Word.Text);
  prev = text::ToRunes(c.Word.Prev);
  gap = c.Word.Gap;
  markInGap = false;
  curSent = c.Word.NewSentence;
  pending = false;
  blocked = false;
  headLost = false;
  indent = false;
  mark = c.After.empty() ? 0 : text::ToRunes(c.After).front();
  seen = watched < 0 ? 0 : watched;
  undone = cur;
  history_.clear();
}

void Buffer::Swallowed() {
  if (gap > 0) --gap;
  if (seen > 0) --seen;
  if (!history_.empty()) history_.PopBack();
}

void Buffer::Tightened() {
  if (seen > 0) --seen;
  // The space is gone: the punctuation stands where it stood, and erasing
  // the punctuation goes back to the state the space was typed in.
  if (!history_.empty()) history_.PopBack();
}

std::optional<Closed> Buffer::Feed(Kind kind, char32_t c, std::uint32_t vk, bool ext) {
  switch (kind) {
    case Kind::Word: case Kind::Space: case Kind::Delim: case Kind::Break:
      remember();
      break;
    default:
      break;
  }
  if (mark != 0) {
    switch (kind) {
      case Kind::Word:
        // The mark sits between two letters: it belongs to the word.
        ++seen;
        cur.push_back(mark);
        cur.push_back(c);
        mark = 0;
        undone.clear();
        return std::nullopt;
      case Kind::Backspace:
        // The mark is erased; the word is open again.
        if (history_.empty()) {
          mark = 0;
          return std::nullopt;
        }
        break;
      case Kind::Space:
      case Kind::Delim:
      case Kind::Break:
        return closeAtMark(kind, c, vk, ext);
      default:
        mark = 0;
        break;
    }
  }
  switch (kind) {
    case Kind::Word:
      if (blocked) return std::nullopt;
      ++seen;
      indent = false;
      if (cur.empty()) {
        curSent = pending;
        pending = false;
      }
      cur.push_back(c);
      undone.clear();
      return std::nullopt;

    case Kind::Space: {
      ++seen;
      if (!cur.empty()) return close(c, 0, false);
      headLost = false;
      // Spaces that indent a line are not gaps between words.
      if (indent) return std::nullopt;
      if (gap > 0 && markInGap) {
        // A space after punctuation that stands between spaces ("a - b"):
        // not a doubled space, though still part of the gap.
        ++gap;
        markInGap = false;
        return std::nullopt;
      }
      if (gap > 0) {
        ++gap;
        Closed out;
        out.ExtraSpace = true;
        return out;
      }
      gap = 1;
      blocked = false;
      prev.clear();
      return std::nullopt;
    }

    case Kind::Delim: {
      if (blocked) return std::nullopt;
      ++seen;
      indent = false;
      if (!cur.empty()) {
        // An apostrophe after a word may continue it ("don't", "o'clock"), a
        // full stop too: after one letter ("i.e."), or inside an address or a
        // file name ("jane.doe@mail.com", "www.example.com", "notes.txt"),
        // which is left as typed. The next item decides.
        if (c == U'\'' || c == U'.') {
          mark = c;
          return std::nullopt;
        }
        return close(c, 0, false);
      }
      headLost = false;
      if (gap > 0 && TightensBefore(c)) {
        gap = 0;
        markInGap = false;
        if (EndsSentence(c)) pending = true;
        Closed out;
        out.SpaceBeforePunct = true;
        return out;
      }
      if (gap > 0) markInGap = true;
      if (EndsSentence(c)) pending = true;
      return std::nullopt;
    }

    case Kind::Break: {
      ++seen;
      blocked = false;
      pending = true;
      // What stood before a break may be gone (a message sent by Enter):
      // a Backspace after it does not reopen anything.
      history_.clear();
      if (!cur.empty()) {
        Closed out = close(c, vk, ext);
        pending = true;
        indent = true;
        return out;
      }
      cur.clear();
      prev.clear();
      gap = 0;
      markInGap = false;
      seen = 0;
      curSent = false;
      headLost = false;
      indent = true;
      return std::nullopt;
    }

    case Kind::Backspace:
      // Erasing a character watched goes back to the state it was typed in:
      // a Backspace over a delimiter reopens the word before it.
      if (!history_.empty()) {
        restore(history_.back());
        history_.PopBack();
        return std::nullopt;
      }
      if (!blocked && !cur.empty()) {
        cur.pop_back();
        undone.clear();
        return std::nullopt;
      }
      // Into text the buffer did not watch: what is typed next may finish a
      // word already there.
      Moved();
      return std::nullopt;

    case Kind::Shortcut:
      // Ctrl+A selects everything: what is typed next replaces it.
      if (vk == 0x41) {
        Selected();
        return std::nullopt;
      }
      // Copy and save leave the text and the caret where they were;
      // Ctrl+Backspace erases back to the start of a word.
      if (vk == 0x43 || vk == 0x53 || vk == 0x08) {
        Reset();
        return std::nullopt;
      }
      Moved();
      return std::nullopt;

    case Kind::Caret:
      // Home (Shift+Home too) puts the caret at the start of a line: what is
      // typed there begins a word.
      if (vk == 0x24) {
        Selected();
        return std::nullopt;
      }
      Moved();
      return std::nullopt;

    case Kind::Delete:
      Moved();
      return std::nullopt;

    case Kind::Symbol:
    default:
      Reset();
      if (UnsafeContext(c)) blocked = true;
      return std::nullopt;
  }
}

}  // namespace halvex::capture
