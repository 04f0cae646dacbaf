// The diagnostics log: one line per message, stamped with the local time of
// day to the microsecond, appended to a file readable only by the user.
#pragma once

#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "base/error.hpp"

namespace halvex::app {

class Logger {
 public:
  // A logger that discards everything.
  Logger() = default;

  // Opens path for appending, creating it (0600) when missing; never truncates.
  static Result<std::shared_ptr<Logger>> Open(const std::filesystem::path& path);

  // True when lines go to a file.
  bool On() const { return on_; }

  // Writes "hh:mm:ss.uuuuuu message\n" in one piece.
  void Line(std::string_view message);

 private:
  bool on_ = false;
  std::mutex mu_;
  std::ofstream out_;
};

// The time stamp of a log line for a moment given in nanoseconds since the Unix epoch.
std::string TimeOfDay(std::int64_t unixNanos);

// One line on standard error: "autocorrect: " and the message.
void logStatic(std::string_view message);

}  // namespace halvex::app
