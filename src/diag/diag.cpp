/*
 * Builds the line in order: word and action, what the action led to, the bracketed reason. The
 * Decision overload unpacks its fields into the longer Format, which lists candidates through
 * joined and Describe.
 */
#include "diag/diag.hpp"

#include "text/fmt.hpp"

namespace halvex::diag {

namespace {

std::string joined(const std::vector<correct::Candidate>& cands) {
  std::string out;
  for (const std::string& s : Describe(cands)) {
    // Two spaces part the entries, since each holds single spaces itself: "a(d=1 s=5 r=9)  b(d=2
    // s=3 r=4)".
    if (!out.empty()) out += "  ";
    out += s;
  }
  return out;
}

}  // namespace

std::vector<std::string> Describe(const std::vector<correct::Candidate>& cands) {
  std::vector<std::string> out;
  out.reserve(cands.size());
  for (const auto& c : cands) out.push_back(fmt::format("{}(d={} s={} r={})", c.Text, c.Dist, c.Score, c.Rank));
  return out;
}

std::string Format(correct::Action action, const std::string& word, const std::string& fix, std::int64_t span,
                   const std::vector<correct::Candidate>& cands, const std::string& reason) {
  std::string line = fmt::format("{:<22} {:<8}", text::Padded(word), text::Padded(correct::String(action)));
  if (action == correct::Action::Auto) {
    if (fix == word) {
      line += " unchanged";
    } else {
      line += fmt::format(" -> {:<20} span={}", text::Padded(fix), span);
    }
  } else if (action == correct::Action::Suggest) {
    // With no candidates the arrow stands with nothing after it.
    line += " -> " + joined(cands);
  }
  line += fmt::format("  [{}]", reason);
  // Suggest has already listed its candidates before the reason; for other actions they are left
  // out.
  if (action == correct::Action::Auto && !cands.empty()) line += "  " + joined(cands);
  return line;
}

std::string Format(const correct::Decision& d) {
  return Format(d.Action, d.Word, d.Fix, d.Span, d.Candidates, d.Reason);
}

}  // namespace halvex::diag
