// The "selftest" command: the accuracy and latency contract.
#include <chrono>
#include <string_view>

#include "app/probe.hpp"
#include "base/output.hpp"
#include "cli/cli.hpp"
#include "cli/load.hpp"
#include "text/fmt.hpp"

namespace halvex::cli {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::nanoseconds;

// One typed form and the exact text the engine must give for it; the typo and the letter-folding
// tables both use it.
struct Fix {
  std::string_view typed;
  std::string_view want;
};

// Typos that must be fixed at once.
constexpr Fix kTypos[] = {
    {"hellow", "hello"},         {"adress", "address"},         {"adresses", "addresses"},
    {"recieve", "receive"},      {"recieved", "received"},      {"seperate", "separate"},
    {"seperated", "separated"},  {"definately", "definitely"},  {"definitelyy", "definitely"},
    {"wich", "which"},           {"thier", "their"},            {"modle", "model"},
    {"comming", "coming"},       {"dont", "don't"},             {"cant", "can't"},
    {"doesnt", "doesn't"},       {"shouldnt", "shouldn't"},     {"becaus", "because"},
    {"becuase", "because"},      {"wrod", "word"},              {"calender", "calendar"},
    {"goverment", "government"}, {"lenght", "length"},          {"enviroment", "environment"},
    {"freind", "friend"},        {"wierd", "weird"},            {"acheive", "achieve"},
    {"beleive", "believe"},      {"tommorow", "tomorrow"},      {"untill", "until"},
    {"intrest", "interest"},     {"peole", "people"},           {"poeple", "people"},
    {"realy", "really"},         {"smoe", "some"},              {"wehn", "when"},
    {"yera", "year"},            {"amke", "make"},              {"alos", "also"},
    {"jsut", "just"},            {"liek", "like"},              {"waht", "what"},
    {"taht", "that"},            {"tihs", "this"},              {"occured", "occurred"},
    {"occurence", "occurrence"}, {"neccessary", "necessary"},   {"accomodate", "accommodate"},
    {"exprience", "experience"}, {"suceed", "succeed"},         {"suprise", "surprise"},
    {"vaccum", "vacuum"},        {"priviledge", "privilege"},   {"questionaire", "questionnaire"},
    {"Hellow", "Hello"},         {"HELLOW", "HELLO"},           {"yuo", "you"},
};

// Words that must never be rewritten at once. "Sarah" stands for a common
// given name of the names list.
constexpr std::string_view kKeep[] = {
    "hello", "their", "there", "was", "now", "world", "people", "some", "when", "what", "this", "that",
    "model", "length", "address", "because", "coming", "receive", "separate", "definitely", "which",
    "tomorrow", "until", "interest", "really", "make", "also", "just", "like", "occurred", "necessary",
    "friend", "a", "I", "an", "as", "at", "be", "by", "do", "go", "he", "in", "is", "it", "no", "of", "on",
    "or", "so", "to", "up", "us", "we", "iPhone", "JavaScript", "openAI", "abc123", "id_42", "https", "http",
    "localhost", "utf8", "argv", "Sarah", "Halvex", "Tehran", "Shiraz", "dial", "pin", "mod", "band", "cost",
    "cot", "war", "tap", "pan", "ear", "kimi", "Claude", "Opus", "Gpt", "اوپوس", "مونن", "کیمی",
    "انتروپیک", "گوگل",
};

// The want text covers both words: the fix for the second word must contain the first one too, not
// just the affix.
struct Join {
  std::string_view prev;
  std::string_view word;
  std::string_view want;
};

// Persian affixes typed as separate words.
constexpr Join kJoins[] = {
    {"می", "شود", "می\u200Cشود"},         {"نمی", "رود", "نمی\u200Cرود"},
    {"کتاب", "ها", "کتاب\u200Cها"},       {"خانه", "های", "خانه\u200Cهای"},
    {"خوب", "تر", "خوبتر"},               {"زیاد", "ترین", "زیادترین"},
    {"کوتاه", "تر", "کوتاه\u200Cتر"},
};

// Arabic kaf and yeh folded to their Persian forms.
constexpr Fix kFolds[] = {
    {"\u0643\u062A\u0627\u0628", "\u06A9\u062A\u0627\u0628"},
    {"\u0645\u064A", "\u0645\u06CC"},
    {"\u0645\u0643\u062A\u0628", "\u0645\u06A9\u062A\u0628"},
    {"\u0639\u0644\u064A", "\u0639\u0644\u06CC"},
};

// A mix of misspelled and correct words in two scripts, so the timings do not rest on a single
// kind of decision.
constexpr std::string_view kLatencyWords[] = {"hellow", "teh", "modle", "definately", "hello", "world", "کیفیت", "zapxqw"};

// A token without context: no previous word, a gap of 0 and no sentence start, so the decision
// rests on the word alone.
correct::Token word(std::string_view w) { return {std::string(w), "", 0, false}; }

// Rounds to the nearest unit, halves upward, for durations that are not negative. Dividing two
// durations gives a whole count, which drops the remainder: with a unit of 1000 ns, 1499 becomes
// 1999 / 1000 = 1, so 1000 ns, while 1500 becomes 2000 ns.
nanoseconds roundTo(nanoseconds d, nanoseconds unit) {
  const auto half = unit / 2;
  return ((d + half) / unit) * unit;
}

// Times 300 rounds over the 8 words, 2400 checks in all. Best and worst come from the clock
// readings around each single check, while mean and rate come from the whole run, so these two
// also carry the cost of the loop, the clock calls and building the tokens.
std::string latency(correct::Engine& e) {
  const auto runStart = Clock::now();
  // Best starts far above any real check and worst at zero, so the first sample replaces both.
  nanoseconds best = std::chrono::hours(1), worst{0};
  std::int64_t n = 0;
  for (int round = 0; round < 300; ++round) {
    for (std::string_view w : kLatencyWords) {
      // Built before the clock starts, so copying the word does not count in best or worst.
      const correct::Token t = word(w);
      const auto start = Clock::now();
      (void)e.Check(t);
      const nanoseconds took = Clock::now() - start;
      if (took < best) best = took;
      if (took > worst) worst = took;
      ++n;
    }
  }
  const nanoseconds total = Clock::now() - runStart;
  const nanoseconds mean = total / n;
  const auto us = std::chrono::microseconds(1);
  const double rate = static_cast<double>(n) / std::chrono::duration<double>(total).count();
  return fmt::format("best {}, mean {}, worst {} ({:.0f} decisions per second)", text::Elapsed(roundTo(best, us)),
                     text::Elapsed(roundTo(mean, us)), text::Elapsed(roundTo(worst, us)), rate);
}

}  // namespace

