// Shared pieces of the command-line tools.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "config/config.hpp"
#include "correct/correct.hpp"

namespace halvex::cli {

// Builds the tools' engine: the compiled-in dictionary and the engine
// defaults, or the mode named by HALVEX_MODE when it is set and not empty.
// Never reads the settings file.
Result<std::shared_ptr<correct::Engine>> LoadEngine();

// LoadEngine for a tool: the engine, or null once the error has gone to
// standard error.
std::shared_ptr<correct::Engine> LoadEngineOrReport();

// The settings the tools type with (fixes on, double spaces and spaces before
// punctuation mended): the defaults, with the mode of HALVEX_MODE when set.
// Call after LoadEngine() succeeded.
config::Config ToolSettings();

// The lines of standard input, trimmed, without empty lines and lines that
// begin with "#". Reading stops at the end, at a read error or at a line
// longer than 1 MiB.
std::vector<std::string> ReadStdin();

}  // namespace halvex::cli
