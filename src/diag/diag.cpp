#include "diag/diag.hpp"

#include "text/format.hpp"

namespace halvex::diag {

namespace {

std::string joined(const std::vector<correct::Candidate>& cands) {
  std::string out;
  for (const std::string& s : Describe(cands)) {
    if (!out.empty()) out += "  ";
    out += s;
  }
  return out;
}

}  // namespace

std::vector<std::string> Describe(const std::vector<correct::Candidate>& cands) {
  std::vector<std::string> out;
  out.reserve(cands.size());
  for (const auto& c : cands) out.push_back(text::Format("%s(d=%d s=%d r=%d)", c.Text, c.Dist, c.Score, c.Rank));
  return out;
}

std::string Format(correct::Action action, const std::string& word, const std::string& fix, std::int64_t span,
                   const std::vector<correct::Candidate>& cands, const std::string& reason) {
  std::string line = text::Format("%-22s %-8s", word, correct::String(action));
  if (action == correct::Action::Auto) {
    if (fix == word) {
      line += " unchanged";
    } else {
      line += text::Format(" -> %-20s span=%d", fix, span);
    }
  } else if (action == correct::Action::Suggest) {
    line += " -> " + joined(cands);
  }
  line += text::Format("  [%s]", reason);
  if (action == correct::Action::Auto && !cands.empty()) line += "  " + joined(cands);
  return line;
}

std::string Format(const correct::Decision& d) {
  return Format(d.Action, d.Word, d.Fix, d.Span, d.Candidates, d.Reason);
}

}  // namespace halvex::diag
