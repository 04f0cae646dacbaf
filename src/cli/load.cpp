/*
 * Gives the command-line tools their engine, their settings and their input lines. The engine and
 * the settings each read HALVEX_MODE for themselves, so both follow the same mode. Load the engine
 * first: only that path reports a mode that SetMode refuses.
 */
#include "cli/load.hpp"

#include <cstdio>
#include <cstdlib>

#include "base/output.hpp"
#include "config/config.hpp"
#include "dict/dict.hpp"
#include "text/fmt.hpp"
#include "text/text.hpp"

namespace halvex::cli {

namespace {

constexpr std::size_t kMaxLine = 1 << 20;

// The mode the tools run in: HALVEX_MODE, "" when unset.
std::string envMode() {
  const char* env = std::getenv("HALVEX_MODE");
  return env != nullptr ? env : "";
}

}  // namespace

Result<std::shared_ptr<correct::Engine>> LoadEngine() {
  const std::string mode = envMode();
  // Without a mode the tools run on the engine's own defaults.
  if (mode.empty()) return correct::LoadAndNew(nullptr, nullptr, nullptr, correct::DefaultTuning());
  config::Config s = config::Defaults();
  if (!s.SetMode(mode)) {
    return Fail(fmt::format("unknown mode {} (use direct, balanced or careful)", text::Quoted(mode)));
  }
  return correct::LoadAndNew(nullptr, nullptr, nullptr, s.EngineTuning());
}

std::shared_ptr<correct::Engine> LoadEngineOrReport() {
  auto eng = LoadEngine();
  if (!eng) {
    WriteErrLine(eng.error().message());
    return nullptr;
  }
  return std::move(*eng);
}

config::Config ToolSettings() {
  config::Config s = config::Defaults();
  // The result is dropped because LoadEngine has already failed on a mode that SetMode refuses.
  if (const std::string mode = envMode(); !mode.empty()) (void)s.SetMode(mode);
  return s;
}

std::vector<std::string> ReadStdin() {
  std::vector<std::string> lines;
  std::string line;
  line.reserve(64 * 1024);
  char buf[64 * 1024];
  bool done = false;
  auto finish = [&]() {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::string_view t = text::TrimSpace(line);
    if (!t.empty() && !t.starts_with('#')) lines.emplace_back(t);
    line.clear();
  };
  while (!done) {
    const std::size_t n = std::fread(buf, 1, sizeof buf, stdin);
    if (n == 0) break;
    std::string_view chunk(buf, n);
    while (!chunk.empty()) {
      const std::size_t nl = chunk.find('\n');
      line.append(chunk.substr(0, nl == std::string_view::npos ? chunk.size() : nl));
      // Tested after each append, so the cap also covers a line spread over several chunks. One
      // byte past 1048576 drops this line and ends the reading; lines already finished are kept.
      if (line.size() > kMaxLine) {
        done = true;
        line.clear();
        break;
      }
      if (nl == std::string_view::npos) break;
      finish();
      chunk.remove_prefix(nl + 1);
    }
  }
  // A last line without a newline is finished here; after a trailing newline it is empty and adds
  // nothing. A read error drops the partial line.
  if (!done && !std::ferror(stdin)) finish();
  return lines;
}

}  // namespace halvex::cli
