// The correction engine: per-word decisions (leave, replace, suggest) and the
// rewriting of whole phrases.
//
// Threading: the tables are read-only after the first New. Check writes the
// engine's probe buffer and the scratch state of the indexes it shares with
// every engine derived from the same New, so one family of engines must be
// asked from one thread at a time. WithTuning may run on any thread.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "correct/tuning.hpp"
#include "dict/dict.hpp"
#include "fa/fa.hpp"

namespace halvex::correct {

// The engine's keyboard interface: true when the keys that produce the two
// code points (typed first, candidate second) are neighbours on the active
// layout. The platform's keyboard geometry implements it; the engine calls it
// only from Check, on the caller's thread.
class Keyboard {
 public:
  virtual ~Keyboard() = default;
  virtual bool Adjacent(char32_t a, char32_t b) = 0;
};

// A finished word to decide on.
struct Token {
  std::string Text;        // the word as typed, without its delimiter
  std::string Prev;        // the word typed just before it, or empty
  std::int64_t Gap = 0;    // spaces between Prev and Text
  bool NewSentence = false;
};

// One step of an edit script (DiffScript).
enum class EditKind : std::uint8_t { Match = 0, Substitution = 1, Insertion = 2, Deletion = 3, Transposition = 4 };

struct Edit {
  EditKind kind = EditKind::Match;
  std::int64_t ia = 0;  // position in the typed sequence
  std::int64_t ib = 0;  // position in the target sequence
  char32_t from = 0;
  char32_t to = 0;
  bool operator==(const Edit&) const = default;
};

// A scored correction.
struct Candidate {
  std::string Text;
  std::int64_t Score = 0;
  std::int64_t Dist = 0;
  std::int32_t Rank = dict::kUnranked;

  bool operator==(const Candidate&) const = default;
};

enum class Action : std::uint8_t { None = 0, Auto = 1, Suggest = 2 };

// "none", "auto" or "suggest"; any other value prints as "none".
std::string_view String(Action a);

struct Decision {
  correct::Action Action = correct::Action::None;
  std::string Word;    // the text the decision speaks of
  std::string Fix;     // Auto: the text typed in place of the erased characters
  std::int64_t Span = 0;  // Auto: code points erased before the delimiter
  std::vector<Candidate> Candidates;
  std::string Reason;
};

// The user's replacements (typed word to replacement) and never-correct words.
using Replacements = std::map<std::string, std::string>;
using KeepWords = std::set<std::string>;

class Index;
class DeepIndex;
class Tables;

// Decides on words. Created by New or WithTuning and never changed afterwards,
// except for the scratch state that Check reuses.
class Engine {
 public:
  // Per-word decision.
  Decision Check(const Token& t);
  // A sibling engine with new settings and user lists that shares the
  // dictionary, keyboard, indexes and stem set. Absent maps give none.
  std::shared_ptr<Engine> WithTuning(const Replacements* custom, const KeepWords* keep, const Tuning& cfg) const;
  // Total number of words in the dictionary's lists.
  std::size_t Words() const;

  const Tuning& Settings() const { return cfg_; }
  // The tables the engine reads (shared by every engine of one family).
  const Tables& Dictionary() const { return *t_; }

  // ---- building blocks of Check, public for tests ----
  bool SubstitutionOK(char32_t a, char32_t b) const;
  bool TypoShaped(std::u32string_view t, std::u32string_view c) const;
  // TypoShaped from the pair's edit script within SearchMaxDist (null: none).
  bool ShapedScript(const std::vector<Edit>* script) const;
  bool SafeShortening(std::string_view typed, std::string_view cand) const;
  // The score of candidate r for the query q at edit distance dist, from the
  // frequency part of the candidate's score (FrequencyBase).
  std::int64_t Score(std::u32string_view q, std::u32string_view r, std::int64_t dist, std::int64_t frequency) const;
  // Whether a fix at this distance may be typed without asking.
  bool SilentOK(std::string_view w, std::string_view cand, std::int64_t dist, std::int32_t rank) const;
  std::vector<Candidate> Candidates(text::Script script, std::string_view key);
  const std::vector<std::int32_t>& DeepProbes(text::Script script, std::u32string_view q);
  // For tests: the deep probe walks the list instead of asking its index.
  void WalkDeepProbe() { useDeepIndex_ = false; }
  bool Known(text::Script script, std::string_view key) const;
  bool Joinable(text::Script script, std::string_view prev, std::string_view word) const;
  std::string ProperFixFor(std::string_view key) const;
  Decision CheckWord(const Token& t);
  Decision Finalise(const Token& t, Decision d) const;

  Engine() = default;

 private:
  friend std::shared_ptr<Engine> NewOnTables(std::shared_ptr<const Tables>, std::shared_ptr<Keyboard>,
                                             const Replacements*, const KeepWords*, const Tuning&);
  Decision choose(const Token& t, const std::string& w, const std::string& key, text::Script script);
  // Scores the index hits of the key into scored_, best first.
  void rankHits(text::Script script, std::string_view key);
  Candidate candidateAt(text::Script script, std::size_t i) const;

  struct Scored {
    std::int32_t pos;
    std::int32_t rank;
    std::int64_t dist;
    std::int64_t score;
  };

  std::shared_ptr<const Tables> t_;
  Tuning cfg_;
  std::shared_ptr<Keyboard> kb_;
  std::shared_ptr<Index> idx_[3];
  std::shared_ptr<DeepIndex> deepIdx_[3];
  std::vector<std::int32_t> deep_;
  bool useDeepIndex_ = true;
  // Scratch of the candidate search, reused by every query of this engine.
  std::vector<Scored> scored_;
  std::u32string query_, word_;
  std::vector<Edit> edits_;
  std::shared_ptr<const std::unordered_map<std::string, std::string>> custom_;
  std::shared_ptr<const std::unordered_set<std::string>> keep_;
};

// Builds an engine from a dictionary: its tables are made from the lists
// (BuildImage) on the first call for that dictionary and shared by the next.
// The keyboard may be null; the maps may be null (absent) and are stored with
// their keys unchanged.
std::shared_ptr<Engine> New(std::shared_ptr<const dict::Dict> d, std::shared_ptr<Keyboard> kb,
                            const Replacements* custom, const KeepWords* keep, const Tuning& cfg);

// An engine over tables already made.
std::shared_ptr<Engine> NewOnTables(std::shared_ptr<const Tables> t, std::shared_ptr<Keyboard> kb,
                                    const Replacements* custom, const KeepWords* keep, const Tuning& cfg);

// An engine over the tables compiled into the program: nothing is read,
// inflated or sorted, the tables are used where they lie. Fails when the
// program carries no tables or damaged ones.
Result<std::shared_ptr<Engine>> LoadAndNew(std::shared_ptr<Keyboard> kb, const Replacements* custom,
                                           const KeepWords* keep, const Tuning& cfg);

}  // namespace halvex::correct
