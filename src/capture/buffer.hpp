// The word capture buffer: turns the stream of typed characters into finished
// words with their context, and reports the two typing faults that need no
// dictionary (a space before punctuation, a doubled space). It knows nothing of
// keys, windows or the engine, and is used by one thread at a time.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace halvex::capture {

// What one fed item is. The values are fixed (0 to 8).
enum class Kind : std::uint8_t {
  Word = 0,       // a character that belongs to a word
  Space = 1,      // U+0020
  Delim = 2,      // punctuation that ends a word
  Break = 3,      // tab or line break (character or key)
  Backspace = 4,  // the Backspace key, whatever character the layout gives it
  Delete = 5,     // the Delete key
  Caret = 6,      // a caret movement key
  Shortcut = 7,   // any other key with Ctrl held and Alt not
  Symbol = 8,     // a character that belongs to no word and ends nothing
};

// Punctuation that ends a word.
constexpr bool IsDelim(char32_t c) {
  switch (c) {
    case U'!': case U'"': case U'\'': case U'(': case U')': case U',': case U'-':
    case U'.': case U':': case U';': case U'?': case U'[': case U']': case U'{':
    case U'}': case 0x00AB: case 0x00BB: case 0x060C: case 0x061B: case 0x061F:
    case 0x2013: case 0x2014: case 0x2026: case 0x3001: case 0x3002: case 0x300D:
    case 0x3011: case 0xFF01: case 0xFF09: case 0xFF0C: case 0xFF1A: case 0xFF1B:
    case 0xFF1F:
      return true;
    default:
      return false;
  }
}

// Technical symbols after which the surrounding text is not ordinary prose.
constexpr bool UnsafeContext(char32_t c) {
  switch (c) {
    case 0x0007: case U'#': case U'$': case U'%': case U'&': case U'*': case U'+':
    case U'/': case U'<': case U'=': case U'>': case U'@': case U'\\': case U'^':
    case U'_': case U'`': case U'|': case U'~':
      return true;
    default:
      return false;
  }
}

// Punctuation that should follow a word with no space in between.
constexpr bool TightensBefore(char32_t c) {
  switch (c) {
    case U'!': case U',': case U'.': case U':': case U';': case U'?': case 0x060C:
    case 0x061B: case 0x061F: case 0x2026: case 0x3001: case 0x3002: case 0xFF01:
    case 0xFF1A: case 0xFF1F:
      return true;
    default:
      return false;
  }
}

// Marks after which the next word starts a sentence.
constexpr bool EndsSentence(char32_t c) {
  switch (c) {
    case U'!': case U'.': case U'?': case 0x061F: case 0x06D4: case 0x2026: case 0x3002:
      return true;
    default:
      return false;
  }
}

// The arguments of Feed for one typed character.
struct Classified {
  Kind kind = Kind::Symbol;
  char32_t c = 0;
  std::uint32_t vk = 0;  // 9 for a tab, 13 for a line break, else 0
  bool ext = false;
};

Classified Classify(char32_t c);

// A finished word with its context; the fields of the engine's token.
struct Word {
  std::string Text;          // the word as typed
  std::string Prev;          // the word closed just before, or ""
  int Gap = 0;               // spaces typed before this word, as the buffer counts them
  bool NewSentence = false;  // the word begins a sentence

  bool operator==(const Word&) const = default;
};

// The result of closing a word, or of a delimiter that closed none.
struct Closed {
  capture::Word Word;             // Text is "" when nothing was closed
  bool SpaceBeforePunct = false;  // a space, then punctuation that should follow a word directly
  char32_t Delim = 0;             // the closing delimiter: U+0020, a mark, U+0009 or U+000A
  std::uint32_t DelimVK = 0;      // 9 or 13 for a tab or line break key, else 0
  bool Ext = false;               // the delimiter key carried the extended flag
  bool ExtraSpace = false;        // the second or a further space of a run
  bool Suspect = false;           // the beginning of this word was not watched
  // Characters already on screen between the word and Delim: an apostrophe
  // that ended the word because no letter followed it ("students' ").
  std::string After;
  bool Undone = false;  // the word an undo put back, closed as it was put back

  bool operator==(const Closed&) const = default;
};

