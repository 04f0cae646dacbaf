// Engine construction, the candidate search and the final choice.
#include <algorithm>
#include <cmath>
#include <type_traits>
#include <utility>


#include "correct/internal.hpp"
#include "text/text.hpp"
#include "text/utf8.hpp"

namespace halvex::correct {

std::string_view String(Action a) {
  switch (a) {
    case Action::Auto:
      return "auto";
    case Action::Suggest:
      return "suggest";
    default:
      return "none";
  }
}

std::shared_ptr<Engine> NewOnTables(std::shared_ptr<const Tables> t, std::shared_ptr<Keyboard> kb,
                                    const Replacements* custom, const KeepWords* keep, const Tuning& cfg) {
  auto e = std::make_shared<Engine>();
  e->t_ = std::move(t);
  e->cfg_ = cfg;
  e->kb_ = std::move(kb);
  if (custom) {
    e->custom_ = std::make_shared<const std::unordered_map<std::string, std::string>>(custom->begin(), custom->end());
  }
  if (keep) e->keep_ = std::make_shared<const std::unordered_set<std::string>>(keep->begin(), keep->end());
  for (text::Script s : {text::Script::Latin, text::Script::Persian}) {
    e->idx_[std::to_underlying(s)] = std::make_shared<Index>(e->t_->IndexParts(s));
    e->deepIdx_[std::to_underlying(s)] = std::make_shared<DeepIndex>(e->t_->DeepParts(s));
  }
  return e;
}

Result<std::shared_ptr<Engine>> LoadAndNew(std::shared_ptr<Keyboard> kb, const Replacements* custom,
                                           const KeepWords* keep, const Tuning& cfg) {
  const std::span<const std::byte> image = EmbeddedImage();
  if (image.empty()) return Fail("engine: this program carries no compiled-in tables");
  auto t = Tables::Open(image);
  if (!t) return std::unexpected(t.error());
  return NewOnTables(std::move(*t), std::move(kb), custom, keep, cfg);
}

std::shared_ptr<Engine> Engine::WithTuning(const Replacements* newCustom, const KeepWords* newKeep,
                                           const Tuning& newCfg) const {
  auto e = std::make_shared<Engine>();
  e->t_ = t_;
  e->kb_ = kb_;
  for (int i = 0; i < 3; ++i) {
    e->idx_[i] = idx_[i];
    e->deepIdx_[i] = deepIdx_[i];
  }
  e->cfg_ = newCfg;
  if (newCustom) {
    auto m = std::make_shared<std::unordered_map<std::string, std::string>>();
    m->reserve(newCustom->size());
    for (const auto& [k, v] : *newCustom) m->insert_or_assign(text::LookupKey(k), v);
    e->custom_ = std::move(m);
  }
  if (newKeep) {
    auto s = std::make_shared<std::unordered_set<std::string>>();
    s->reserve(newKeep->size());
    for (const auto& w : *newKeep) s->insert(text::LookupKey(w));
    e->keep_ = std::move(s);
  }
  return e;
}

std::size_t Engine::Words() const { return t_->TotalWords(); }

bool Engine::Known(text::Script script, std::string_view key) const {
  if (t_->Listed(script, key)) return true;
  return script == text::Script::Persian && fa::Inflected(key, &t_->Stems());
}

bool Engine::Joinable(text::Script script, std::string_view prev, std::string_view word) const {
  const std::string p = text::LookupKey(prev);
  const std::string q = text::LookupKey(word);
  if (keep_ && (keep_->contains(p) || keep_->contains(q))) return false;
  return Known(script, p) || Known(script, q);
}

// ---- candidates and scores ---------------------------------------------------

const std::vector<std::int32_t>& Engine::DeepProbes(text::Script script, std::u32string_view q) {
  deep_.clear();
  const text::Script slot = script == text::Script::Persian ? text::Script::Persian : text::Script::Latin;
  const Index& ix = *idx_[std::to_underlying(slot)];  // indexes the ranking list of the script
  const std::size_t n = static_cast<std::size_t>(
      std::clamp<std::int64_t>(cfg_.DeepScanWords, 0, static_cast<std::int64_t>(ix.size())));
  const std::int64_t want = static_cast<std::int64_t>(q.size());
  auto nearLength = [&](std::int32_t i) { return std::abs(ix.Runes(i) - want) <= cfg_.SearchMaxDist; };
  DeepIndex& deep = *deepIdx_[std::to_underlying(slot)];
  if (useDeepIndex_ && cfg_.SearchMaxDist <= 2 && n <= deep.Covered()) {
    // Every word within two edits shares a form with the query: the index
    // gives them (and a few more) in list order, the walk's order.
    deep.Probe(q, n, deep_);
    std::erase_if(deep_, [&](std::int32_t i) { return !nearLength(i); });
    return deep_;
  }
  for (std::size_t i = 0; i < n; ++i) {
    if (nearLength(static_cast<std::int32_t>(i))) deep_.push_back(static_cast<std::int32_t>(i));
  }
  return deep_;
}

std::int64_t FrequencyBase(std::int32_t rank, double total) {
  if (rank == dict::kUnranked) return 700;
  double f = 1.0 - std::log(static_cast<double>(rank)) / std::log(total);
  if (f < 0) f = 0;
  return static_cast<std::int64_t>(340.0 * f) + 1000;
}

namespace {

// The parts of a score that come from the shape of the difference: over
// code points, or over the bytes of two ASCII words.
template <class View>
std::int64_t shapePoints(View q, View r, std::int64_t dist, Keyboard* kb) {
  constexpr bool kBytes = std::is_same_v<View, std::string_view>;
  auto letter = [](auto c) { return kBytes ? static_cast<char32_t>(static_cast<unsigned char>(c)) : static_cast<char32_t>(c); };
  std::int64_t s = 0;
  const bool bothNonEmpty = !q.empty() && !r.empty();
  if (bothNonEmpty && q[0] == r[0]) s += 40;
  const std::size_t shorter = std::min(q.size(), r.size());
  std::size_t prefix = 0;
  while (prefix < shorter && q[prefix] == r[prefix]) ++prefix;
  s += 8 * static_cast<std::int64_t>(prefix);
  const std::int64_t lenDiff = std::abs(static_cast<std::int64_t>(q.size()) - static_cast<std::int64_t>(r.size()));
  s -= 30 * lenDiff;
  if (dist >= 2 && bothNonEmpty && q[0] != r[0]) s -= 220;
  // A letter added or dropped at the end: the shorter is a prefix of the
  // longer (TrailingDeletion either way).
  if (lenDiff == 1 && prefix == shorter) s += 250;
  if (q.size() == r.size() && prefix < q.size()) {
    // From the common prefix and suffix: one letter differs (AdjacentSlip
    // asks the keyboard about it), or two neighbours are swapped
    // (IsTransposition).
    const std::size_t n = q.size();
    std::size_t suffix = 0;
    while (suffix < n - prefix - 1 && q[n - 1 - suffix] == r[n - 1 - suffix]) ++suffix;
    if (kb && prefix + 1 + suffix == n && kb->Adjacent(letter(q[prefix]), letter(r[prefix]))) s += 120;
    if (prefix + 2 + suffix == n && q[prefix] == r[prefix + 1] && q[prefix + 1] == r[prefix]) s += 90;
    // Persian letters alike in sound ("هتما" for "حتما") are slips of
    // spelling, letter for letter; none of them is ASCII, so a first
    // difference at a code point up to U+007F is none.
    if constexpr (!kBytes) {
      if (q[prefix] >= 0x80 && fa::SoundAlikeWords(q, r)) s += 250;
    }
  }
  return s;
}

template <class View>
std::int64_t scoreOf(View q, View r, std::int64_t dist, std::int64_t frequency, Keyboard* kb) {
  return frequency - 240 * dist + shapePoints(q, r, dist, kb);
}

}  // namespace

std::int64_t Engine::Score(std::u32string_view q, std::u32string_view r, std::int64_t dist,
                           std::int64_t frequency) const {
  return scoreOf(q, r, dist, frequency, kb_.get());
}

namespace {

bool sameStart(std::string_view a, std::string_view b) {
  return !a.empty() && !b.empty() && text::DecodeRune(a).rune == text::DecodeRune(b).rune;
}

// SilentOK on what a decision has already worked out: the typed word's
// length in characters and the lookup keys of the word and the candidate.
bool silentFit(std::int64_t wordLen, std::string_view key, std::string_view candKey, std::int64_t dist,
               std::int32_t rank) {
  if (dist <= 1) return true;
  if (wordLen < 5 || rank > 4000) return false;
  return sameStart(key, candKey);
}

}  // namespace

bool Engine::SilentOK(std::string_view w, std::string_view cand, std::int64_t dist, std::int32_t rank) const {
  return silentFit(text::RuneLen(w), text::LookupKey(w), text::LookupKey(cand), dist, rank);
}

void Engine::rankHits(text::Script script, std::string_view key) {
  scored_.clear();
  const auto slot = std::to_underlying(script);
  if (slot == 0 || slot >= std::size(idx_) || !idx_[slot]) return;
  Index& ix = *idx_[slot];
  // The index's lines are on their way while the typed word is prepared.
  ix.Ask(key);
  DecodeInto(query_, key);
  const std::u32string_view q = query_;
  const std::uint64_t qmask = LetterMask(q);
  const DistPattern pattern(q, key);
  // An ASCII word against an ASCII word is scored over their bytes.
  const bool asciiKey = text::IsAscii(key);
  const std::vector<std::int32_t>* hits = &ix.Found();
  if (hits->empty() && cfg_.AutoMaxDist >= 2 && q.size() >= 5) hits = &DeepProbes(script, q);
  // The records of the words found lie far apart: all are asked for before
  // the first is read.
  for (std::int32_t pos : *hits) __builtin_prefetch(&ix.Info(pos));
  for (std::int32_t pos : *hits) {
    const WordInfo& info = ix.Info(pos);
    // Words whose letters alone put them beyond the search distance are
    // skipped before the distance is computed.
    if (MaskBound(qmask, info.mask) > cfg_.SearchMaxDist) continue;
    const std::string_view w = ix.Text(info);
    if (w == key) continue;
    const int runes = info.runes;  // counted up to 255
    std::int64_t dist;
    if (pattern.Usable() && runes < 255) {
      dist = pattern.Dist(w, runes, cfg_.SearchMaxDist);
      if (dist > cfg_.SearchMaxDist) continue;
      if (asciiKey && w.size() == static_cast<std::size_t>(runes)) {
        scored_.push_back({pos, info.rank, dist, scoreOf(key, w, dist, info.base, kb_.get())});
        continue;
      }
      DecodeInto(word_, w);
    } else {
      DecodeInto(word_, w);
      dist = Dist(q, word_, cfg_.SearchMaxDist);
      if (dist > cfg_.SearchMaxDist) continue;
    }
    scored_.push_back({pos, info.rank, dist, Score(q, word_, dist, info.base)});
  }
  // Higher score first, then the more frequent word; full ties keep the order
  // of discovery.
  auto better = [](const Scored& a, const Scored& b) {
    if (a.score != b.score) return a.score > b.score;
    return a.rank < b.rank;
  };
  if (scored_.size() <= 32) {
    for (std::size_t i = 1; i < scored_.size(); ++i) {
      const Scored x = scored_[i];
      std::size_t j = i;
      for (; j > 0 && better(x, scored_[j - 1]); --j) scored_[j] = scored_[j - 1];
      scored_[j] = x;
    }
  } else {
    std::stable_sort(scored_.begin(), scored_.end(), better);
  }
}

Candidate Engine::candidateAt(text::Script script, std::size_t i) const {
  const Scored& s = scored_[i];
  return {std::string(idx_[std::to_underlying(script)]->Word(s.pos)), s.score, s.dist, s.rank};
}

std::vector<Candidate> Engine::Candidates(text::Script script, std::string_view key) {
  rankHits(script, key);
  std::vector<Candidate> out;
  out.reserve(scored_.size());
  for (std::size_t i = 0; i < scored_.size(); ++i) out.push_back(candidateAt(script, i));
  return out;
}

// ---- the final choice ----------------------------------------------------------

namespace {

Decision none(std::string_view word, const char* reason, std::vector<Candidate> cands = {}) {
  return {Action::None, std::string(word), {}, 0, std::move(cands), reason};
}

}  // namespace

namespace {

bool isVowel(char c) { return c == 'a' || c == 'e' || c == 'i' || c == 'o' || c == 'u'; }

// The word an English key was meant to be when it is a common ending spelt
// wrong: "-ly" for "-lly" after a stem in "-l" ("centraly", "carefuly"), a consonant's "-ys" for "-ies"
// ("familys"), "-g" for "-ing" after a stem in "-in" ("containg") and a
// silent "e" kept before "-ing" ("moveing"); empty when it is none of them.
// The caller looks the word up.
std::string endingMeant(std::string_view key) {
  const std::size_t n = key.size();
  if (n >= 6 && key.ends_with("ly") && key[n - 3] != 'l') return std::string(key.substr(0, n - 1)) + "ly";
  if (n >= 5 && key.ends_with("ys") && !isVowel(key[n - 3]) && key[n - 3] != 'y') {
    return std::string(key.substr(0, n - 2)) + "ies";
  }
  // The "in" of a stem that ends in it taken for the ending's ("remaing").
  if (n >= 7 && key.ends_with("ing") && !key.ends_with("eing")) return std::string(key.substr(0, n - 1)) + "ing";
  // A silent "e" kept before "-ing" ("moveing").
  if (n >= 6 && key.ends_with("eing")) return std::string(key.substr(0, n - 4)) + "ing";
  return {};
}

// The rank under which a word with its consonant doubled is fixed to as the
// best candidate alone.
constexpr std::int32_t kCommonDoubled = 10000;

// The word an English key was meant to be when the last consonant of a
// stem of one short vowel was not doubled before "-ing", "-ed" or "-en"
// ("stoping", "admited", "writen"); empty when it is not such a key.
std::string doubledMeant(std::string_view key) {
  for (const std::string_view ending : {"ing", "ed", "en"}) {
    if (key.size() < ending.size() + 3 || !key.ends_with(ending)) continue;
    const std::string_view stem = key.substr(0, key.size() - ending.size());
    const char last = stem.back();
    const bool consonant = last >= 'a' && last <= 'z' && !isVowel(last) && last != 'w' && last != 'x' && last != 'y';
    if (consonant && isVowel(stem[stem.size() - 2]) && !isVowel(stem[stem.size() - 3])) {
      return std::string(stem) + last + std::string(ending);
    }
    return {};
  }
  return {};
}

}  // namespace

Decision AutoDecision(std::string_view text, std::string_view w, std::string_view fix, std::string reason,
                      std::vector<Candidate> cands) {
  return {Action::Auto, std::string(text), text::RestoreCase(w, fix), text::RuneLen(text), std::move(cands),
          std::move(reason)};
}

Decision Engine::choose(const Token& t, const std::string& w, const std::string& key, text::Script script) {
  rankHits(script, key);
  if (scored_.empty()) return none(w, "no-candidate");
  // The best candidate is read in place: its text stays in the index.
  struct {
    std::string_view Text;
    std::int64_t Score, Dist;
    std::int32_t Rank;
  } const best{idx_[std::to_underlying(script)]->Word(scored_[0].pos), scored_[0].score, scored_[0].dist,
               scored_[0].rank};
  const std::int32_t maxRank = script == text::Script::Persian ? cfg_.AutoMaxRankFa : cfg_.AutoMaxRankEn;
  const bool clear = scored_.size() == 1 || scored_[1].dist > best.Dist || best.Score - scored_[1].score >= cfg_.AutoMinGap;
  if (text::ScriptOf(best.Text) != script) return none(w, "script-mismatch");
  const std::size_t nShown =
      static_cast<std::size_t>(std::clamp<std::int64_t>(cfg_.SuggestCount, 0, static_cast<std::int64_t>(scored_.size())));
  std::vector<Candidate> shown;
  shown.reserve(nShown);
  for (std::size_t i = 0; i < nShown; ++i) shown.push_back(candidateAt(script, i));

  // A Persian word's length is its letters': a tanween or a vowel mark typed
  // on them ("مثلاً") is not one more letter, and the candidates, words of the
  // lists, are written without them. Its key, whose code points are still in
  // query_, has the marks and the tatweel taken out.
  const std::int64_t wLen =
      script == text::Script::Persian ? static_cast<std::int64_t>(query_.size()) : text::RuneLen(w);
  // Most words of the lists are their own key (ASCII without capitals); the
  // others are made into one.
  const bool ownKey = std::all_of(best.Text.begin(), best.Text.end(), [](char c) {
    return static_cast<unsigned char>(c) < 0x80 && !(c >= 'A' && c <= 'Z');
  });
  std::string madeKey;
  if (!ownKey) madeKey = text::LookupKey(best.Text);
  const std::string_view bestKey = ownKey ? best.Text : std::string_view(madeKey);
  // The typed word is a common ending spelt wrong whose word is in the
  // lists, and the best candidate is that word or the typed word cut short
  // (the lists rank the longer word too rarely to be a candidate): the user
  // meant that word ("centraly" is "centrally", not "central"; "familys"
  // "families"; "containg" "containing"; "moveing" "moving", which the
  // letter dropped inside the word would otherwise keep from a silent fix).
  const bool endings = script == text::Script::Latin && cfg_.AutoMaxDist >= 1;
  const auto listed = [&](const std::string& m) {
    return !m.empty() && t_->Listed(script, m) && !(keep_ && keep_->contains(m));
  };
  if (endings && key.size() > bestKey.size() && key.starts_with(bestKey)) {
    if (std::string meant = endingMeant(key); listed(meant)) {
      return AutoDecision(t.Text, w, meant, "ending", std::move(shown));
    }
  }
  // A consonant left single before an ending is a likelier mistake than
  // another letter changed, where the word with it doubled is the most
  // frequent candidate one edit away: "admited" is "admitted", not "admired".
  const std::string doubled = endings ? doubledMeant(key) : std::string();
  if (!doubled.empty() && doubled != bestKey) {
    const Index& ix = *idx_[std::to_underlying(script)];
    std::size_t at = 0;  // the most frequent candidate one edit away
    for (std::size_t i = 1; i < scored_.size(); ++i) {
      if (scored_[i].dist == 1 && (scored_[at].dist != 1 || scored_[i].rank < scored_[at].rank)) at = i;
    }
    if (at > 0 && ix.Word(scored_[at].pos) == doubled && listed(doubled)) {
      return AutoDecision(t.Text, w, doubled, "ending", std::move(shown));
    }
  }
  // The key's code points are still in query_ from rankHits; the best
  // candidate's go to word_, which rankHits is done with.
  DecodeInto(word_, bestKey);
  // A word that is its own key has as many letters as its key.
  const std::int64_t cLen = ownKey ? static_cast<std::int64_t>(word_.size()) : text::RuneLen(best.Text);
  const std::u32string_view tRunes = query_;
  const std::u32string_view cRunes = word_;
  bool shaped, isShort;
  if (cfg_.SearchMaxDist >= 2) {
    // One edit script serves both tests: the script of a pair within two
    // edits is the same whatever band it is worked out in. The narrowest
    // band is the candidate's distance, when the keys are as far apart as
    // the words.
    bool within = DiffScriptInto(tRunes, cRunes, best.Dist, edits_);
    if (!within && best.Dist < cfg_.SearchMaxDist) within = DiffScriptInto(tRunes, cRunes, cfg_.SearchMaxDist, edits_);
    shaped = ShapedScript(within ? &edits_ : nullptr);
    const bool within2 = within && edits_.size() <= 2;
    isShort = SafeShorteningScript(*this, w, best.Text, tRunes, cRunes, within2 ? &edits_ : nullptr);
  } else {
    shaped = TypoShaped(tRunes, cRunes);
    isShort = SafeShorteningKeys(*this, w, best.Text, tRunes, cRunes);
  }
  // The typed word is the best candidate with one letter more at the end,
  // and a word one letter longer than the typed one is as near: the user may
  // have been typing that longer form ("totaly": "total" and "totally";
  // "happend": "happen" and "happened"), which the points for a letter
  // dropped at the end would hide. Neither is taken without asking.
  bool stemOfLonger = false;
  if (script == text::Script::Latin && best.Dist == 1 && cLen + 1 == wLen && key.starts_with(bestKey)) {
    const Index& ix = *idx_[std::to_underlying(script)];
    for (std::size_t i = 1; i < scored_.size() && !stemOfLonger; ++i) {
      stemOfLonger = scored_[i].dist == 1 && ix.Runes(scored_[i].pos) == wLen + 1;
    }
  }
  const bool silent =
      cfg_.AutoMaxDist >= best.Dist && shaped && isShort && silentFit(wLen, key, bestKey, best.Dist, best.Rank);
  const bool shorter = cLen < wLen;
  const bool longEnough = wLen >= cfg_.AutoMinLen && (!shorter || cLen >= cfg_.AutoMinCandidateLen);

  if (silent && longEnough && best.Rank <= maxRank && clear && !stemOfLonger && best.Text != key) {
    return AutoDecision(t.Text, w, best.Text, "distance-" + std::to_string(best.Dist), std::move(shown));
  }
  if (endings) {
    // The doubled word as the best candidate: only a common one, as some
    // rare words are other words' letters doubled ("felled" for "feled").
    if (std::string meant = endingMeant(key);
        (meant == bestKey || (doubled == bestKey && best.Rank < kCommonDoubled)) && listed(std::string(bestKey))) {
      return AutoDecision(t.Text, w, best.Text, "ending", std::move(shown));
    }
  }
  if (wLen < cfg_.MinLenSuggest || best.Rank == dict::kUnranked) {
    return none(t.Text, "below-threshold", std::move(shown));
  }
  const bool candidateOK = !shorter || cLen >= cfg_.AutoMinCandidateLen;
  if (cfg_.CommitBest && shaped && isShort && candidateOK && !stemOfLonger) {
    return AutoDecision(t.Text, w, best.Text, "best-guess", std::move(shown));
  }
  if (shaped && isShort) {
    // A best guess held back only for the longer form is offered instead.
    if (cfg_.CommitBest && !(stemOfLonger && candidateOK)) return none(t.Text, "short-result", std::move(shown));
    return {Action::Suggest, t.Text, {}, 0, std::move(shown), "ambiguous"};
  }
  return none(t.Text, "unknown-word", std::move(shown));
}

// ---- the sentence step ----------------------------------------------------------

namespace {

std::string capitaliseFirst(std::string_view s) {
  if (s.empty() || s[0] < 'a' || s[0] > 'z') return std::string(s);
  for (std::size_t i = 1; i < s.size(); ++i) {
    if (s[i] >= 'A' && s[i] <= 'Z') return std::string(s);
  }
  std::string out(s);
  out[0] = static_cast<char>(out[0] - 'a' + 'A');
  return out;
}

}  // namespace

Decision Engine::Finalise(const Token& t, Decision d) const {
  if (d.Word.empty() || !t.NewSentence) return d;
  // A mark with a word straight after it is inside an address, a file name or
  // an abbreviation ("www.example.ir", "e.g."), not at a sentence end.
  if (t.Gap == 0 && !t.Prev.empty()) return d;
  if (text::ScriptOf(text::LookupKey(d.Word)) != text::Script::Latin || !cfg_.CapitaliseSentences) return d;
  if (d.Action == Action::None && d.Word[0] >= 'a' && d.Word[0] <= 'z') {
    std::string c = capitaliseFirst(d.Word);
    if (c == d.Word) return d;
    Decision out;
    out.Action = Action::Auto;
    out.Span = text::RuneLen(d.Word);
    out.Word = std::move(d.Word);
    out.Fix = std::move(c);
    out.Reason = "sentence-cap";
    return out;
  }
  if (d.Action == Action::Auto && !d.Fix.empty()) {
    d.Fix = capitaliseFirst(d.Fix);
    return d;
  }
  return d;
}

Decision Engine::Check(const Token& t) {
  // Finalise leaves a decision on no word or not at a sentence start as it
  // is; those (most) are returned as made, without a move.
  Decision d = CheckWord(t);
  if (!d.Word.empty() && t.NewSentence) d = Finalise(t, std::move(d));
  return d;
}

}  // namespace halvex::correct
