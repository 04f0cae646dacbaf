// The "explain" and "sentence" commands.
#include <chrono>

#include "cli/cli.hpp"
#include "cli/load.hpp"
#include "diag/diag.hpp"
#include "text/format.hpp"

namespace halvex::cli {

int Explain(const std::vector<std::string>& args) {
  const std::vector<std::string> words = args.empty() ? readStdin() : args;
  auto eng = load();
  if (!eng) {
    err(eng.error().message() + "\n");
    return 1;
  }
  correct::Engine& e = **eng;
  for (const std::string& arg : words) {
    for (const correct::Token& t : correct::SplitPhrase(arg)) {
      const auto start = std::chrono::steady_clock::now();
      const std::string line = diag::Format(e.Check(t));
      const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start);
      const double ms = static_cast<double>(ns.count() / 1000) / 1000.0;
      out(text::Format("%s  %.3fms\n", line, ms));
    }
  }
  return 0;
}

int Sentence(const std::vector<std::string>& args) {
  if (args.empty()) {
    err("usage: HalvexAutoCorrect sentence \"^i live in iran\"\n");
    return 2;
  }
  auto eng = load();
  if (!eng) {
    err(eng.error().message() + "\n");
    return 1;
  }
  for (const std::string& arg : args) {
    out(text::Format("in   %s\nout  %s\n\n", arg, (*eng)->Apply(arg)));
  }
  return 0;
}

}  // namespace halvex::cli
