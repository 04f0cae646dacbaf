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
// Letters pronounced alike: ز ذ ض ظ, س ص ث, ت ط, ح ه, ق غ, ا ع, آ ع, ئ ع.
// They are confusable too, and they earn a sound-alike candidate its bonus.
constexpr std::u32string_view kSoundGroups[] = {
    U"\u0632\u0630\u0636\u0638", U"\u0633\u0635\u062B", U"\u062A\u0637", U"\u062D\u0647",
    U"\u0642\u063A",             U"\u0627\u0639\u0622",   U"\u0626\u0639",
};

constexpr std::string_view kPreverbs[] = {"بر", "در", "باز", "فرو", "فرا", "وا", "ور"};
// Preverbs that take می at once when typed apart: "در" is left out, since
// "در می" is as often "in May" as the start of a verb.
constexpr std::string_view kEagerPreverbs[] = {"بر", "باز", "فرو", "فرا"};
// The present of "to be": no verb prefix goes with it, so "می" before it is
// the month ("ماه می است").
constexpr std::string_view kCopulas[] = {"است", "هست", "نیست", "هستم", "هستی", "هستیم", "هستید", "هستند"};
constexpr std::string_view kPluralEndings[] = {"هایشان", "هایمان", "هایتان", "هایی", "هایم", "هایت", "هایش", "های", "ها"};
constexpr std::string_view kClitics[] = {"ام", "ای", "ایم", "اید", "اند", "ات", "اش"};
// Endings that make adjectives and nouns of places ("ارزشمند", "بیمارستان",
// "خطرناک"), which writers often type apart; none is written as a word of its
// own in running text. ("گاه" is left out: it is also "now and then".)
constexpr std::string_view kDerivationSuffixes[] = {"مند", "ستان", "کده", "ناک", "گین", "وار"};
constexpr std::string_view kPresentEndings[] = {"ند", "ید", "یم", "م", "ی", "د"};
constexpr std::string_view kPastEndings[] = {"ند", "ید", "یم", "م", "ی", ""};
// Present stems of the spoken language, which the dictionary does not write
// ("میخوام", "میدونم", "میشه"), kept for this program; sorted by bytes.
constexpr std::string_view kSpokenStems[] = {
    "ا", "ار", "افت", "بر", "بین", "پرس", "پوش", "ترس", "تون", "خند", "خواب", "خوا", "خور", "خون",
    "د", "دون", "ذار", "ر", "رس", "رسون", "ریز", "زار", "زن", "ساز", "سوز", "ش", "شکن", "شناس",
    "شین", "فت", "فرست", "فهم", "کش", "کن", "گ", "گذر", "گرد", "گیر", "مون", "نداز",
};
constexpr std::string_view kSpokenPastStems[] = {"تونست", "خوند", "دونست", "رسوند", "موند"};
// Person endings of the spoken language beside the written ones.
constexpr std::string_view kSpokenEndings[] = {"ین", "ن", "ه", "ید", "یم", "م", "ی", "د"};
constexpr std::string_view kDoubledFunctionWords[] = {"را", "از", "که", "با", "و", "تا", "برای", "این", "آن", "اگر", "ولی", "اما"};

#include "fa/verbs.inc"

constexpr char32_t kFathatan = 0x064B;
constexpr char32_t kAlef = 0x0627;

// The folds of Normalize, one code point at a time: 0 drops it.
char32_t foldTypedRune(char32_t r) {
  switch (r) {
    case 0x0643:  // Arabic kaf
      return 0x06A9;
    case 0x064A:  // Arabic yeh
    case 0x0649:  // alef maksura
      return 0x06CC;
    case 0x0640:  // tatweel
      return 0;
    default:
      if (r >= 0x0660 && r <= 0x0669) return r - 0x0660 + 0x06F0;  // Arabic-Indic digits
      return r;
  }
}

