#include "capture/buffer.hpp"

#include "text/text.hpp"
#include "text/utf8.hpp"

namespace halvex::capture {

Classified Classify(char32_t c) {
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

void Buffer::Reset() {
  apos = false;
  undone.clear();
  if (!cur.empty()) headLost = true;
  cur.clear();
  prev.clear();
  gap = 0;
  seen = 0;
  pending = false;
  curSent = false;
}

Closed Buffer::close(char32_t d, std::uint32_t vk, bool ext) {
  Closed out;
  out.Word.Text = text::FromRunes(cur);
  out.Word.Prev = text::FromRunes(prev);
  out.Word.Gap = gap;
  out.Word.NewSentence = curSent;
  out.Undone = !undone.empty() && cur == undone;
  undone.clear();
  prev.assign(cur);
  cur.clear();
  gap = d == U' ' ? 1 : 0;
  curSent = false;
  if (EndsSentence(d)) pending = true;
  out.Suspect = headLost;
  headLost = false;
  out.Delim = d;
  out.DelimVK = vk;
  out.Ext = ext;
  return out;
}

Closed Buffer::closeAtApostrophe(Kind kind, char32_t c, std::uint32_t vk, bool ext) {
  apos = false;
  Closed out = close(U'\'', 0, false);
  out.After = "'";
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
      prev.clear();
      gap = 0;
      break;
    default:  // punctuation
      if (EndsSentence(c)) pending = true;
      break;
  }
  return out;
}

std::optional<Closed> Buffer::Flush() {
  if (cur.empty()) return std::nullopt;
  const bool hadApos = apos;
  apos = false;
  Closed out = close(0, 0, false);
  if (hadApos) out.After = "'";
  return out;
}

void Buffer::Replaced(const Closed& c, int erase, std::u32string_view typed) {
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
    const bool inner = r == U'\'' && start >= 2 && start < end && text::IsWordChar(typed[start - 2]) &&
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
  curSent = c.Word.NewSentence;
  pending = false;
  blocked = false;
  headLost = false;
  apos = !c.After.empty();
  seen = watched < 0 ? 0 : watched;
  undone = cur;
}

void Buffer::Swallowed() {
  if (gap > 0) --gap;
  if (seen > 0) --seen;
}

void Buffer::Tightened() {
  if (seen > 0) --seen;
}

std::optional<Closed> Buffer::Feed(Kind kind, char32_t c, std::uint32_t vk, bool ext) {
  if (apos) {
    switch (kind) {
      case Kind::Word:
        // The apostrophe sits between two letters: it belongs to the word.
        apos = false;
        ++seen;
        cur.push_back(U'\'');
        cur.push_back(c);
        undone.clear();
        return std::nullopt;
      case Kind::Backspace:
        // The apostrophe is erased; the word is open again.
        apos = false;
        return std::nullopt;
      case Kind::Space:
      case Kind::Delim:
      case Kind::Break:
        return closeAtApostrophe(kind, c, vk, ext);
      default:
        apos = false;
        break;
    }
  }
  switch (kind) {
    case Kind::Word:
      if (blocked) return std::nullopt;
      ++seen;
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
      if (!cur.empty()) {
        // An apostrophe after a word may continue it ("don't", "o'clock"):
        // the next item decides.
        if (c == U'\'') {
          apos = true;
          return std::nullopt;
        }
        return close(c, 0, false);
      }
      headLost = false;
      if (gap > 0 && TightensBefore(c)) {
        gap = 0;
        if (EndsSentence(c)) pending = true;
        Closed out;
        out.SpaceBeforePunct = true;
        return out;
      }
      if (EndsSentence(c)) pending = true;
      return std::nullopt;
    }

    case Kind::Break: {
      ++seen;
      blocked = false;
      pending = true;
      if (!cur.empty()) {
        Closed out = close(c, vk, ext);
        pending = true;
        return out;
      }
      cur.clear();
      prev.clear();
      gap = 0;
      seen = 0;
      curSent = false;
      headLost = false;
      return std::nullopt;
    }

    case Kind::Backspace:
      if (!blocked && !cur.empty()) {
        cur.pop_back();
        undone.clear();
        return std::nullopt;
      }
      Reset();
      return std::nullopt;

    case Kind::Delete:
    case Kind::Caret:
    case Kind::Shortcut:
    case Kind::Symbol:
    default:
      Reset();
      if (UnsafeContext(c)) blocked = true;
      return std::nullopt;
  }
}

}  // namespace halvex::capture
