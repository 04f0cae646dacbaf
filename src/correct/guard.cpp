// The rule gates of a word decision, in order; the first that decides wins,
// and a word that passes them all goes to the candidate search.
#include <array>
#include <optional>

#include "correct/internal.hpp"
#include "correct/persian.hpp"
#include "fa/fa.hpp"
#include "text/text.hpp"
#include "text/utf8.hpp"

namespace halvex::correct {

namespace {

// The word under decision, as the gates see it.
struct Word {
  const Token& token;
  std::string_view typed;  // the token's text without trailing spaces
  std::string text;        // the word; the Persian gate may clean it
  std::string key;         // the lookup key of text
  text::Script script = text::Script::None;
};

// A gate's answer: a decision, or nothing when the word goes on to the next gate.
using Verdict = std::optional<Decision>;

Decision none(std::string_view word, const char* reason) { return {Action::None, std::string(word), {}, 0, {}, reason}; }

// Characters that mark code, paths, addresses and markup rather than prose.
constexpr std::string_view kTokenChars = "_/\\@:?&=%#+*~<>{}[]()|\"'`";

bool hasVowel(std::string_view key) {
  for (char c : key) {
    switch (c) {
      case 'a': case 'e': case 'i': case 'o': case 'u': case 'y':
        return true;
      default:
        break;
    }
  }
  return false;
}

// What one pass over a word's bytes tells the rules below.
struct Bytes {
  bool dot = false;    // a full stop
  bool token = false;  // a byte of kTokenChars or an ASCII digit
  bool wide = false;   // a byte above U+007F: not ASCII
  // For ASCII: the capitals, whether there is a lower-case letter, and
  // whether a capital comes after the first letter.
  int caps = 0;
  bool lower = false;
  bool innerCap = false;
};

// The classes of a byte that Bytes gathers (kTokenChars are all ASCII, so no
// byte of a longer UTF-8 sequence is taken for one).
constexpr std::uint8_t kUpper = 1, kLower = 2, kDot = 4, kToken = 8, kWide = 16;
constexpr std::array<std::uint8_t, 256> kByteClass = [] {
  std::array<std::uint8_t, 256> t{};
  for (int c = 'A'; c <= 'Z'; ++c) t[static_cast<std::size_t>(c)] = kUpper;
  for (int c = 'a'; c <= 'z'; ++c) t[static_cast<std::size_t>(c)] = kLower;
  for (int c = '0'; c <= '9'; ++c) t[static_cast<std::size_t>(c)] = kToken;
  for (char c : kTokenChars) t[static_cast<unsigned char>(c)] = kToken;
  t['.'] = kDot;
  for (std::size_t c = 0x80; c < 256; ++c) t[c] = kWide;
  return t;
}();

Bytes scan(std::string_view s) {
  unsigned seen = 0;
  int caps = 0;
  for (char c : s) {
    const unsigned k = kByteClass[static_cast<unsigned char>(c)];
    seen |= k;
    caps += static_cast<int>(k & kUpper);
  }
  Bytes b;
  b.dot = (seen & kDot) != 0;
  b.token = (seen & kToken) != 0;
  b.wide = (seen & kWide) != 0;
  b.caps = caps;
  b.lower = (seen & kLower) != 0;
  b.innerCap = caps > (!s.empty() && (kByteClass[static_cast<unsigned char>(s[0])] & kUpper) ? 1 : 0);
  return b;
}

// Words that are not prose, each left alone with its reason.
struct NotProse {
  const char* reason;
  bool (*applies)(const Word&, const Bytes&);
};
constexpr NotProse kNotProse[] = {
    // "i.e", "e.g", "U.S.A": letters joined by full stops.
    {"abbreviation", [](const Word&, const Bytes& b) { return b.dot; }},
    // Digits beyond ASCII need decoding.
    {"token-like", [](const Word& w, const Bytes& b) { return b.token || (b.wide && text::HasDigit(w.text)); }},
    // ASCII: a capital after the first letter, unless the word is all caps
    // (no lower-case letter and at least two capitals).
    {"camelcase",
     [](const Word& w, const Bytes& b) {
       return b.wide ? HasInnerCap(w.text) : b.innerCap && !(!b.lower && b.caps >= 2);
     }},
    {"technical", [](const Word& w, const Bytes&) { return IsTechnical(w.key); }},
    {"no-vowel",
     [](const Word& w, const Bytes& b) {
       const std::size_t letters = b.wide ? static_cast<std::size_t>(text::RuneLen(w.text)) : w.text.size();
       return w.script == text::Script::Latin && letters >= 4 && !hasVowel(w.key);
     }},
    {"too-long", [](const Word& w, const Bytes&) { return w.text.size() > 24; }},
};

Verdict notProse(const Word& w) {
  const Bytes b = scan(w.text);
  for (const NotProse& rule : kNotProse) {
    if (rule.applies(w, b)) return none(w.text, rule.reason);
  }
  return std::nullopt;
}

// The same Latin word typed twice in a row: the second copy goes.
Verdict typedTwice(const Tuning& cfg, const Word& w) {
  const Token& t = w.token;
  if (!cfg.RemoveDoubles || w.script != text::Script::Latin || t.Gap != 1 || t.Prev.empty() ||
      text::LookupKey(t.Prev) != w.key) {
    return std::nullopt;
  }
  Decision d;
  d.Action = Action::Auto;
  d.Word = t.Prev + " " + w.text;
  d.Span = text::RuneLen(w.text) + 1;
  d.Reason = "double-word";
  return d;
}

// Proper nouns, brands and acronyms typed in lower case.
Verdict properNoun(const Engine& e, const Word& w) {
  // A word glued to the one before by a mark is part of an address or a file
  // name ("report.pdf", "www.example.ir"), not a name in prose; so is a Latin
  // word in Persian text ("ali.rezaei@…" after "ایمیل من").
  auto glued = [&w] {
    // ASCII has no Persian letter, before its lookup key is made or after.
    return (w.token.Gap == 0 && !w.token.Prev.empty()) ||
           (!text::IsAscii(w.token.Prev) && text::ScriptOf(text::LookupKey(w.token.Prev)) == text::Script::Persian);
  };
  // A word that is its own key has no capital, unless it holds a letter with
  // no lower case, which only a word beyond ASCII can.
  if (!e.Settings().CapitaliseProper || w.script != text::Script::Latin || w.text != w.key ||
      (!text::IsAscii(w.text) && text::IsAllCaps(w.text)) || glued()) {
    return std::nullopt;
  }
  std::string proper = e.ProperFixFor(w.key);
  if (proper.empty()) return std::nullopt;
  Decision d;
  d.Action = Action::Auto;
  d.Word = w.text;
  d.Fix = std::move(proper);
  d.Span = text::RuneLen(w.text);
  d.Reason = "proper-noun";
  return d;
}

// The user's replacements, when the replacement is in the word's script.
Verdict userReplacement(const std::unordered_map<std::string, std::string>* custom, const Word& w) {
  if (!custom) return std::nullopt;
  const auto it = custom->find(w.key);
  if (it == custom->end() || text::ScriptOf(it->second) != w.script) return std::nullopt;
  return AutoDecision(w.token.Text, w.text, it->second, "custom");
}

// The built-in typo table.
Verdict typoTable(const Tuning& cfg, const Word& w) {
  if (!cfg.EnableTypoMap) return std::nullopt;
  const std::string* fix = TypoFix(w.key);
  if (!fix || text::ScriptOf(*fix) != w.script) return std::nullopt;
  return AutoDecision(w.token.Text, w.text, *fix, "typo-map");
}

// A lone "i" becomes "I", and so does the "i" of "i'm", "i'll", "i've" and
// "i'd" (straight or curly apostrophe), which the token rule would leave alone.
Verdict loneI(const Tuning& cfg, const Word& w) {
  if (!cfg.EnableCapital || w.text.empty() || w.text[0] != 'i') return std::nullopt;
  if (w.text == "i") return AutoDecision(w.token.Text, w.text, "I", "capital-i");
  std::string_view rest = std::string_view(w.text).substr(1);
  if (rest.starts_with("'")) {
    rest.remove_prefix(1);
  } else if (rest.starts_with("\xE2\x80\x99")) {
    rest.remove_prefix(3);
  } else {
    return std::nullopt;
  }
  if (rest != "m" && rest != "ll" && rest != "ve" && rest != "d") return std::nullopt;
  std::string fix = "I";
  fix.append(w.text, 1);
  return AutoDecision(w.token.Text, w.text, fix, "capital-i");
}

// Persian clean-up, half-space joins and Persian spelling (persian.cpp). The
// cleaned word replaces w's text for the gates that follow.
Verdict persianForms(Engine& e, Word& w) {
  if (w.script != text::Script::Persian) return std::nullopt;
  return PersianRules(e, w.token, w.typed, w.text, w.key);
}

// Known words; a cleaned form replaces what was typed.
Verdict knownWord(const Engine& e, const Word& w) {
  if (!e.Known(w.script, w.key)) return std::nullopt;
  if (w.text == w.token.Text) return none(w.text, "known");
  return AutoDecision(w.token.Text, w.text, w.text, "normalize");
}

// A word typed just as the proper form the engine itself knows for it
// ("NASA", "Elham") is spelled right, whatever word of the lists lies one
// letter away. Every proper form has a capital, so a word typed in lower
// case is not looked up.
Verdict properForm(const Engine& e, const Word& w) {
  if (w.script != text::Script::Latin || w.text == w.key) return std::nullopt;
  if (e.ProperFixFor(w.key) != w.text) return std::nullopt;
  return none(w.text, "known");
}

// A short word typed all in capitals that no list knows is an acronym or a
// code ("CEO", "UAE", "NBA"), not a misspelling of a word a letter away
// ("COO", "USE", "NAB"): it is left as typed. A longer one is a word typed
// with Caps Lock on ("HELLOW") and is corrected as any other.
bool acronymShaped(const Word& w) {
  constexpr int kLongestAcronym = 4;
  // A word without capitals is its own key.
  return w.script == text::Script::Latin && w.text != w.key && text::RuneLen(w.text) <= kLongestAcronym &&
         text::IsAllCaps(w.text);
}

// Whether a decision on an acronym-shaped word fixes a common word typed with
// two neighbouring letters swapped ("THSI", "OTU"), which no acronym is.
bool swappedCommonWord(const Engine& e, const Word& w, const Decision& d) {
  constexpr std::int32_t kCommon = 1000;  // the commonest words of the ranking list
  if (d.Action != Action::Auto) return false;
  const std::string fixKey = text::LookupKey(d.Fix);
  if (!IsTransposition(text::ToRunes(w.key), text::ToRunes(fixKey))) return false;
  return e.Dictionary().Rank(w.script, fixKey) <= kCommon;  // an unranked word has a larger number
}

}  // namespace

Decision Engine::CheckWord(const Token& t) {
  std::string_view typed = t.Text;
  while (!typed.empty() && typed.back() == ' ') typed.remove_suffix(1);
  if (typed.empty()) return none(t.Text, "empty");
  Word w{t, typed, std::string(typed), text::LookupKey(typed)};
  w.script = text::ScriptOf(w.key);
  if (w.script == text::Script::None) return none(w.text, "not-a-word");
  // Whether the word is known is asked last; its answer is fetched while the
  // rules before run.
  t_->PrefetchListed(w.script, w.key);

  // A word the user keeps is never changed, by any rule.
  if (keep_ && keep_->contains(w.key)) return none(w.text, "user-keep");
  if (Verdict v = PersianDigitsRule(t, typed)) return std::move(*v);

  if (Verdict v = typedTwice(cfg_, w)) return std::move(*v);
  if (Verdict v = properNoun(*this, w)) return std::move(*v);
  if (Verdict v = userReplacement(custom_.get(), w)) return std::move(*v);
  if (Verdict v = typoTable(cfg_, w)) return std::move(*v);
  if (Verdict v = loneI(cfg_, w)) return std::move(*v);
  if (Verdict v = notProse(w)) return std::move(*v);
  if (Verdict v = persianForms(*this, w)) return std::move(*v);
  if (Verdict v = knownWord(*this, w)) return std::move(*v);
  if (Verdict v = properForm(*this, w)) return std::move(*v);
  if (w.script != text::Script::Persian) {
    if (!acronymShaped(w)) return choose(t, w.text, w.key, w.script);
    Decision d = choose(t, w.text, w.key, w.script);
    if (!swappedCommonWord(*this, w, d)) return none(w.text, "acronym");
    return d;
  }
  Decision d = choose(t, w.text, w.key, w.script);
  FollowPersianTypoMap(*this, d);
  KeepPersianMarks(w.text, d);
  SplitPersianFix(*this, d);
  return d;
}

}  // namespace halvex::correct