std::string foldTyped(std::string_view w) {
  std::u32string rs = text::ToRunes(w);
  std::u32string out;
  out.reserve(rs.size());
  for (std::size_t i = 0; i < rs.size(); ++i) {
    // Fathatan typed before its alef at a word end ("تمامًا") goes after it.
    if (rs[i] == kFathatan && i + 1 < rs.size() && rs[i + 1] == kAlef &&
        (i + 2 == rs.size() || !text::IsWordChar(rs[i + 2]))) {
      out.push_back(kAlef);
      out.push_back(kFathatan);
      ++i;
      continue;
    }
    if (const char32_t f = foldTypedRune(rs[i]); f != 0) out.push_back(f);
  }
  return text::FromRunes(out);
}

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
    std::vector<std::u32string_view> groups(std::begin(kConfusableGroups), std::end(kConfusableGroups));
    groups.insert(groups.end(), std::begin(kSoundGroups), std::end(kSoundGroups));
    for (std::u32string_view g : groups) {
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
  std::string s = CollapseJoiners(foldTyped(w));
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

std::string Key(std::string_view w) { return text::LookupKey(Normalize(w).text); }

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

// ---- half-space joins that need the dictionary's word --------------------------

namespace {

bool sortedHas(std::span<const std::string_view> sorted, std::string_view s) {
  return std::binary_search(sorted.begin(), sorted.end(), s,
                            [](std::string_view a, std::string_view b) { return a < b; });
}

std::string withZWNJ(std::string_view a, std::string_view b) {
  std::string out(a);
  out += kZWNJUtf8;
  out += b;
  return out;
}

// می or نمی, alone or after a preverb; the length of that prefix, or 0.
std::size_t miPrefix(std::string_view p, bool alone) {
  for (std::string_view mi : {std::string_view("نمی"), std::string_view("می")}) {
    if (p == mi) return mi.size();
    if (alone) continue;
    for (std::string_view pv : kPreverbs) {
      if (p.size() == pv.size() + mi.size() && p.starts_with(pv) && p.ends_with(mi)) return p.size();
    }
  }
  return 0;
}

char32_t lastRune(std::string_view s) { return s.empty() ? 0 : text::DecodeLastRune(s).rune; }

// A word ending in a heh that is not pronounced after alef (راه, ماه, دانشگاه
// take their endings joined).
bool endsInSilentHeh(std::string_view p) {
  if (text::RuneLen(p) < 2 || lastRune(p) != kHeh) return false;
  std::string_view rest = p.substr(0, p.size() - text::DecodeLastRune(p).width);
  return lastRune(rest) != kAlef && lastRune(rest) != 0x0622;
}

}  // namespace

bool IsVerbForm(std::string_view key) {
  if (key.empty() || key.starts_with(kZWNJUtf8)) return false;
  // The impersonal "one can" takes the bare present stem ("می‌توان گفت").
  if (key == "توان") return true;
  for (std::string_view e : kPresentEndings) {
    if (key.size() > e.size() && key.ends_with(e) && sortedHas(kPresentStems, key.substr(0, key.size() - e.size()))) {
      return true;
    }
  }
  for (std::string_view e : kPastEndings) {
    if (key.size() > e.size() && key.ends_with(e) && sortedHas(kPastStems, key.substr(0, key.size() - e.size()))) {
      return true;
    }
  }
  return false;
}

bool IsSpokenVerbForm(std::string_view key) {
  static const std::vector<std::string_view> kStems = [] {
    std::vector<std::string_view> v(std::begin(kSpokenStems), std::end(kSpokenStems));
    std::sort(v.begin(), v.end());
    return v;
  }();
  if (key.empty() || key.starts_with(kZWNJUtf8)) return false;
  for (std::string_view e : kSpokenEndings) {
    if (key.size() <= e.size() || !key.ends_with(e)) continue;
    const std::string_view stem = key.substr(0, key.size() - e.size());
    if (sortedHas(kStems, stem) || sortedHas(kPresentStems, stem)) return true;
  }
  for (std::string_view e : {"ین", "ن", "ید", "یم", "م", "ی", ""}) {
    if (key.size() <= e.size() || !key.ends_with(e)) continue;
    const std::string_view stem = key.substr(0, key.size() - e.size());
    if (contains(kSpokenPastStems, stem) || (!e.empty() && e.size() <= 4 && sortedHas(kPastStems, stem) &&
                                              (e == "ین" || e == "ن"))) {
      return true;
    }
  }
  return false;
}

JoinPlan PlanJoin(std::string_view prev, std::string_view word) {
  JoinPlan plan;
  if (prev.empty() || word.empty() || prev.find(kZWNJUtf8) != std::string_view::npos ||
      word.find(kZWNJUtf8) != std::string_view::npos) {
    return plan;
  }
  const std::string p = Key(prev);
  const std::string c = Key(word);
  if (text::ScriptOf(p) != text::Script::Persian || text::ScriptOf(c) != text::Script::Persian) return plan;
  plan.base = p;
  if (miPrefix(p, false) != 0) {
    if ((IsVerbForm(c) || IsSpokenVerbForm(c)) && !contains(kCopulas, c)) {
      plan.kind = JoinKind::Verb;
      plan.text = withZWNJ(p, c);
    }
    return plan;
  }
  if ((c == "می" || c == "نمی") && contains(kEagerPreverbs, p)) {
    plan.kind = JoinKind::PreverbMi;
    plan.text = p + c;
    return plan;
  }
  if (contains(kPluralEndings, c)) {
    plan.kind = JoinKind::Plural;
    plan.text = withZWNJ(p, c);
    return plan;
  }
  if (contains(kComparativeSuffixes, c)) {
    plan.kind = JoinKind::Comparative;
    plan.text = text::RuneLen(p) >= 2 && lastRune(p) == kHeh ? withZWNJ(p, c) : p + c;
    return plan;
  }
  if (contains(kDerivationSuffixes, c)) {
    plan.kind = JoinKind::Suffix;
    plan.text = endsInSilentHeh(p) ? withZWNJ(p, c) : p + c;
    return plan;
  }
  // The negating prefix typed apart ("نا امید"); on its own نا is strength
  // ("نا ندارم"), which joins into no word.
  if (p == "نا") {
    plan.kind = JoinKind::Prefix;
    plan.text = p + c;
    return plan;
  }
  const bool afterVowel = endsInSilentHeh(p) || (text::RuneLen(p) >= 2 && lastRune(p) == 0x06CC);
  if (afterVowel && contains(kClitics, c)) {
    plan.kind = JoinKind::Clitic;
    plan.text = withZWNJ(p, c);
    return plan;
  }
  // After a final consonant the verb endings drop their alef and join ("خوشحال ام"
  // is "خوشحالم"). A final vowel letter takes them otherwise, and a final ه
  // may be either ("راه ام"); ای (also "O ...") and اند stay apart.
  const char32_t last = lastRune(p);
  const bool consonant = text::RuneLen(p) >= 2 && last != kAlef && last != 0x0622 && last != 0x0648 &&
                         last != 0x06CC && last != kHeh;
  if (consonant && (c == "ام" || c == "ایم" || c == "اید")) {
    plan.kind = JoinKind::Copula;
    plan.text = p + c.substr(std::string_view("ا").size());
    return plan;
  }
  if (c == "ی" && endsInSilentHeh(p)) {
    plan.kind = JoinKind::Ezafe;
    plan.text = withZWNJ(p, c);
  }
  return plan;
}

Split SplitJoined(std::string_view key) {
  Split out;
  if (key.find(kZWNJUtf8) != std::string_view::npos) return out;
  // A verb prefix typed joined: میروم, نمیدانم, برمیگردم.
  for (std::string_view mi : {std::string_view("نمی"), std::string_view("می")}) {
    std::size_t at = std::string_view::npos;
    if (key.starts_with(mi)) at = mi.size();
    for (std::string_view pv : kPreverbs) {
      if (at == std::string_view::npos && key.size() > pv.size() + mi.size() && key.starts_with(pv) &&
          key.substr(pv.size()).starts_with(mi)) {
        at = pv.size() + mi.size();
      }
    }
    if (at == std::string_view::npos) continue;
    const std::string_view rest = key.substr(at);
    // A spoken form of آمدن or آوردن ("میام", "میاد", "میارم") is written
    // joined: split, its alef would start a word of its own ("می‌ام").
    if (!IsVerbForm(rest) && rest.starts_with("\u0627")) continue;
    if (text::RuneLen(rest) >= 2 && (IsVerbForm(rest) || IsSpokenVerbForm(rest))) {
      out.text = withZWNJ(key.substr(0, at), rest);
      out.spoken = !IsVerbForm(rest);
      return out;
    }
  }
  // A plural ending typed joined to a word that ends in heh: جمعهها.
  for (std::string_view e : kPluralEndings) {
    if (key.size() <= e.size() || !key.ends_with(e)) continue;
    const std::string_view stem = key.substr(0, key.size() - e.size());
    if (text::RuneLen(stem) >= 2 && lastRune(stem) == kHeh) {
      out.text = withZWNJ(stem, e);
      out.base = std::string(stem);
      return out;
    }
  }
  return out;
}

bool IsDoubledFunctionWord(std::string_view key) { return contains(kDoubledFunctionWords, key); }

bool SoundAlike(char32_t a, char32_t b) {
  if (a == b) return false;
  for (std::u32string_view g : kSoundGroups) {
    if (g.find(a) != std::u32string_view::npos && g.find(b) != std::u32string_view::npos) return true;
  }
  return false;
}

bool SoundAlikeWords(std::u32string_view a, std::u32string_view b) {
  if (a.size() != b.size()) return false;
  int diffs = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i] == b[i]) continue;
    if (!SoundAlike(a[i], b[i])) return false;
    ++diffs;
  }
  return diffs > 0;
}

std::string PersianDigits(std::string_view s) {
  std::u32string rs = text::ToRunes(s);
  bool any = false;
  for (char32_t& r : rs) {
    if (r >= 0x0660 && r <= 0x0669) {
      r = r - 0x0660 + 0x06F0;
      any = true;
    } else if (!(r >= 0x06F0 && r <= 0x06F9) && r != 0x066B && r != 0x066C) {
      return {};
    }
  }
  return any ? text::FromRunes(rs) : std::string();
}

}  // namespace halvex::fa