// Runs the tables against one engine, then the injection probe, then the timing. Every mismatch
// prints its own line and the run goes on, so one run shows all failures. The result is 0 only
// when nothing failed, and 1 also when the engine does not load; the timings are printed but do
// not affect it.
int Selftest() {
  const auto start = Clock::now();
  const std::shared_ptr<correct::Engine> eng = LoadEngineOrReport();
  if (!eng) return 1;
  correct::Engine& e = *eng;
  WriteOut(fmt::format("engine ready in {}\n\n", text::Elapsed(roundTo(Clock::now() - start, std::chrono::milliseconds(1)))));

  int cases = 0, failures = 0;
  for (const Fix& c : kTypos) {
    ++cases;
    const correct::Decision d = e.Check(word(c.typed));
    // Both parts must hold: the engine has to choose Auto, and its text must match exactly, letter
    // case included. "HELLOW" must give "HELLO", so "hello" would be a miss, and so would the
    // right text under another action.
    if (d.Action != correct::Action::Auto || d.Fix != c.want) {
      ++failures;
      WriteOut(fmt::format("MISS   {:<16} -> {:<8} {:<18} want {}\n", text::Padded(c.typed),
                           text::Padded(correct::String(d.Action)), text::Quoted(d.Fix), text::Quoted(c.want)));
    }
  }
  for (std::string_view w : kKeep) {
    ++cases;
    const correct::Decision d = e.Check(word(w));
    // Only Auto fails here, since the rule is that these words are not rewritten at once. Any
    // other action passes, whatever text the decision carries.
    if (d.Action == correct::Action::Auto) {
      ++failures;
      WriteOut(fmt::format("FALSE  {:<16} -> {} ({})\n", text::Padded(w), text::Quoted(d.Fix), d.Reason));
    }
  }
  for (const Join& c : kJoins) {
    ++cases;
    // The first word goes in as the previous one with a gap of 1, as if a single space had been
    // typed between them. The token is built here because word() leaves out both.
    const correct::Decision d = e.Check({std::string(c.word), std::string(c.prev), 1, false});
    if (d.Action != correct::Action::Auto || d.Fix != c.want) {
      ++failures;
      WriteOut(fmt::format("JOIN   {} + {} -> {:<8} {:<14} want {}\n", text::Quoted(c.prev), text::Quoted(c.word),
                           text::Padded(correct::String(d.Action)), text::Quoted(d.Fix), text::Quoted(c.want)));
    }
  }
  for (const Fix& c : kFolds) {
    ++cases;
    const correct::Decision d = e.Check(word(c.typed));
    // The typed and wanted forms look alike on screen but differ in code points, so an unchanged
    // word does not match and counts as a failure.
    if (d.Action != correct::Action::Auto || d.Fix != c.want) {
      ++failures;
      WriteOut(fmt::format("FOLD   {:<12} -> {:<8} {:<14} want {}\n", text::Quoted(c.typed),
                           text::Padded(correct::String(d.Action)), text::Quoted(d.Fix), text::Quoted(c.want)));
    }
  }

  if (auto probe = app::ProbeInjection(); probe) {
    WriteOut("ok    SendInput accepted a synthetic event (injection path is live)\n");
  } else if (probe.error().Is(ErrorKind::NotSupported)) {
    // A platform without synthetic input has nothing to probe: not a failure.
    WriteOut(fmt::format("skip  SendInput probe skipped: {}\n", probe.error()));
  } else {
    // The probe adds to the failures but not to the cases, so a run whose tables all pass can
    // still end with 1 failure and the result 1.
    ++failures;
    WriteOut(fmt::format("FAIL  SendInput rejected our INPUT records: {}\n", probe.error()));
  }
  WriteOut(fmt::format("\n{} cases, {} failures\n", cases, failures));
  // Timed last, after the tables have already put the engine to work, so the cost of loading it is
  // not part of these figures; that was printed at the start.
  WriteOut(fmt::format("latency: {}\n", latency(e)));
  return failures == 0 ? 0 : 1;
}

}  // namespace halvex::cli
