// File operations behind the settings file, one implementation per platform.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "base/error.hpp"

namespace halvex::config::files {

// The user's configuration folder (not yet joined with the program's name).
Result<std::filesystem::path> userConfigDir();

// The whole file. notFound is set when the failure is that the file does not exist.
Result<std::string> read(const std::filesystem::path& p, bool& notFound);

// Creates the folder and any missing parents, readable only by the user.
Status makeDirs(const std::filesystem::path& dir);

// Creates or truncates the file, readable only by the user, and writes data.
Status writePrivate(const std::filesystem::path& p, std::string_view data);

// Renames from onto to, replacing to.
Status replace(const std::filesystem::path& from, const std::filesystem::path& to);

// The path as UTF-8 text for messages.
std::string display(const std::filesystem::path& p);

// Windows only: the system's text for an error code, without the trailing
// line break ("Windows error N" when the system has none).
std::string systemText(unsigned long code);

}  // namespace halvex::config::files
