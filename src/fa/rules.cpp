#include <algorithm>
#include <array>
#include <span>
#include <cstring>
#include <utility>

#include "fa/fa.hpp"
#include "text/text.hpp"
#include "text/unicode.hpp"
#include "text/utf8.hpp"

namespace halvex::fa {

namespace {

using text::kZWNJ;
using text::kZWNJUtf8;
constexpr char32_t kHeh = 0x0647;

constexpr std::string_view kJoinPrefixes[] = {"می", "نمی"};
constexpr std::string_view kJoinSuffixes[] = {"ها", "های"};
constexpr std::string_view kComparativeSuffixes[] = {"تر", "ترین"};
constexpr std::string_view kInflectionPrefixes[] = {"نمی", "می"};  // longer first
constexpr std::string_view kInflectionSuffixes[] = {
    "نیست", "است", "هست", "اند", "اید", "ایم", "ام", "شان", "مان", "تان", "ش",
    "ت", "م", "هایشان", "هایمان", "هایتان", "هایم", "هایت", "هایش", "هایی", "های",
    "ها", "نیش", "ند", "یم", "ید", "ترین", "تر", "گی", "یی", "ی", "ا",
};
constexpr std::u32string_view kConfusableGroups[] = {
    U"\u0628\u067E\u062A\u062C\u062B", U"\u0646\u0628\u06CC", U"\u062C\u0686",
    U"\u062D\u062E",                   U"\u062F\u0630\u0631", U"\u0631\u0632\u0698",
    U"\u0633\u0647\u0634",             U"\u0635\u0636",       U"\u0639\u063A",
    U"\u0641\u0642",                   U"\u06A9\u06AF",       U"\u0636\u0638",
    U"\u0622\u0627",
};

bool contains(std::span<const std::string_view> set, std::string_view s) {
  return std::find(set.begin(), set.end(), s) != set.end();
}

// Code point length of each suffix, computed once.
struct Suffix {
  std::string_view text;
  int runes;
};
const std::vector<Suffix>& suffixes() {
  static const std::vector<Suffix> kSuffixes = [] {
    std::vector<Suffix> v;
    for (std::string_view x : kInflectionSuffixes) v.push_back({x, text::RuneLen(x)});
    return v;
  }();
  return kSuffixes;
}

// The confusable pairs as (smaller << 32 | larger), sorted.
const std::vector<std::uint64_t>& confusablePairs() {
  static const std::vector<std::uint64_t> kPairs = [] {
    std::vector<std::uint64_t> v;
    for (std::u32string_view g : kConfusableGroups) {
      for (std::size_t i = 0; i < g.size(); ++i) {
        for (std::size_t j = i + 1; j < g.size(); ++j) {
          if (g[i] == g[j]) continue;
          const char32_t a = std::min(g[i], g[j]), b = std::max(g[i], g[j]);
          v.push_back((std::uint64_t(a) << 32) | b);
        }
      }
    }
    std::sort(v.begin(), v.end());
    v.erase(std::unique(v.begin(), v.end()), v.end());
    return v;
  }();
  return kPairs;
}

// NormalizeFa with every joiner removed.
std::string foldBare(std::string_view w) {
  std::string t = text::NormalizeFa(w);
  std::string out;
  out.reserve(t.size());
  std::string_view rest = t;
  while (!rest.empty()) {
    const auto d = text::DecodeRune(rest);
    if (d.rune != kZWNJ) out.append(rest.substr(0, d.width));
    rest.remove_prefix(d.width);
  }
  return out;
}

// True when foldBare would return w unchanged: every code point is well
// formed, not a joiner and its own folded form. Most list words are, and
// skip the copies.
bool alreadyBare(std::string_view w) {
  for (std::size_t i = 0; i < w.size();) {
    const text::Decoded d = text::DecodeRune(w.substr(i));
    if (d.width == 1 && d.rune == text::kRuneError) return false;  // would be re-encoded
    if (d.rune == kZWNJ || text::FoldFaRune(d.rune) != d.rune) return false;
    i += d.width;
  }
  return true;
}

bool stemTest(std::string_view r, int rRunes, const StemSet& stems) {
  if (rRunes <= 3) return false;
  for (const Suffix& s : suffixes()) {
    const int n = rRunes - s.runes;
    if (n < 3 || !r.ends_with(s.text)) continue;
    if (stems.contains(r.substr(0, r.size() - s.text.size()))) return true;
  }
  return false;
}

}  // namespace

// ---- rules -----------------------------------------------------------------

std::string CollapseJoiners(std::string_view s) {
  if (s.find(kZWNJUtf8) == std::string_view::npos) return std::string(s);
  const std::u32string rs = text::ToRunes(s);
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < rs.size(); ++i) {
    const char32_t r = rs[i];
    if (r == kZWNJ) {
      text::AppendRune(out, kZWNJ);
      while (i + 1 < rs.size() && (rs[i + 1] == kZWNJ || rs[i + 1] == U' ')) ++i;
      continue;
    }
    if (r == U' ' && i + 1 < rs.size() && rs[i + 1] == kZWNJ) continue;
    text::AppendRune(out, r);
  }
  return out;
}

