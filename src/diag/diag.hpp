// One decision as one fixed-width line of text, for the explain command and
// the diagnostics log.
#pragma once

#include <string>
#include <vector>

#include "correct/correct.hpp"

namespace halvex::diag {

// Each candidate as text(d=distance s=score r=rank).
std::vector<std::string> Describe(const std::vector<correct::Candidate>& cands);

// The decision line, without a line end.
std::string Format(correct::Action action, const std::string& word, const std::string& fix, std::int64_t span,
                   const std::vector<correct::Candidate>& cands, const std::string& reason);
std::string Format(const correct::Decision& d);

}  // namespace halvex::diag
