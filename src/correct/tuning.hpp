// The engine's settings record (its tuning) and its defaults.
#pragma once

#include <cstdint>

namespace halvex::correct {

// Settings that steer one engine; fixed for the engine's lifetime.
struct Tuning {
  std::int64_t AutoMaxDist = 0;          // largest distance fixed silently; >= 2 enables the deep probe
  std::int64_t SearchMaxDist = 0;        // largest distance of any candidate; band of the edit script
  std::int64_t AutoMinLen = 0;           // shortest typed word (characters) fixed silently
  std::int64_t AutoMinGap = 0;           // score lead over the runner-up at equal distance
  std::int32_t AutoMaxRankEn = 0;        // worst English rank applied silently
  std::int32_t AutoMaxRankFa = 0;        // worst Persian rank applied silently
  std::int64_t MinLenSuggest = 0;        // shortest typed word (characters) offered candidates
  std::int64_t AutoMinCandidateLen = 0;  // shortest candidate that may replace a longer word
  std::int64_t SuggestCount = 0;         // most candidates carried in a decision
  bool CapitaliseSentences = false;      // capitalise the first word of a sentence
  bool CapitaliseProper = false;         // capitalise proper nouns, brands and acronyms
  bool RemoveDoubles = false;            // remove a word typed twice in a row
  bool CommitBest = false;               // apply the best candidate even when not clear enough
  std::int64_t DeepScanWords = 0;        // most frequent words scanned by the deep probe
  bool EnableJoin = false;               // join Persian affixes with the half-space
  bool EnableTypoMap = false;            // use the built-in typo table
  bool EnableCapital = false;            // turn a lone "i" into "I"
};

Tuning DefaultTuning();

inline Tuning DefaultTuning() {
  Tuning c;
  c.AutoMaxDist = 1;
  c.SearchMaxDist = 2;
  c.AutoMinLen = 3;
  c.AutoMinGap = 110;
  c.AutoMaxRankEn = 30000;
  c.AutoMaxRankFa = 30000;
  c.MinLenSuggest = 4;
  c.AutoMinCandidateLen = 5;
  c.SuggestCount = 3;
  c.CapitaliseSentences = false;
  c.CapitaliseProper = false;
  c.RemoveDoubles = false;
  c.CommitBest = false;
  c.DeepScanWords = 6000;
  c.EnableJoin = true;
  c.EnableTypoMap = true;
  c.EnableCapital = true;
  return c;
}

// The fluent variant: eager fixes, best guesses, and capitals for sentences
// and proper nouns.
inline Tuning FluentTuning() {
  Tuning c = DefaultTuning();
  c.AutoMinLen = 2;
  c.AutoMinGap = 0;
  c.AutoMaxDist = 2;
  c.AutoMaxRankEn = 60000;
  c.AutoMaxRankFa = 60000;
  c.DeepScanWords = 10000;
  c.CapitaliseSentences = true;
  c.CapitaliseProper = true;
  c.RemoveDoubles = true;
  c.CommitBest = true;
  return c;
}

}  // namespace halvex::correct
