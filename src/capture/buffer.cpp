#include "capture/buffer.hpp"

#include "text/text.hpp"
#include "text/utf8.hpp"

namespace halvex::capture {

Classified Classify(char32_t c) {
  if (c == U' ') return {KindSpace, U' ', 0, false};
  if (c == U'\t') return {KindBreak, U'\t', 9, false};
  if (c == U'\n' || c == U'\r') return {KindBreak, U'\n', 13, false};
  if (UnsafeContext(c)) return {KindSymbol, c, 0, false};
  if (IsDelim(c)) return {KindDelim, c, 0, false};
  if (text::IsWordChar(c)) return {KindWord, c, 0, false};
  return {KindSymbol, c, 0, false};
}

std::string Buffer::Word() const { return text::FromRunes(cur); }

void Buffer::Reset() {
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
  prev.assign(cur);
  cur.clear();
  gap = d == U' ' ? 1 : 0;
  curSent = false;
  if (endsSentence(d)) pending = true;
  out.Suspect = headLost;
  headLost = false;
  out.Delim = d;
  out.DelimVK = vk;
  out.Ext = ext;
  return out;
}

std::optional<Closed> Buffer::Feed(Kind kind, char32_t c, std::uint32_t vk, bool ext) {
  switch (kind) {
    case KindWord:
      if (blocked) return std::nullopt;
      ++seen;
      if (cur.empty()) {
        curSent = pending;
        pending = false;
      }
      cur.push_back(c);
      return std::nullopt;

    case KindSpace: {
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

    case KindDelim: {
      if (blocked) return std::nullopt;
      ++seen;
      if (!cur.empty()) return close(c, 0, false);
      headLost = false;
      if (gap > 0 && TightensBefore(c)) {
        gap = 0;
        if (endsSentence(c)) pending = true;
        Closed out;
        out.SpaceBeforePunct = true;
        return out;
      }
      if (endsSentence(c)) pending = true;
      return std::nullopt;
    }

    case KindBreak: {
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

    case KindBackspace:
      if (!blocked && !cur.empty()) {
        cur.pop_back();
        return std::nullopt;
      }
      Reset();
      return std::nullopt;

    case KindDelete:
    case KindCaret:
    case KindShortcut:
    case KindSymbol:
    default:
      Reset();
      if (UnsafeContext(c)) blocked = true;
      return std::nullopt;
  }
}

}  // namespace halvex::capture
