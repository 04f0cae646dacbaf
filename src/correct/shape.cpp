// Typo shapes: which differences between a typed word and a dictionary word
// look like typing slips rather than a different word.
#include <array>

#include "correct/internal.hpp"
#include "fa/fa.hpp"
#include "text/text.hpp"
#include "text/utf8.hpp"

namespace halvex::correct {

namespace {

// A letter's position in its string is its column, so q, a and z all share the first column. The
// sideways shift between real keyboard rows is not modelled.
constexpr std::string_view kQwertyRows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};

// Row and column of each ASCII key of the rows above, plus one; 0 for others.
struct KeyPlace {
  // Row 0 marks a character that is not in the rows, which is why real places count from one.
  std::uint8_t row = 0, col = 0;
};
// Computed at compile time and indexed by the ASCII code. For example, 'g' is the fifth letter of
// the second row and gets row 2, column 5. Capitals, digits and punctuation keep row 0.
constexpr std::array<KeyPlace, 128> kQwertyPlace = [] {
  std::array<KeyPlace, 128> t{};
  for (std::size_t i = 0; i < std::size(kQwertyRows); ++i) {
    for (std::size_t j = 0; j < kQwertyRows[i].size(); ++j) {
      t[static_cast<unsigned char>(kQwertyRows[i][j])] = {static_cast<std::uint8_t>(i + 1), static_cast<std::uint8_t>(j + 1)};
    }
  }
  return t;
}();

bool isVowel(char32_t r) {
  switch (r) {
    case 'a': case 'e': case 'i': case 'o': case 'u': case 'y':
    case 'A': case 'E': case 'I': case 'O': case 'U': case 'Y':
      return true;
    default:
      return false;
  }
}

// A Persian consonant followed by و or ی, the long letters of the short
// vowels o and e.
bool writtenShortVowel(char32_t before, char32_t r) {
  // Only these two code points count as written-out vowels; the Arabic yeh U+064A does not.
  if (r != U'\u0648' && r != U'\u06CC') return false;
  if (before < 0x0621 || before > 0x06FF) return false;
  // After alef, alef with madda, waw or yeh the letter follows another vowel letter, so it is not
  // taken for a short vowel written out.
  return before != U'\u0627' && before != U'\u0622' && before != U'\u0648' && before != U'\u06CC';
}

}  // namespace

bool QwertyAdjacent(char32_t a, char32_t b) {
  // This check must come first, because the table has only 128 entries.
  if (a >= 0x80 || b >= 0x80) return false;
  const KeyPlace pa = kQwertyPlace[a], pb = kQwertyPlace[b];
  if (pa.row == 0 || pb.row == 0) return false;
  // The uint8_t fields are promoted to int, so the differences can be negative and do not wrap.
  // Diagonals count: 'g' (2,5) touches 't' (1,5) and 'y' (1,6), while 'q' (1,1) and 'z' (3,1) are
  // two rows apart.
  return std::abs(pa.row - pb.row) <= 1 && std::abs(pa.col - pb.col) <= 1;
}

// Any one reason is enough: same letter, neighbouring QWERTY keys, neighbours on the engine's
// keyboard if it has one, a vowel pair, or letters that fa::Confusable accepts.
bool Engine::SubstitutionOK(char32_t a, char32_t b) const {
  if (a == b) return true;
  if (QwertyAdjacent(a, b)) return true;
  if (kb_ && kb_->Adjacent(a, b)) return true;
  if (IsVowelPair(a, b)) return true;
  return fa::Confusable(a, b);
}

bool Engine::TypoShaped(std::u32string_view t, std::u32string_view c) const {
  const auto s = DiffScript(t, c, cfg_.SearchMaxDist);
  return ShapedScript(s ? &*s : nullptr);
}

// Null means there was no edit script and is refused; an empty script means no difference and is
// accepted. One unlikely substitution rejects the whole script.
bool Engine::ShapedScript(const std::vector<Edit>* s) const {
  if (!s) return false;
  if (s->empty()) return true;
  bool subOrSwap = false;
  for (const Edit& e : *s) {
    if (e.kind == EditKind::Substitution) {
      if (!SubstitutionOK(e.from, e.to)) return false;
      subOrSwap = true;
    } else if (e.kind == EditKind::Transposition) {
      subOrSwap = true;
    }
  }
  // A single edit passes, but two or more need a substitution or a swap among them. Two deletions
  // alone give size 2 with subOrSwap false, so they are refused.
  return s->size() < 2 || subOrSwap;
}

bool TrailingDeletion(std::u32string_view typed, std::u32string_view cand) {
  return typed.size() == cand.size() + 1 && typed.starts_with(cand);
}

// Drops the Latin vowels, y included, so "definitely" gives "dfntl". Persian letters are all kept.
std::string ConsonantSkeleton(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char32_t r : text::Runes(s)) {
    if (!isVowel(r)) text::AppendRune(out, r);
  }
  return out;
}

