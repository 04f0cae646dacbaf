// The command-line tools: explain, sentence, selftest.
#pragma once

#include <string>
#include <vector>

namespace halvex::cli {

int Explain(const std::vector<std::string>& args);
int Sentence(const std::vector<std::string>& args);
int Selftest();

}  // namespace halvex::cli