// The capture state. A default-constructed buffer is empty and usable.
struct Buffer {
  std::u32string cur;     // the word being typed
  std::u32string prev;    // the last word closed
  bool pending = false;   // the next word to begin will begin a sentence
  bool curSent = false;   // the word being typed began a sentence
  int gap = 0;            // spaces since the last word closed by a space
  bool markInGap = false; // punctuation typed among those spaces: the space after it starts no doubled space
  bool blocked = false;   // a technical symbol was typed; words are ignored until a space or break
  int seen = 0;           // characters watched since the buffer last lost track of the text
  bool headLost = false;  // the caret moved to text not watched: the next word may be the tail of another
  // An apostrophe or a full stop typed right after the open word; a letter
  // next keeps it inside ("don't", "i.e"), anything else ends the word at it.
  char32_t mark = 0;
  bool indent = false;    // only spaces since a line break: they indent, they are not gaps
  std::u32string undone;  // the open word as an undo put it back, until it is edited; "" when none

  // Advances the buffer by one item; a value only when the record carries news
  // (a closed word, a space before punctuation or an extra space).
  std::optional<Closed> Feed(Kind kind, char32_t c, std::uint32_t vk, bool ext);
  std::optional<Closed> Feed(const Classified& k) { return Feed(k.kind, k.c, k.vk, k.ext); }
  // Forgets the text around the caret; a word left open makes the next word
  // suspect. Marks the start unseen only when a word was open: for keys that
  // do not move the caret.
  void Reset();
  // The caret moved within the same text to a place the buffer did not watch
  // (a click, an arrow key): the next word may be the tail of a word already
  // there, so its start is marked unseen even when no word was open.
  void Moved();
  // Another text: the focus moved to another window or control. Everything is
  // forgotten, the marks too (a start not seen, a technical symbol): what was
  // left behind in the old text says nothing about the new one.
  void Clear();
  // A selection was made whose left end starts a word (Ctrl+A, Shift+Ctrl+Left,
  // Shift+Home, a double-click): what is typed next replaces it and begins a
  // word. Nothing before the caret is known.
  void Selected();
  // Characters in the word being typed.
  int Len() const { return static_cast<int>(cur.size()); }
  // The word being typed (UTF-8).
  std::string Word() const;
  int EpisodeChars() const { return seen; }
  // Closes the open word at the end of the text, without a delimiter; nothing
  // when no word is open.
  std::optional<Closed> Flush();

  // Tells the buffer that the text on screen changed for a closed word: its
  // last `erase` characters gave way to `typed` (the delimiter excluded). The
  // previous word becomes what now stands there, and the episode counts the
  // characters that are really on screen.
  void Replaced(const Closed& c, int erase, std::u32string_view typed);
  // Tells the buffer that an undo put back the text that closing c and its
  // fix replaced, without the delimiter: the word is open again as typed,
  // with its context, and `watched` characters watched. Closing it before it
  // is edited is reported as Undone.
  void Reopened(const Closed& c, int watched);
  // Tells the buffer that the space it just counted as an extra space never
  // reached the screen.
  void Swallowed();
  // Tells the buffer that a space before punctuation was erased.
  void Tightened();

 private:
  // The state before one character that is on screen, so that a Backspace
  // erasing it can go back to it (reopening the word before a delimiter).
  struct Before {
    std::u32string cur, prev;
    bool pending, curSent, blocked, headLost, indent, markInGap;
    int gap, seen;
    char32_t mark;
  };
  static constexpr std::size_t kHistory = 64;  // characters a Backspace can go back over
  // The last kHistory states, oldest first, in slots that keep their storage:
  // once they have grown, remembering a state copies into them without
  // allocating (a letter typed inside a word allocates nothing).
  class History {
   public:
    bool empty() const { return n_ == 0; }
    std::size_t size() const { return n_; }
    void clear() { n_ = 0; }
    void PopBack() { --n_; }
    const Before& back() const { return (*this)[n_ - 1]; }
    const Before& operator[](std::size_t i) const { return slots_[(first_ + i) % kHistory]; }
    void Shrink(std::size_t n) { n_ = std::min(n, n_); }
    // The slot for a new newest state; the oldest gives way when all are taken.
    Before& push() {
      if (n_ == kHistory) {
        first_ = (first_ + 1) % kHistory;
        --n_;
      }
      return slots_[(first_ + n_++) % kHistory];
    }

   private:
    std::array<Before, kHistory> slots_;
    std::size_t first_ = 0, n_ = 0;
  };
  History history_;

  void remember();
  void restore(const Before& b);
  void forget(bool lostHead);
 private:
  Closed close(char32_t d, std::uint32_t vk, bool ext);
  // Closes the open word at a pending mark, then feeds the item that followed
  // it to the emptied buffer; the record carries that item as Delim.
  Closed closeAtMark(Kind kind, char32_t c, std::uint32_t vk, bool ext);
};

}  // namespace halvex::capture
