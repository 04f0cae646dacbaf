// The "explain" and "sentence" commands. Both type their text through the
// same word buffer and plans as the tray application.
#include "app/typing.hpp"
#include "base/output.hpp"
#include "cli/cli.hpp"
#include "cli/load.hpp"
#include "diag/diag.hpp"
#include "text/fmt.hpp"

namespace halvex::cli {

// Each entry is typed on its own through TypeText, and one entry may hold several words, each
// printed with its decision and time. The result is 1 only when the engine fails to load; what was
// decided never changes it.
int Explain(const std::vector<std::string>& args) {
  const std::vector<std::string> words = args.empty() ? ReadStdin() : args;
  const std::shared_ptr<correct::Engine> eng = LoadEngineOrReport();
  if (!eng) return 1;
  const config::Config s = ToolSettings();
  for (const std::string& arg : words) {
    for (const app::TypedWord& w : app::TypeText(*eng, s, arg).words) {
      // Nanoseconds become microseconds, then milliseconds: 1234000 gives 1234, then 1.234.
      const double ms = static_cast<double>(w.nanos / 1000) / 1000.0;
      WriteOut(fmt::format("{}  {:.3f}ms\n", diag::Format(w.decision), ms));
    }
  }
  return 0;
}

int Sentence(const std::vector<std::string>& args) {
  // Unlike Explain, no arguments means a usage error with its own code, 2, not reading standard
  // input.
  if (args.empty()) {
    WriteErr("usage: HalvexAutoCorrect sentence \"^i live in iran\"\n");
    return 2;
  }
  const std::shared_ptr<correct::Engine> eng = LoadEngineOrReport();
  if (!eng) return 1;
  const config::Config s = ToolSettings();
  for (const std::string& arg : args) {
    WriteOut(fmt::format("in   {}\nout  {}\n\n", arg, app::TypeText(*eng, s, arg).screen));
  }
  return 0;
}

}  // namespace halvex::cli