Cleaned Normalize(std::string_view w) {
  std::string s = CollapseJoiners(text::NormalizeFa(w));
  while (!s.empty()) {
    if (s.starts_with(kZWNJUtf8)) {
      s.erase(0, kZWNJUtf8.size());
    } else if (s.ends_with(kZWNJUtf8)) {
      s.erase(s.size() - kZWNJUtf8.size());
    } else {
      break;
    }
  }
  Cleaned c;
  c.text = std::string(text::TrimSpace(s));
  c.changed = c.text != w;
  return c;
}

Joined Join(std::string_view prev, std::string_view word) {
  if (prev.empty() || word.empty()) return {};
  if (prev.find(kZWNJUtf8) != std::string_view::npos || word.find(kZWNJUtf8) != std::string_view::npos) return {};
  const std::string p = text::LookupKey(prev);
  const std::string c = text::LookupKey(word);
  if (contains(kJoinPrefixes, p) || contains(kJoinSuffixes, c)) {
    return {p + std::string(kZWNJUtf8) + c, true};
  }
  if (contains(kComparativeSuffixes, c)) {
    if (text::RuneLen(p) >= 2 && text::DecodeLastRune(p).rune == kHeh) {
      return {p + std::string(kZWNJUtf8) + c, true};
    }
    return {p + c, true};
  }
  return {};
}

StemSet Stems(const std::vector<std::string>& words) {
  StemSet set(words.size() + words.size() / 8);
  std::string folded;
  for (const std::string& word : words) {
    std::string_view t = word;
    if (!alreadyBare(word)) {
      folded = foldBare(word);
      t = folded;
    }
    if (t.empty()) continue;
    const int n = text::RuneLen(t);
    if (n >= 3) set.insert(t);
    for (const Suffix& s : suffixes()) {
      if (n - s.runes >= 3 && t.ends_with(s.text)) {
        set.insert(t.substr(0, t.size() - s.text.size()));
      }
    }
  }
  set.shrink_to_fit();
  return set;
}

bool Inflected(std::string_view word, const StemSet* stems) {
  if (word.empty() || stems == nullptr) return false;
  const std::string t = foldBare(word);
  const int n = text::RuneLen(t);
  for (std::string_view p : kInflectionPrefixes) {
    if (!std::string_view(t).starts_with(p)) continue;
    const std::string_view rest = std::string_view(t).substr(p.size());
    const int restRunes = n - text::RuneLen(p);
    if (restRunes >= 3 && stemTest(rest, restRunes, *stems)) return true;
  }
  return stemTest(t, n, *stems);
}

bool Confusable(char32_t a, char32_t b) {
  if (a == b) return false;
  const std::uint64_t key = (std::uint64_t(std::min(a, b)) << 32) | std::max(a, b);
  const auto& pairs = confusablePairs();
  return std::binary_search(pairs.begin(), pairs.end(), key);
}

}  // namespace halvex::fa
