// A small dictionary for engine tests, independent of the compiled-in lists.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "correct/correct.hpp"
#include "dict/dict.hpp"

namespace halvex::correct::testing {

// A fixed sequence of pseudo-random numbers (xorshift): next(n) is below n.
class Random {
 public:
  explicit Random(std::uint64_t seed) : s_(seed) {}
  std::uint64_t next(std::uint64_t n) {
    s_ ^= s_ << 13;
    s_ ^= s_ >> 7;
    s_ ^= s_ << 17;
    return s_ % n;
  }

 private:
  std::uint64_t s_;
};

// Ranked English words, most frequent first; ranks follow this order. Filler
// words push "bicycle" past rank 5000.
inline std::vector<std::string> englishRanking() {
  std::vector<std::string> r = {
      "the",   "of",    "and",   "in",    "is",    "it",     "at",     "as",    "an",    "will",
      "hello", "help",  "held",  "hell",  "live",  "cat",    "cut",    "quick", "brown", "fox",
      "jumps", "world", "coming", "model", "mode", "bread",  "bead",   "word",  "their", "there",
      "because", "some", "when", "what",  "this",  "that",   "restaurant", "yellow", "hollow", "people",
      "total", "totally", "happen", "happened", "family", "contain", "careful", "moving", "admitted", "admired",
  };
  // Fillers: "qj" followed by three letters from a set no test word uses.
  const std::string letters = "vwxzkq";
  for (char a : letters)
    for (char b : letters)
      for (char c : letters)
        for (char d : letters)
          for (char e : letters) {
            if (r.size() >= 5040) break;
            r.push_back(std::string("qj") + a + b + c + d + e);
          }
  r.push_back("bicycle");
  return r;
}

inline std::shared_ptr<const dict::Dict> fixtureDict() {
  auto d = std::make_shared<dict::Dict>();
  d->EnRanked = englishRanking();
  d->EnValid = d->EnRanked;
  // Forms too rare to be ranked, as in the real lists.
  for (const char* w : {"rhythm", "nth", "hellos", "tehran", "families", "containing", "carefully"}) d->EnValid.push_back(w);
  // "xا" is a Latin word by its first letter: a candidate in the wrong script.
  d->FaRanked = {"xا", "در", "کتاب", "خانه", "می", "شود", "رود", "خوب", "را", "خوانم", "کوتاه", "رفت", "میخوانم",
                 "الان", "آقا", "عکس", "اکس", "ارزش", "ارزشمند", "مثلا", "حتما", "تصادف", "برادر", "اصلن"};
  // The plural and the comparative are words of the list, as in the real one:
  // a join is made only where the list vouches for its result.
  d->FaValid = {"کتاب", "خانه", "می", "نمی", "شود", "رود", "خوب", "را", "خوانم", "علی", "مکتب", "کتابها", "خوبتر",
                "الان", "آقا", "عکس", "اکس", "ارزش", "ارزشمند", "مثلا", "حتما", "تصادف", "برادر", "اصلن"};
  d->Names = {"Sarah", "Will", "Zorro"};
  std::sort(d->EnValid.begin(), d->EnValid.end());
  std::sort(d->FaValid.begin(), d->FaValid.end());
  std::int32_t pos = 0;
  for (const auto& w : d->EnRanked) d->EnRank.try_emplace(w, ++pos);
  pos = 0;
  for (const auto& w : d->FaRanked) d->FaRank.try_emplace(w, ++pos);
  return d;
}

// One engine per process over the fixture; tests derive siblings with
// WithTuning (which shares the indexes, so tests run one at a time).
inline std::shared_ptr<Engine> fixtureEngine() {
  static std::shared_ptr<Engine> e = New(fixtureDict(), nullptr, nullptr, nullptr, DefaultTuning());
  return e;
}

inline std::shared_ptr<Engine> engineWith(const Tuning& cfg, const Replacements* custom = nullptr,
                                          const KeepWords* keep = nullptr) {
  return fixtureEngine()->WithTuning(custom, keep, cfg);
}

}  // namespace halvex::correct::testing
