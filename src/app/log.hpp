// The diagnostics log: one line per message, stamped with the local time of
// day to the microsecond, appended to a file readable only by the user.
//
// The thread that logs only stamps the line and queues it; a writer thread of
// the logger's own does the file work, so the keyboard hook thread never waits
// on the disk. The file is capped: once it reaches kLogCap bytes it becomes
// "<name>.1" (replacing the previous old file) and a new file is started, so
// the log never takes more than about twice the cap.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/error.hpp"
#include "config/files.hpp"

namespace halvex::app {

// Size at which the log file is rotated.
inline constexpr std::uint64_t kLogCap = 1 << 20;
// Lines waiting for the writer beyond this are dropped (and counted in the log).
inline constexpr std::size_t kLogBacklog = 10000;

// The old log file beside path: path followed by ".1".
std::filesystem::path RotatedLog(const std::filesystem::path& path);

class Logger {
 public:
  // A logger that discards everything.
  Logger() = default;
  ~Logger();
  Logger(const Logger&) = delete;
  Logger& operator=(const Logger&) = delete;

  // Opens path for appending, creating it (0600) when missing; never
  // truncates. The file is rotated when it reaches cap bytes.
  static Result<std::shared_ptr<Logger>> Open(const std::filesystem::path& path, std::uint64_t cap = kLogCap);

  // True when lines go to a file.
  bool On() const { return on_; }

  // Queues "hh:mm:ss.uuuuuu message\n", stamped now; never touches the file.
  void Line(std::string_view message);

  // Waits until every line queued so far is in the file.
  void Flush();

  // Writes what is queued, ends the writer and closes the file; later lines
  // are discarded. Safe to call more than once.
  void Close();

 private:
  void writer();

  bool on_ = false;
  std::filesystem::path path_;
  std::uint64_t cap_ = kLogCap;
  config::files::AppendFile file_;  // the writer's alone once it runs

  std::mutex mu_;
  std::condition_variable cv_;      // wakes the writer
  std::condition_variable doneCv_;  // wakes Flush
  std::vector<std::string> queue_;
  std::uint64_t queued_ = 0;   // lines queued so far
  std::uint64_t written_ = 0;  // lines the writer has finished with
  std::uint64_t dropped_ = 0;  // lines dropped since the last report
  bool closing_ = false;
  std::thread thread_;
};

// The time stamp of a log line for a moment given in nanoseconds since the Unix epoch.
std::string TimeOfDay(std::int64_t unixNanos);

// One line on standard error: "autocorrect: " and the message.
void LogStatic(std::string_view message);

}  // namespace halvex::app
