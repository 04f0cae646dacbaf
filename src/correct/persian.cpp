// The engine's Persian rules. A join or a split is made only where the
// dictionary vouches for the result: می before a verb form, ها after a noun
// that has a plural, تر after an adjective whose comparative is a word, an
// ending such as مند (or the prefix نا) typed apart where the joined word is a
// word, an ending after a word the engine knows. Correct text is never the
// price of a fix.
#include "correct/persian.hpp"

#include "correct/internal.hpp"
#include "fa/fa.hpp"
#include "text/text.hpp"
#include "text/utf8.hpp"

namespace halvex::correct {

namespace {

constexpr text::Script kFa = text::Script::Persian;

// The dictionary's valid list, which writes the hamza seat of ئ as ی.
bool valid(const Engine& e, const std::string& key) {
  const Tables& d = e.Dictionary();
  if (d.Known(kFa, key)) return true;
  if (key.find("\u0626") == std::string::npos) return false;
  std::string seat = key;
  for (std::size_t at; (at = seat.find("\u0626")) != std::string::npos;) seat.replace(at, 2, "\u06CC");
  return d.Known(kFa, seat);
}

bool ranked(const Engine& e, const std::string& key) { return e.Dictionary().Rank(kFa, key) != dict::kUnranked; }

bool word(const Engine& e, const std::string& key) { return valid(e, key) || ranked(e, key); }

bool hasForm(const Engine& e, const std::string& base, std::string_view ending) {
  const std::string joined = base + std::string(ending);
  const std::string apart = base + std::string(text::kZWNJUtf8) + std::string(ending);
  return word(e, joined) || word(e, apart);
}

bool planHolds(const Engine& e, const fa::JoinPlan& plan) {
  switch (plan.kind) {
    case fa::JoinKind::Verb:
    case fa::JoinKind::PreverbMi:
      return true;
    case fa::JoinKind::Plural:
      return hasForm(e, plan.base, "ها");
    case fa::JoinKind::Comparative:
      return hasForm(e, plan.base, "تر");
    case fa::JoinKind::Clitic:
    case fa::JoinKind::Ezafe:
      return e.Known(kFa, plan.base);
    case fa::JoinKind::Suffix:
    case fa::JoinKind::Prefix:
    case fa::JoinKind::Copula:
      return word(e, plan.text);
    default:
      return false;
  }
}

Decision halfSpace(const Token& t, std::string_view typed, std::string word, std::string fix) {
  Decision d;
  d.Action = Action::Auto;
  d.Word = t.Prev + " " + word;
  d.Fix = std::move(fix);
  d.Span = text::RuneLen(t.Prev) + 1 + text::RuneLen(typed);
  d.Reason = "half-space";
  return d;
}

// A word that reads as a noun with an ending as well as a verb with its prefix
// ("میزی", "میدانم"): the noun reading wins, the word stays.
bool nounWithEnding(const Engine& e, const std::string& key) {
  for (std::string_view end : {"ی", "م", "ت", "ش"}) {
    if (key.size() <= end.size() + 4 || !key.ends_with(end)) continue;
    const std::string noun = key.substr(0, key.size() - end.size());
    if (valid(e, noun) && fa::SplitJoined(noun).text.empty()) return true;
  }
  return false;
}

// A word written with its verb prefix or ending joined ("میروم"), as it
// reads with the half-space ("می‌روم"); "" when it is no such word or reads
// as a word of its own.
std::string withHalfSpace(const Engine& e, const std::string& key) {
  fa::Split s = fa::SplitJoined(key);
  if (s.text.empty() || !(s.base.empty() || e.Known(kFa, s.base))) return {};
  if (s.spoken ? valid(e, key) : nounWithEnding(e, key)) return {};
  return std::move(s.text);
}

// A word no list admits that differs from a more frequent dictionary word
// only by letters alike in sound ("امدم"). The frequency list leaves out such
// misspellings of its dictionary words when the word lists are made (and keeps
// the spoken forms and names that only look like them); an inflected form of
// a known word is no misspelling.
std::optional<Decision> soundAlike(Engine& e, const Token& t, const std::string& text, const std::string& key) {
  if (e.Settings().AutoMaxDist < 1 || valid(e, key) || e.Known(kFa, key)) return std::nullopt;
  const std::int32_t rank = e.Dictionary().Rank(kFa, key);
  const std::vector<Candidate> cands = e.Candidates(kFa, key);
  // "عا" typed for the آ or ا a word starts with ("عاقا", "عالان"): the ein
  // is heard in the catch before the vowel. The reading must be a word of
  // three letters or more, and more frequent than every word one edit away
  // ("عاکس" is عکس, not اکس).
  if (constexpr std::string_view kEinAlef = "\u0639\u0627"; key.starts_with(kEinAlef)) {
    std::string best;
    std::int32_t bestRank = rank;
    for (std::string_view alef : {"\u0622", "\u0627"}) {
      std::string cand = std::string(alef) + key.substr(kEinAlef.size());
      const std::int32_t r = e.Dictionary().Rank(kFa, cand);
      if (r < bestRank && text::RuneLen(cand) >= 3 && valid(e, cand)) {
        best = std::move(cand);
        bestRank = r;
      }
    }
    const bool outranked = std::any_of(cands.begin(), cands.end(), [&](const Candidate& c) {
      return c.Dist <= 1 && c.Rank < bestRank && text::LookupKey(c.Text) != best;
    });
    if (!best.empty() && !outranked) return AutoDecision(t.Text, text, best, "sound-alike");
  }
  const std::u32string q = text::ToRunes(key);
  for (const Candidate& c : cands) {
    if (c.Dist > 2 || c.Rank >= rank) continue;
    const std::string ck = text::LookupKey(c.Text);
    if (fa::SoundAlikeWords(q, text::ToRunes(ck)) && valid(e, ck)) {
      return AutoDecision(t.Text, text, c.Text, "sound-alike");
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<Decision> PersianRules(Engine& e, const Token& t, std::string_view typed, std::string& text,
                                     std::string& key) {
  const Tuning& cfg = e.Settings();
  fa::Cleaned c = fa::Normalize(text);
  if (c.changed) {
    text = std::move(c.text);
    key = text::LookupKey(text);
  }
  const bool afterWord = t.Gap == 1 && !t.Prev.empty();

  // A function word typed twice: the second copy goes.
  if (cfg.RemoveDoubles && afterWord && fa::IsDoubledFunctionWord(key) && fa::Key(t.Prev) == key) {
    Decision d;
    d.Action = Action::Auto;
    d.Word = t.Prev + " " + text;
    d.Span = text::RuneLen(typed) + 1;
    d.Reason = "double-word";
    return d;
  }

  const bool joinsNothing = text.find(text::kZWNJUtf8) == std::string::npos;
  if (cfg.EnableJoin && afterWord && joinsNothing) {
    fa::JoinPlan plan = fa::PlanJoin(t.Prev, text);
    if (plan.kind != fa::JoinKind::None && planHolds(e, plan) && e.Joinable(kFa, t.Prev, text)) {
      return halfSpace(t, typed, text, std::move(plan.text));
    }
  }

  if (cfg.EnableTypoMap) {
    if (const std::string* fix = fa::TypoFix(key)) return AutoDecision(t.Text, text, *fix, "typo-map");
  }

  if (cfg.EnableJoin && joinsNothing) {
    if (std::string split = withHalfSpace(e, key); !split.empty()) {
      return AutoDecision(t.Text, text, split, "half-space");
    }
  }

  if (std::optional<Decision> d = soundAlike(e, t, text, key)) {
    FollowPersianTypoMap(e, *d);
    KeepPersianMarks(text, *d);
    return d;
  }

  if (text != t.Text) {
    fa::Cleaned n = fa::Normalize(t.Text);
    if (n.text != t.Text && e.Known(kFa, text::LookupKey(n.text))) {
      return AutoDecision(t.Text, text, n.text, "normalize");
    }
  }

  // A word with the hamza of ezafe written after its heh ("بهانهء").
  if (key.ends_with("هء") && e.Known(kFa, key.substr(0, key.size() - 2))) {
    Decision d;
    d.Word = text;
    d.Reason = "known";
    if (text != t.Text) return AutoDecision(t.Text, text, text, "normalize");
    return d;
  }

  // An adverb or adjective in -انه of a known word ("شادمانه", "رندانه").
  if (key.ends_with("انه") && !e.Known(kFa, key) &&
      (e.Known(kFa, key.substr(0, key.size() - 2)) ||
       (key.size() >= 10 && e.Known(kFa, key.substr(0, key.size() - 6))))) {
    if (text == t.Text) {
      Decision d;
      d.Word = text;
      d.Reason = "known";
      return d;
    }
    return AutoDecision(t.Text, text, text, "normalize");
  }
  return std::nullopt;
}

void SplitPersianFix(const Engine& e, Decision& d) {
  if (!e.Settings().EnableJoin) return;
  // The half-space gate of PersianRules, on a word of the lists.
  auto split = [&e](std::string& w) {
    if (w.find(text::kZWNJUtf8) != std::string::npos) return;
    if (std::string s = withHalfSpace(e, text::LookupKey(w)); !s.empty()) w = std::move(s);
  };
  if (d.Action == Action::Auto) split(d.Fix);
  for (Candidate& c : d.Candidates) split(c.Text);
}

void FollowPersianTypoMap(const Engine& e, Decision& d) {
  if (d.Action != Action::Auto || !e.Settings().EnableTypoMap) return;
  // A fix that lands on a spelling the typo table corrects ("اسلن" one
  // letter from the spoken "اصلن") goes on to the table's word.
  if (const std::string* fix = fa::TypoFix(text::LookupKey(d.Fix))) d.Fix = *fix;
}

void KeepPersianMarks(std::string_view word, Decision& d) {
  constexpr std::string_view kTanween = "\u064B";
  if (!word.ends_with(std::string("\u0627") + std::string(kTanween))) return;
  auto mark = [&](std::string& s) {
    if (s.ends_with("\u0627")) s += kTanween;
  };
  if (d.Action == Action::Auto) mark(d.Fix);
  for (Candidate& c : d.Candidates) mark(c.Text);
}

std::optional<Decision> PersianDigitsRule(const Token& t, std::string_view typed) {
  if (t.Prev.empty() || text::ScriptOf(text::LookupKey(t.Prev)) != kFa) return std::nullopt;
  std::string digits = fa::PersianDigits(typed);
  if (digits.empty()) return std::nullopt;
  return AutoDecision(t.Text, typed, digits, "digits");
}

}  // namespace halvex::correct
