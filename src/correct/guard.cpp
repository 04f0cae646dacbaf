// The rule gates of a word decision, in order; the first that decides wins.
#include "correct/internal.hpp"
#include "fa/fa.hpp"
#include "text/text.hpp"
#include "text/utf8.hpp"

namespace halvex::correct {

namespace {

// Characters that mark code, paths, addresses and markup rather than prose.
constexpr std::string_view kTokenChars = "_/\\@:?&=%#+*~<>{}[]()|\"'`";

bool tokenLike(std::string_view w) {
  return text::HasDigit(w) || w.find_first_of(kTokenChars) != std::string_view::npos;
}

bool hasVowel(std::string_view key) { return key.find_first_of("aeiouy") != std::string_view::npos; }

Decision none(std::string_view word, const char* reason) {
  Decision d;
  d.Word = std::string(word);
  d.Reason = reason;
  return d;
}

}  // namespace

Decision Engine::check(const Token& t) {
  // 1-2: the word without trailing spaces.
  std::string_view typed = t.Text;
  while (!typed.empty() && typed.back() == ' ') typed.remove_suffix(1);
  if (typed.empty()) return none(t.Text, "empty");
  std::string w(typed);

  // 3-4: lookup key and script.
  std::string key = text::LookupKey(w);
  const int script = text::ScriptOf(key);
  if (script == text::ScriptNone) return none(w, "not-a-word");

  // A word the user keeps is never changed, by any rule.
  if (keep && keep->contains(key)) return none(w, "user-keep");

  // 5: a word typed twice.
  if (cfg.RemoveDoubles && script == text::ScriptLatin && t.Gap == 1 && !t.Prev.empty() &&
      text::LookupKey(t.Prev) == key) {
    Decision d;
    d.Action = Action::Auto;
    d.Word = t.Prev + " " + w;
    d.Span = text::RuneLen(w) + 1;
    d.Reason = "double-word";
    return d;
  }

  // 6: proper nouns, brands and acronyms typed in lower case.
  if (cfg.CapitaliseProper && script == text::ScriptLatin && w == key && !text::IsAllCaps(w)) {
    std::string proper = properFixFor(key);
    if (!proper.empty()) {
      Decision d;
      d.Action = Action::Auto;
      d.Word = w;
      d.Fix = std::move(proper);
      d.Span = text::RuneLen(w);
      d.Reason = "proper-noun";
      return d;
    }
  }

  // 7: the user's replacements.
  if (custom) {
    auto it = custom->find(key);
    if (it != custom->end() && text::ScriptOf(it->second) == script) {
      return autoDecision(t.Text, w, it->second, "custom");
    }
  }

  // 8: the built-in typo table.
  if (cfg.EnableTypoMap) {
    if (const std::string* fix = typoFix(key); fix && text::ScriptOf(*fix) == script) {
      return autoDecision(t.Text, w, *fix, "typo-map");
    }
  }

  // 9-14: things that are not prose, and words the user keeps.
  if (tokenLike(w)) return none(w, "token-like");
  if (hasInnerCap(w)) return none(w, "camelcase");
  if (isTechnical(key)) return none(w, "technical");
  if (script == text::ScriptLatin && text::RuneLen(w) >= 4 && !hasVowel(key)) return none(w, "no-vowel");
  if (w.size() > 24) return none(w, "too-long");

  // 15: a lone "i".
  if (cfg.EnableCapital && w == "i") return autoDecision(t.Text, w, "I", "capital-i");

  // 16: Persian clean-up and half-space joins.
  if (script == text::ScriptPersian) {
    fa::Cleaned c = fa::Normalize(w);
    if (c.changed) {
      w = std::move(c.text);
      key = text::LookupKey(w);
    }
    if (cfg.EnableJoin && t.Gap == 1 && !t.Prev.empty() && w.find("\u200C") == std::string::npos) {
      fa::Joined j = fa::Join(t.Prev, w);
      if (j.ok && joinable(text::ScriptPersian, t.Prev, w)) {
        Decision d;
        d.Action = Action::Auto;
        d.Word = t.Prev + " " + w;
        d.Fix = std::move(j.text);
        d.Span = text::RuneLen(t.Prev) + 1 + text::RuneLen(typed);
        d.Reason = "half-space";
        return d;
      }
    }
    if (w != t.Text) {
      fa::Cleaned n = fa::Normalize(t.Text);
      if (n.text != t.Text && known(text::ScriptPersian, text::LookupKey(n.text))) {
        return autoDecision(t.Text, w, n.text, "normalize");
      }
    }
  }

  // 17: known words; a cleaned form replaces what was typed.
  if (known(script, key)) {
    if (w == t.Text) return none(w, "known");
    return autoDecision(t.Text, w, w, "normalize");
  }

  // 18: the candidate search and the final choice.
  return choose(t, w, key, script);
}

}  // namespace halvex::correct
