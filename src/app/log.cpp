#include "app/log.hpp"

#include <chrono>
#include <cstdio>
#include <ctime>

#include "config/files.hpp"

namespace halvex::app {

namespace {
// std::localtime shares one static result; stamps are made under this lock.
std::mutex& timeMu() {
  static std::mutex mu;
  return mu;
}
}  // namespace

std::string TimeOfDay(std::int64_t unixNanos) {
  const std::time_t secs = static_cast<std::time_t>(unixNanos / 1000000000);
  const long micros = static_cast<long>((unixNanos % 1000000000) / 1000);
  int h = 0, m = 0, s = 0;
  {
    std::lock_guard lk(timeMu());
    if (const std::tm* t = std::localtime(&secs)) {
      h = t->tm_hour;
      m = t->tm_min;
      s = t->tm_sec;
    }
  }
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d.%06ld", h, m, s, micros);
  return buf;
}

Result<std::shared_ptr<Logger>> Logger::Open(const std::filesystem::path& path) {
  std::error_code ec;
  const bool exists = std::filesystem::exists(path, ec);
  if (!exists) {
    // Create the file empty with owner-only access; appending below never truncates.
    if (auto st = config::files::writePrivate(path, ""); !st) return std::unexpected(st.error());
  }
  auto l = std::make_shared<Logger>();
  l->out_.open(path, std::ios::out | std::ios::app | std::ios::binary);
  if (!l->out_) return Fail("open " + config::files::display(path) + ": cannot open for appending");
  l->on_ = true;
  return l;
}

void Logger::Line(std::string_view message) {
  if (!on_) return;
  const auto now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
  std::string line = TimeOfDay(now);
  line.reserve(line.size() + 1 + message.size() + 1);
  line += ' ';
  line += message;
  line += '\n';
  std::lock_guard lk(mu_);
  out_.write(line.data(), static_cast<std::streamsize>(line.size()));
  out_.flush();
}

void logStatic(std::string_view message) {
  std::string line = "autocorrect: ";
  line += message;
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

}  // namespace halvex::app
