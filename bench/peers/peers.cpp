// Accuracy and speed of the engine in each correction mode, beside Hunspell and
// Aspell, on the same words in one run. Prints the tables of docs/quality.md
// as Markdown on standard output; with --words, also every word's verdicts and
// timings as tab-separated lines.
//
//   bench_peers --typos set1=FILE --typos set2=FILE --prose FILE... [--words OUT.tsv]
//               [--hunspell /usr/share/hunspell/en_US] [--aspell en_US] [--repeat 3]
#include <aspell.h>
#include <hunspell/hunspell.hxx>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "config/config.hpp"
#include "correct/correct.hpp"
#include "dict/dict.hpp"
#include "inputs.hpp"
#include "text/fmt.hpp"
#include "text/text.hpp"
#include "app/keyboard.hpp"

namespace halvex::peers {

namespace {

using Clock = std::chrono::steady_clock;

// One checker's answer for one word.
struct Verdict {
  // Leave, Auto and Suggest come from the engine checkers, Accepted and Flagged from the peers.
  // The counting functions look at Checker::peer first and then test just the kinds of that side.
  enum class Kind : std::uint8_t { Leave, Auto, Suggest, Accepted, Flagged };
  Kind kind = Kind::Leave;
  std::string fix;                 // Auto: the fix; a peer: its first suggestion
  std::vector<std::string> cands;  // at most three
  std::string reason;              // the engine's reason
  std::int64_t span = 0;           // Auto: characters erased
  std::int64_t ns = 0;             // time of the call
};

// The callable holds its engine or speller through a captured shared pointer, so a Checker can be
// copied and moved without care for lifetimes. The peer flag decides how its verdicts are counted.
struct Checker {
  std::string name;
  bool peer = false;
  std::function<Verdict(const correct::Token&)> run;
};

// Letter case is ignored, so "Because" counts as the right answer for "because".
bool sameFold(std::string_view a, std::string_view b) { return text::ToLower(a) == text::ToLower(b); }

bool among(const std::vector<std::string>& cands, std::string_view target) {
  return std::any_of(cands.begin(), cands.end(), [&](const std::string& c) { return sameFold(c, target); });
}

// ---- the checkers ------------------------------------------------------------

Checker engineChecker(const std::string& mode, std::shared_ptr<correct::Engine> e) {
  // Only Check lies between the two clock readings; filling the Verdict is not timed. An action
  // other than Auto or Suggest keeps the default kind, Leave. For Suggest, fix stays empty and the
  // answer is in cands alone.
  return {mode, false, [e](const correct::Token& t) {
            const auto t0 = Clock::now();
            correct::Decision d = e->Check(t);
            const auto t1 = Clock::now();
            Verdict v;
            v.ns = std::chrono::duration_cast<std::chrono::nanoseconds>(t1 - t0).count();
            v.reason = d.Reason;
            if (d.Action == correct::Action::Auto) {
              v.kind = Verdict::Kind::Auto;
              v.fix = d.Fix;
              v.span = d.Span;
            } else if (d.Action == correct::Action::Suggest) {
              v.kind = Verdict::Kind::Suggest;
            }
            for (std::size_t i = 0; i < d.Candidates.size() && i < 3; ++i) v.cands.push_back(d.Candidates[i].Text);
            return v;
          }};
}

Checker hunspellChecker(std::shared_ptr<Hunspell> h) {
  // The time covers the spelling check and, for a rejected word, the suggestion call as well, so
  // the two outcomes differ greatly in cost. A rejected word without suggestions is Flagged with
  // an empty fix.
  return {"Hunspell", true, [h](const correct::Token& t) {
            const auto t0 = Clock::now();
            const bool ok = h->spell(t.Text);
            std::vector<std::string> s;
            if (!ok) s = h->suggest(t.Text);
            const auto t1 = Clock::now();
            Verdict v;
            v.ns = std::chrono::duration_cast<std::chrono::nanoseconds>(t1 - t0).count();
            v.kind = ok ? Verdict::Kind::Accepted : Verdict::Kind::Flagged;
            for (std::size_t i = 0; i < s.size() && i < 3; ++i) v.cands.push_back(s[i]);
            if (!v.cands.empty()) v.fix = v.cands.front();
            return v;
          }};
}

// Lets a shared pointer release the C handle through the library's own function instead of delete.
struct AspellDeleter {
  void operator()(AspellSpeller* s) const { delete_aspell_speller(s); }
};

Checker aspellChecker(std::shared_ptr<AspellSpeller> sp) {
  return {"Aspell", true, [sp](const correct::Token& t) {
            const auto t0 = Clock::now();
            const int ok = aspell_speller_check(sp.get(), t.Text.data(), static_cast<int>(t.Text.size()));
            std::vector<std::string> s;
            if (ok == 0) {
              // The word list belongs to the speller and is not freed here, whereas the
              // enumeration over it belongs to the caller and must be deleted.
              const AspellWordList* wl = aspell_speller_suggest(sp.get(), t.Text.data(), static_cast<int>(t.Text.size()));
              AspellStringEnumeration* en = aspell_word_list_elements(wl);
              // The walk goes on to the end of the list although three words are kept, and it is
              // part of the measured time.
              while (const char* w = aspell_string_enumeration_next(en)) {
                if (s.size() < 3) s.emplace_back(w);
              }
              delete_aspell_string_enumeration(en);
            }
            const auto t1 = Clock::now();
            Verdict v;
            v.ns = std::chrono::duration_cast<std::chrono::nanoseconds>(t1 - t0).count();
            v.kind = ok == 0 ? Verdict::Kind::Flagged : Verdict::Kind::Accepted;
            v.cands = std::move(s);
            if (!v.cands.empty()) v.fix = v.cands.front();
            return v;
          }};
}

Result<std::shared_ptr<AspellSpeller>> openAspell(const std::string& lang) {
  AspellConfig* cfg = new_aspell_config();
  aspell_config_replace(cfg, "lang", lang.c_str());
  aspell_config_replace(cfg, "encoding", "utf-8");
  AspellCanHaveError* r = new_aspell_speller(cfg);
  // Deleted before the result is examined, so that the error path and the success path both
  // release it.
  delete_aspell_config(cfg);
  if (aspell_error_number(r) != 0) {
    // Copied into a string first, because the message belongs to r, which is deleted next.
    std::string msg = aspell_error_message(r);
    delete_aspell_can_have_error(r);
    return Fail("aspell: " + msg);
  }
  // On success r is the speller itself under another type, so it passes to the shared pointer and
  // must not also be deleted as a result object.
  return std::shared_ptr<AspellSpeller>(to_aspell_speller(r), AspellDeleter{});
}

// The engines of the four modes, built as the tray application builds them: a
// fresh settings record, the mode applied as the menu applies it, the record's
// engine settings, the user's (here empty) replacements and never-correct
// words, and the keyboard geometry (a US layout).
Result<std::vector<Checker>> engineCheckers() {
  auto d = dict::Load();
  if (!d) return std::unexpected(Error::Wrap("dict: ", d.error()));
  auto shared = std::make_shared<const dict::Dict>(std::move(*d));
  std::shared_ptr<correct::Keyboard> kb = std::make_shared<app::LayoutKeyboard>();
  // Made in the first round and kept: every mode, the first included, gets its engine from this
  // one through WithTuning, so correct::New runs once.
  std::shared_ptr<correct::Engine> base;
  std::vector<Checker> out;
  for (const char* mode : {"direct", "balanced", "careful", "fluent"}) {
    config::Config rec = config::Defaults();
    if (!rec.SetMode(mode)) return Fail(fmt::format("unknown mode {}", text::Quoted(mode)));
    // Set after SetMode, so that it holds whatever the mode chose, and before the calls of
    // EngineTuning, which are made on the finished record.
    rec.AutoReplace = true;
    if (!base) base = correct::New(shared, kb, &rec.Replacements, &rec.NeverCorrect, rec.EngineTuning());
    out.push_back(engineChecker(mode, base->WithTuning(&rec.Replacements, &rec.NeverCorrect, rec.EngineTuning())));
  }
  return out;
}

// ---- figures -------------------------------------------------------------------

struct TypoCounts {
  // For an engine the last five counts add up to total. For a peer a misspelling with suggestions
  // is counted twice, once as a silent fix and once as a card, so silentRight + silentWrong + left
  // is total, and so is cardRight + cardWithout + left.
  int total = 0, silentRight = 0, silentWrong = 0, cardRight = 0, cardWithout = 0, left = 0;
};

// Verdict i must belong to item i; Results::pick returns them in that order.
TypoCounts countTypos(const Checker& c, const std::vector<const Item*>& items, const std::vector<Verdict>& vs) {
  TypoCounts n;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const Item& it = *items[i];
    const Verdict& v = vs[i];
    ++n.total;
    if (!c.peer) {
      if (v.kind == Verdict::Kind::Auto) {
        (sameFold(v.fix, it.target) ? n.silentRight : n.silentWrong)++;
      } else if (v.kind == Verdict::Kind::Suggest) {
        (among(v.cands, it.target) ? n.cardRight : n.cardWithout)++;
      } else {
        ++n.left;
      }
      continue;
    }
    // A peer that accepts a misspelling, or flags it with nothing to offer, gives the user no
    // help, so both cases count as left alone.
    if (v.kind == Verdict::Kind::Accepted || v.cands.empty()) {
      ++n.left;
      continue;
    }
    (sameFold(v.fix, it.target) ? n.silentRight : n.silentWrong)++;
    (among(v.cands, it.target) ? n.cardRight : n.cardWithout)++;
  }
  // A peer is judged as if its first suggestion were applied silently and as if its first three
  // were shown on a card. If the right word comes second, the misspelling adds one to silentWrong
  // and one to cardRight.
  return n;
}

struct CorrectCounts {
  // caseOnly is a part of changed, not a separate share. cards is counted independently, so a word
  // flagged by a peer can be in both changed and cards.
  int total = 0, changed = 0, caseOnly = 0, cards = 0;
};

// Whether a verdict alters a correct word, and whether only its letter case.
bool alters(const Checker& c, const Item& it, const Verdict& v, bool& caseOnly) {
  caseOnly = false;
  if (c.peer) {
    // A peer changes nothing by itself, so its first suggestion is taken as the change. A flagged
    // word without a suggestion is not altered, though countCorrect still counts it as a card.
    if (v.kind != Verdict::Kind::Flagged || v.fix.empty() || v.fix == it.tok.Text) return false;
    caseOnly = sameFold(v.fix, it.tok.Text);
    return true;
  }
  if (v.kind != Verdict::Kind::Auto) return false;
  // Counted in characters, not bytes, to be comparable with span; a Persian word has fewer
  // characters than UTF-8 bytes.
  const std::int64_t len = text::RuneLen(it.tok.Text);
  // The same text put back over exactly the word is no change. With "the", a span of 3 and the fix
  // "the" leave the text as it was, but a span of 4 erases one character more than the word and
  // counts as an alteration.
  if (v.fix == it.tok.Text && v.span == len) return false;
  // The span must match here as well: "hello" to "Hello" with a span of 5 is a change of case,
  // while the same fix with a span of 6 also removes something else.
  caseOnly = v.span == len && sameFold(v.fix, it.tok.Text);
  return true;
}

CorrectCounts countCorrect(const Checker& c, const std::vector<const Item*>& items, const std::vector<Verdict>& vs) {
  CorrectCounts n;
  for (std::size_t i = 0; i < items.size(); ++i) {
    ++n.total;
    bool caseOnly = false;
    if (alters(c, *items[i], vs[i], caseOnly)) {
      ++n.changed;
      if (caseOnly) ++n.caseOnly;
    }
    const bool card = c.peer ? vs[i].kind == Verdict::Kind::Flagged : vs[i].kind == Verdict::Kind::Suggest;
    if (card) ++n.cards;
  }
  return n;
}

struct Timing {
  // Nanoseconds throughout; micro turns them into a readable unit when a table is printed.
  double mean = 0;
  std::int64_t median = 0, p99 = 0, worst = 0;
};

Timing timing(const std::vector<Verdict>& vs) {
  Timing t;
  // Without this return an empty group would divide by zero and read past the end of the sorted
  // list. The zeros it gives make ratio print a dash when they stand for the mode's own time.
  if (vs.empty()) return t;
  std::vector<std::int64_t> ns;
  ns.reserve(vs.size());
  double sum = 0;
  for (const Verdict& v : vs) {
    ns.push_back(v.ns);
    sum += static_cast<double>(v.ns);
  }
  std::sort(ns.begin(), ns.end());
  t.mean = sum / static_cast<double>(ns.size());
  // For an even count this is the upper of the two middle values: of four times it takes the
  // third.
  t.median = ns[ns.size() / 2];
  // For 200 times this is index 198, the second largest. Up to 100 times it is the last index, so
  // p99 then equals the worst.
  t.p99 = ns[std::min(ns.size() - 1, (ns.size() * 99) / 100)];
  t.worst = ns.back();
  return t;
}

// ---- formatting ----------------------------------------------------------------

std::string fmt(const char* f, double v) {
  // The format must take exactly one double. This function shares its name with the namespace used
  // in fmt::format, which still resolves because lookup before "::" ignores functions. Output
  // longer than 63 characters would be cut.
  char buf[64];
  std::snprintf(buf, sizeof buf, f, v);
  return buf;
}

// Gives the rate and the count together: 3 of 2000 prints as "1.5 (3)". An empty group gives a
// dash instead of a division by zero. The factor 1000.0 keeps the arithmetic in floating point.
std::string permille(int n, int total) {
  if (total == 0) return "–";
  return fmt("%.1f", 1000.0 * n / total) + " (" + std::to_string(n) + ")";
}

std::string micro(double ns) {
  if (ns < 1000) return fmt("%.2f µs", ns / 1000.0);
  if (ns < 100'000) return fmt("%.1f µs", ns / 1000.0);
  if (ns < 1'000'000) return fmt("%.0f µs", ns / 1000.0);
  return fmt("%.2f ms", ns / 1e6);
}

// A value above 1 means the mode was faster. A peer at 45 µs against a mode at 3 µs gives "×15",
// and 5 µs against 2 µs gives "×2.50".
std::string ratio(double peer, double ours) {
  if (ours <= 0) return "–";
  const double r = peer / ours;
  return r >= 10 ? "×" + fmt("%.0f", r) : "×" + fmt("%.2f", r);
}

// Puts a backslash before characters that Markdown would read as markup. Words and fixes come from
// the input and the checkers, so they may hold a star or an underscore that would otherwise change
// the formatting of the text.
std::string md(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (c == '|' || c == '*' || c == '_' || c == '`' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

// Called without an argument it prints the blank line that Markdown needs between headings,
// paragraphs and tables.
void line(const std::string& s = "") { std::fputs((s + "\n").c_str(), stdout); }

// ---- the run --------------------------------------------------------------------

struct Groups {
  // Pointers into Results::items, valid only while that vector neither grows nor moves its
  // elements. set1 and set2 hold parts of typos, and correctWords is targets and prose together.
  std::vector<const Item*> set1, set2, typos, targets, prose, correctWords;
};

struct Results {
  std::vector<Checker> checkers;
  std::vector<Item> items;
  // [checker][item]
  std::vector<std::vector<Verdict>> v;

  // The position of a verdict is found by pointer subtraction, so each pointer in the group must
  // point into items of this same object. The verdicts come back in the order of the group, as the
  // counting functions require.
  std::vector<Verdict> pick(std::size_t c, const std::vector<const Item*>& group) const {
    std::vector<Verdict> out;
    out.reserve(group.size());
    for (const Item* it : group) out.push_back(v[c][static_cast<std::size_t>(it - items.data())]);
    return out;
  }
};

void printTypoTable(const Results& r, const std::vector<const Item*>& g) {
  line("| checker | silent fix, right | silent fix, wrong | card with the right word | card without it | left alone |");
  line("|---|---:|---:|---:|---:|---:|");
  for (std::size_t c = 0; c < r.checkers.size(); ++c) {
    // Counts are taken per group from the stored verdicts, so printing a table runs no checker
    // again.
    const TypoCounts n = countTypos(r.checkers[c], g, r.pick(c, g));
    line("| " + r.checkers[c].name + " | " + permille(n.silentRight, n.total) + " | " +
         permille(n.silentWrong, n.total) + " | " + permille(n.cardRight, n.total) + " | " +
         permille(n.cardWithout, n.total) + " | " + permille(n.left, n.total) + " |");
  }
}

void printCorrectTable(const Results& r, const std::vector<const Item*>& g) {
  line("| checker | words | changed | of which only the letter case | card or flag |");
  line("|---|---:|---:|---:|---:|");
  for (std::size_t c = 0; c < r.checkers.size(); ++c) {
    const CorrectCounts n = countCorrect(r.checkers[c], g, r.pick(c, g));
    line("| " + r.checkers[c].name + " | " + std::to_string(n.total) + " | " + permille(n.changed, n.total) + " | " +
         permille(n.caseOnly, n.total) + " | " + permille(n.cards, n.total) + " |");
  }
}

// The text of one verdict for the tab-separated file: "auto because" for a fix, "suggest" or
// "wrong" followed by the candidates, "correct" for an accepted word and "none" when the engine
// left the word alone.
std::string describe(const Verdict& v) {
  switch (v.kind) {
    case Verdict::Kind::Auto:
      return "auto " + v.fix;
    case Verdict::Kind::Suggest: {
      std::string s = "suggest";
      for (const auto& c : v.cands) s += " " + c;
      return s;
    }
    case Verdict::Kind::Flagged: {
      std::string s = "wrong";
      for (const auto& c : v.cands) s += " " + c;
      return s;
    }
    case Verdict::Kind::Accepted:
      return "correct";
    default:
      return "none";
  }
}

void printHarm(const Results& r, const Groups& g, std::size_t limit) {
  for (std::size_t c = 0; c < r.checkers.size(); ++c) {
    // Peers are left out: their silent fixes are only an assumption made for counting, and their
    // verdicts carry no reason to print.
    if (r.checkers[c].peer) continue;
    const std::string& name = r.checkers[c].name;
    // Correct words changed, by distinct change, most frequent first.
    std::map<std::string, int> changes;
    std::map<std::string, std::string> where;
    for (const Item* it : g.correctWords) {
      const Verdict& v = r.v[c][static_cast<std::size_t>(it - r.items.data())];
      bool caseOnly = false;
      if (!alters(r.checkers[c], *it, v, caseOnly)) continue;
      // The reason is part of the key, so the same change made for two different reasons is listed
      // as two entries. An empty fix is spelled out, since nothing would follow the arrow
      // otherwise.
      std::string key = it->tok.Text + " → " + (v.fix.empty() ? "(removed)" : v.fix) + " (" + v.reason + ")";
      ++changes[key];
      where.emplace(key, it->group);
    }
    // The map delivers its entries in key order and the sort below is stable, so changes with
    // equal counts stay in that order and the report does not vary between runs with the same
    // verdicts.
    std::vector<std::pair<std::string, int>> byCount(changes.begin(), changes.end());
    std::stable_sort(byCount.begin(), byCount.end(), [](auto& a, auto& b) { return a.second > b.second; });
    line("**" + name + "**, correct words changed (" + std::to_string(byCount.size()) + " distinct" +
         (byCount.size() > limit ? ", first " + std::to_string(limit) + " shown" : "") + "):");
    line();
    if (byCount.empty()) line("none.");
    std::string row;
    for (std::size_t i = 0; i < byCount.size() && i < limit; ++i) {
      if (!row.empty()) row += "; ";
      // The group shown is the one where the change was first met, because emplace does not
      // replace an existing entry. A change seen first among the targets and later in prose is
      // marked as coming from the targets.
      row += md(byCount[i].first) + " ×" + std::to_string(byCount[i].second) + " [" + where[byCount[i].first] + "]";
    }
    if (!row.empty()) line(row + ".");
    line();
    // Wrong silent fixes of misspellings.
    std::vector<std::string> wrong;
    for (const Item* it : g.typos) {
      const Verdict& v = r.v[c][static_cast<std::size_t>(it - r.items.data())];
      if (v.kind == Verdict::Kind::Auto && !sameFold(v.fix, it->target)) {
        // Unlike the changes above, these are kept in input order and not merged, so a misspelling
        // listed twice appears twice.
        wrong.push_back(md(it->tok.Text) + " → " + md(v.fix) + " (meant " + md(it->target) + ", " + v.reason + ")");
      }
    }
    line("**" + name + "**, wrong silent fixes (" + std::to_string(wrong.size()) +
         (wrong.size() > limit ? ", first " + std::to_string(limit) + " shown" : "") + "):");
    line();
    if (wrong.empty()) line("none.");
    row.clear();
    for (std::size_t i = 0; i < wrong.size() && i < limit; ++i) row += (row.empty() ? "" : "; ") + wrong[i];
    if (!row.empty()) line(row + ".");
    line();
  }
}

void report(const Results& r, const Groups& g, int repeat) {
  // The engine checkers must come before the peers in r.checkers: below, indices under nOurs are
  // taken as modes and the rest as peers.
  const std::size_t nOurs = static_cast<std::size_t>(
      std::count_if(r.checkers.begin(), r.checkers.end(), [](const Checker& c) { return !c.peer; }));

  line("## Misspellings");
  line();
  line(fmt::format("All {} misspellings of both sets; each cell is per thousand misspellings, the count in "
                    "brackets.",
                    static_cast<long long>(g.typos.size())));
  line();
  printTypoTable(r, g.typos);
  line();
  line("By set (per thousand misspellings of that set):");
  line();
  line("| checker | set 1: silent right | set 1: silent wrong | set 1: card right | set 2: silent right | set 2: "
       "silent wrong | set 2: card right |");
  line("|---|---:|---:|---:|---:|---:|---:|");
  for (std::size_t c = 0; c < r.checkers.size(); ++c) {
    const TypoCounts a = countTypos(r.checkers[c], g.set1, r.pick(c, g.set1));
    const TypoCounts b = countTypos(r.checkers[c], g.set2, r.pick(c, g.set2));
    // Like permille but without the count, to keep this wide table readable; a set that was not
    // given has a total of zero and shows dashes.
    auto pm = [](int n, int t) { return t ? fmt("%.1f", 1000.0 * n / t) : std::string("–"); };
    line("| " + r.checkers[c].name + " | " + pm(a.silentRight, a.total) + " | " + pm(a.silentWrong, a.total) + " | " +
         pm(a.cardRight, a.total) + " | " + pm(b.silentRight, b.total) + " | " + pm(b.silentWrong, b.total) + " | " +
         pm(b.cardRight, b.total) + " |");
  }
  line();

  line("## Correct words");
  line();
  line("The right words of both misspelling sets, each once, typed alone (per thousand words):");
  line();
  printCorrectTable(r, g.targets);
  line();
  line("Running prose (per thousand words):");
  line();
  printCorrectTable(r, g.prose);
  line();

  line("## Time per word");
  line();
  line(fmt::format("Each word's time is the fastest of up to {} calls, each timed with a steady clock around it (a "
                    "call over 50 ms is not repeated); p99 is the 99th percentile over the words.",
                    static_cast<long long>(repeat)));
  line();
  line("| checker | misspellings: mean | median | p99 | worst | correct words: mean | median | p99 | worst |");
  line("|---|---:|---:|---:|---:|---:|---:|---:|---:|");
  // Kept for all checkers, because the ratio table below needs the means of the peers and of the
  // modes together.
  std::vector<Timing> tt(r.checkers.size()), tc(r.checkers.size());
  for (std::size_t c = 0; c < r.checkers.size(); ++c) {
    tt[c] = timing(r.pick(c, g.typos));
    tc[c] = timing(r.pick(c, g.correctWords));
    auto cells = [](const Timing& t) {
      return micro(t.mean) + " | " + micro(static_cast<double>(t.median)) + " | " +
             micro(static_cast<double>(t.p99)) + " | " + micro(static_cast<double>(t.worst));
    };
    line("| " + r.checkers[c].name + " | " + cells(tt[c]) + " | " + cells(tc[c]) + " |");
  }
  line();
  line("Speed ratio: the peer's mean time per word divided by the mode's (×10 means ten times faster than the "
       "peer). A peer's mean over correct words is mostly the suggestion calls for the few words it rejects; the "
       "medians compare the plain checks.");
  line();
  std::string head = "| mode |", rule = "|---|";
  for (const Checker& p : r.checkers) {
    if (!p.peer) continue;
    // Adds two columns for each peer. The rows below visit the peers in the same order, so head,
    // rule and cells stay aligned whatever their number.
    head += " vs " + p.name + ", misspellings | vs " + p.name + ", correct words |";
    rule += "---:|---:|";
  }
  line(head);
  line(rule);
  for (std::size_t c = 0; c < nOurs; ++c) {
    std::string row = "| " + r.checkers[c].name + " |";
    for (std::size_t p = nOurs; p < r.checkers.size(); ++p) {
      // Divides the peer's mean by the mode's for the same group of words, so that both sides have
      // done the same work.
      row += " " + ratio(tt[p].mean, tt[c].mean) + " | " + ratio(tc[p].mean, tc[c].mean) + " |";
    }
    line(row);
  }
  line();

  line("## Where it went wrong");
  line();
  line("Every correct word a mode changed (typed → result (reason) ×times [input]) and the wrong silent fixes "
       "of misspellings (typed → fix (meant, reason)). Every word's verdicts, candidates and times are in the "
       "file written by `--words`.");
  line();
  printHarm(r, g, 40);

  line("## Headline");
  line();
  // The number of checkers serves as "not found", which is tested before the index is used.
  std::size_t hun = r.checkers.size();
  for (std::size_t p = nOurs; p < r.checkers.size(); ++p) {
    if (r.checkers[p].name == "Hunspell") hun = p;
  }
  // A copy, since the correct words are appended to it. The mean over this list weighs each word
  // equally, so the mix of misspellings and correct words in the input shapes the ratio.
  std::vector<const Item*> all = g.typos;
  all.insert(all.end(), g.correctWords.begin(), g.correctWords.end());
  const Timing hAll = hun < r.checkers.size() ? timing(r.pick(hun, all)) : Timing{};
  line("| mode | wrong silent fixes per thousand misspellings | correct words changed per thousand words | speed "
       "ratio to Hunspell, all words |");
  line("|---|---:|---:|---:|");
  for (std::size_t c = 0; c < nOurs; ++c) {
    const TypoCounts t = countTypos(r.checkers[c], g.typos, r.pick(c, g.typos));
    const CorrectCounts k = countCorrect(r.checkers[c], g.correctWords, r.pick(c, g.correctWords));
    const Timing mine = timing(r.pick(c, all));
    // These are the figures of the tables above, worked out again from the same verdicts, so the
    // summary agrees with them.
    line("| " + r.checkers[c].name + " | " + fmt("%.1f", t.total ? 1000.0 * t.silentWrong / t.total : 0) + " | " +
         fmt("%.1f", k.total ? 1000.0 * k.changed / k.total : 0) + " | " + ratio(hAll.mean, mine.mean) + " |");
  }
  line();
  line(fmt::format("Correct words here are the {} right words and the {} prose words together; all words adds "
                    "the {} misspellings.",
                    static_cast<long long>(g.targets.size()), static_cast<long long>(g.prose.size()),
                    static_cast<long long>(g.typos.size())));
}

// A tab or line break inside a field would shift the columns or split the row, so each becomes a
// space.
std::string tsvField(std::string s) {
  for (char& c : s) {
    if (c == '\t' || c == '\n') c = ' ';
  }
  return s;
}

Status writeWords(const std::string& path, const Results& r) {
  std::ofstream out(path, std::ios::binary);
  if (!out) return Fail(fmt::format("cannot write {}", text::Quoted(path)));
  // Six fixed columns, then three for each checker: the verdict, the reason and the time in
  // nanoseconds. The row loop below must write its fields in the same order; with six checkers a
  // row has 24 fields.
  out << "group\ttyped\ttarget\tprev\tgap\tnew_sentence";
  for (const Checker& c : r.checkers) out << '\t' << c.name << "\t" << c.name << "_reason\t" << c.name << "_ns";
  out << '\n';
  for (std::size_t i = 0; i < r.items.size(); ++i) {
    const Item& it = r.items[i];
    out << it.group << '\t' << tsvField(it.tok.Text) << '\t' << tsvField(it.target) << '\t' << tsvField(it.tok.Prev)
        << '\t' << it.tok.Gap << '\t' << (it.tok.NewSentence ? 1 : 0);
    for (std::size_t c = 0; c < r.checkers.size(); ++c) {
      const Verdict& v = r.v[c][i];
      out << '\t' << tsvField(describe(v)) << '\t' << v.reason << '\t' << v.ns;
    }
    out << '\n';
  }
  if (!out) return Fail(fmt::format("cannot write {}", text::Quoted(path)));
  return {};
}

int usage() {
  std::fputs(
      "usage: bench_peers --typos NAME=FILE... --prose FILE... [--words OUT.tsv] [--hunspell PREFIX] "
      "[--aspell LANG] [--repeat N]\n",
      stderr);
  // The status for a wrong command line, returned so that callers can pass it straight on.
  // Failures while reading, building or writing return 1 instead.
  return 2;
}

int run(int argc, char** argv) {
  std::vector<std::pair<std::string, std::string>> typoFiles;
  std::vector<std::string> proseFiles;
  std::string wordsOut, hunspellPrefix = "/usr/share/hunspell/en_US", aspellLang = "en_US";
  int repeat = 3;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Each option takes exactly one value, so a last argument without a partner is a usage error.
    // Several prose files need --prose repeated before each path.
    if (i + 1 >= argc) return usage();
    const std::string v = argv[++i];
    if (a == "--typos") {
      const auto eq = v.find('=');
      if (eq == std::string::npos) return usage();
      // Split at the first equals sign, so the path may contain others. The name becomes the group
      // of the items read from that file.
      typoFiles.emplace_back(v.substr(0, eq), v.substr(eq + 1));
    } else if (a == "--prose") {
      proseFiles.push_back(v);
    } else if (a == "--words") {
      wordsOut = v;
    } else if (a == "--hunspell") {
      hunspellPrefix = v;
    } else if (a == "--aspell") {
      aspellLang = v;
    } else if (a == "--repeat") {
      // Text that is not a number reads as 0 and is raised to 1, so each word is checked at least
      // once.
      repeat = std::max(1, std::atoi(v.c_str()));
    } else {
      return usage();
    }
  }
  if (typoFiles.empty()) return usage();

  Results r;
  std::vector<Item> typos;
  for (const auto& [name, path] : typoFiles) {
    auto items = ReadMisspellings(path, name);
    if (!items) {
      std::fprintf(stderr, "bench_peers: %s\n", items.error().message().c_str());
      return 1;
    }
    typos.insert(typos.end(), items->begin(), items->end());
  }
  // Copied rather than moved, because Targets still has to read typos.
  r.items = typos;
  // Merges the right words of all the lists into one group, so a word that occurs in two sets is
  // tested once.
  for (Item& t : Targets(typos, "targets")) r.items.push_back(std::move(t));
  for (const std::string& path : proseFiles) {
    auto items = ReadProse(path, "prose");
    if (!items) {
      std::fprintf(stderr, "bench_peers: %s\n", items.error().message().c_str());
      return 1;
    }
    r.items.insert(r.items.end(), items->begin(), items->end());
  }

  auto engines = engineCheckers();
  if (!engines) {
    std::fprintf(stderr, "bench_peers: %s\n", engines.error().message().c_str());
    return 1;
  }
  // The engines go in first and the peers after them, the order on which report relies.
  r.checkers = std::move(*engines);
  r.checkers.push_back(hunspellChecker(
      std::make_shared<Hunspell>((hunspellPrefix + ".aff").c_str(), (hunspellPrefix + ".dic").c_str())));
  auto sp = openAspell(aspellLang);
  if (!sp) {
    std::fprintf(stderr, "bench_peers: %s\n", sp.error().message().c_str());
    return 1;
  }
  r.checkers.push_back(aspellChecker(*sp));

  // Filled only after the last item has been added, because the groups store addresses that a
  // growing vector would invalidate.
  Groups g;
  for (const Item& it : r.items) {
    if (it.group == "targets") {
      g.targets.push_back(&it);
      g.correctWords.push_back(&it);
    } else if (it.group == "prose") {
      g.prose.push_back(&it);
      g.correctWords.push_back(&it);
    } else if (it.typo) {
      // An entry equal to its right word reaches none of these branches: it is still run and
      // written with --words but is in no table.
      g.typos.push_back(&it);
      if (it.group == typoFiles.front().first) g.set1.push_back(&it);
      // Sets are matched by the names of the first two lists. Misspellings from a third list count
      // in typos but in neither column of the table by set.
      if (typoFiles.size() > 1 && it.group == typoFiles[1].first) g.set2.push_back(&it);
    }
  }

  // A few untimed calls first, so that no checker pays its start-up inside
  // the figures.
  for (Checker& c : r.checkers) {
    for (std::size_t i = 0; i < r.items.size() && i < 20; ++i) c.run(r.items[i].tok);
    for (const Item* it : g.prose) {
      // Prose items were added last and lie side by side in r.items, so the pointer difference is
      // the position within the prose, and the first 20 of them are run.
      if (it - g.prose.front() >= 20) break;
      c.run(it->tok);
    }
  }
  // A word's time is the fastest of up to `repeat` calls, so that a call that
  // lost the processor to another program does not stand as the word's time;
  // a call over 50 ms is not repeated. The verdict is the first call's (every
  // checker answers the same word the same way).
  constexpr std::int64_t kNoRepeatNs = 50'000'000;
  // One row for each checker, filled in item order, so that v[c][i] answers items[i]. Both pick
  // and writeWords depend on this.
  r.v.resize(r.checkers.size());
  for (std::size_t c = 0; c < r.checkers.size(); ++c) {
    r.v[c].reserve(r.items.size());
    for (const Item& it : r.items) {
      Verdict v = r.checkers[c].run(it.tok);
      // v.ns can only shrink, so the first call alone decides whether there are repeats. With
      // repeat at 3 and times of 900, 700 and 800 ns, the word is recorded at 700 ns.
      for (int k = 1; k < repeat && v.ns < kNoRepeatNs; ++k) v.ns = std::min(v.ns, r.checkers[c].run(it.tok).ns);
      r.v[c].push_back(std::move(v));
    }
  }

  // The tables are printed before the word file is written, so they are already out if that file
  // cannot be created.
  report(r, g, repeat);
  if (!wordsOut.empty()) {
    if (auto st = writeWords(wordsOut, r); !st) {
      std::fprintf(stderr, "bench_peers: %s\n", st.error().message().c_str());
      return 1;
    }
  }
  return 0;
}

}  // namespace

}  // namespace halvex::peers

int main(int argc, char** argv) { return halvex::peers::run(argc, argv); }