// The edit script works on lookup keys, while the words as typed are passed along for the
// consonant comparison.
bool Engine::SafeShortening(std::string_view typed, std::string_view cand) const {
  return SafeShorteningKeys(*this, typed, cand, text::ToRunes(text::LookupKey(typed)),
                            text::ToRunes(text::LookupKey(cand)));
}

bool SafeShorteningKeys(const Engine& e, std::string_view typed, std::string_view cand, std::u32string_view t,
                        std::u32string_view c) {
  // Settles the cheap cases before DiffScript is run. SafeShorteningScript repeats them because it
  // can also be called with a script already at hand.
  if (c.size() >= t.size() || TrailingDeletion(t, c)) return true;
  const auto s = DiffScript(t, c, 2);
  return SafeShorteningScript(e, typed, cand, t, c, s ? &*s : nullptr);
}

// Judges a candidate shorter than the typed word; equal or longer ones pass at once. With no
// script to examine it raises no objection.
bool SafeShorteningScript(const Engine& e, std::string_view typed, std::string_view cand, std::u32string_view t,
                          std::u32string_view c, const std::vector<Edit>* s) {
  if (c.size() >= t.size()) return true;
  if (TrailingDeletion(t, c)) return true;
  if (!s || s->empty()) return true;
  if (s->size() == 1 && (*s)[0].kind == EditKind::Deletion) {
    const std::int64_t p = (*s)[0].ia;
    const std::int64_t n = static_cast<std::int64_t>(t.size());
    if (p < 0 || p >= n) return false;
    // Both neighbours are checked because the script may name either letter of a double. In
    // "bannana" for "banana", dropping index 3 matches the letter before it, and dropping index 2
    // matches the one after.
    if (p > 0 && t[p] == t[p - 1]) return true;
    if (p + 1 < n && t[p] == t[p + 1]) return true;
    // A short vowel written out as its long letter inside a Persian word
    // ("تصادوف" for تصادف, "بیرادر" for برادر).
    if (p > 0 && writtenShortVowel(t[p - 1], t[p])) return true;
    return false;
  }
  // One plausible substitution plus the loss of the last letter is accepted only if the consonants
  // agree. With o to a and a dropped final letter, "worde" to "ward" compares "wrd" with "wrd" and
  // passes, but "words" to "ward" compares "wrds" with "wrd" and fails on length.
  if (s->size() == 2 && (*s)[0].kind == EditKind::Substitution && (*s)[1].kind == EditKind::Deletion &&
      (*s)[1].ia == static_cast<std::int64_t>(t.size()) - 1 && e.SubstitutionOK((*s)[0].from, (*s)[0].to)) {
    const std::u32string a = text::ToRunes(ConsonantSkeleton(typed));
    const std::u32string b = text::ToRunes(ConsonantSkeleton(cand));
    if (a.size() != b.size() || b.empty()) return false;
    int diff = 0;
    for (std::size_t i = 0; i < a.size(); ++i) diff += a[i] != b[i];
    return diff <= 1;
  }
  return false;
}

// True only for one swap of neighbouring letters: "teh" and "the" differ at 1 and 2, and those
// letters cross over. Equal strings give false.
bool IsTransposition(std::u32string_view a, std::u32string_view b) {
  if (a.size() != b.size() || a.size() < 2) return false;
  // The length serves as "no difference seen yet", since no index can equal it.
  std::size_t first = a.size();
  int diffs = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i]) {
      if (++diffs > 2) return false;
      if (first == a.size()) first = i;
    }
  }
  if (diffs != 2 || first + 1 >= a.size()) return false;
  return a[first + 1] != b[first + 1] && a[first] == b[first + 1] && a[first + 1] == b[first];
}

// True when exactly one position differs and the two letters are neighbours on the given keyboard.
// Equal strings give false, and the QWERTY grid above is not consulted.
bool AdjacentSlip(std::u32string_view a, std::u32string_view b, Keyboard& kb) {
  if (a.size() != b.size()) return false;
  std::size_t pos = a.size();
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i]) {
      if (pos != a.size()) return false;
      pos = i;
    }
  }
  if (pos == a.size()) return false;
  return kb.Adjacent(a[pos], b[pos]);
}

bool HasInnerCap(std::string_view s) {
  if (text::IsAscii(s)) {
    // ASCII: all caps is no lower-case letter and at least two capitals.
    int caps = 0;
    bool lower = false, inner = false;
    for (std::size_t i = 0; i < s.size(); ++i) {
      if (s[i] >= 'A' && s[i] <= 'Z') {
        ++caps;
        inner = inner || i > 0;
      } else if (s[i] >= 'a' && s[i] <= 'z') {
        lower = true;
      }
    }
    // "iPhone" counts, "NASA" does not. A lone capital after a digit, as in "3D", still counts
    // because all caps needs two capitals.
    return inner && !(!lower && caps >= 2);
  }
  if (text::IsAllCaps(s)) return false;
  bool first = true;
  // Outside ASCII text, only A to Z after the first character count as inner capitals.
  for (char32_t r : text::Runes(s)) {
    if (!first && r >= 'A' && r <= 'Z') return true;
    first = false;
  }
  return false;
}

}  // namespace halvex::correct
