/*
 * Log lines pass from the calling threads to one writer thread through a queue guarded by mu_.
 * Line stamps and queues, writer takes the whole queue at once and does the file work, and Flush
 * compares two counters, queued_ and written_, to see its lines finished. Lines are kept only
 * after Open succeeds; Close lets the writer drain the queue, then joins it.
 */
#include "app/log.hpp"

#include <chrono>
#include <cstdio>
#include <ctime>

#include "base/output.hpp"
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
  // 1234567890 ns gives second 1 and 234567 microseconds; the last 890 ns are cut off, not
  // rounded.
  const long micros = static_cast<long>((unixNanos % 1000000000) / 1000);
  int h = 0, m = 0, s = 0;
  {
    std::lock_guard lk(timeMu());
    // If the conversion fails, the stamp reads 00:00:00 plus the microseconds.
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

namespace {

std::string stamped(std::string_view message) {
  const auto now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
  std::string line = TimeOfDay(now);
  line.reserve(line.size() + 1 + message.size() + 1);
  line += ' ';
  line += message;
  line += '\n';
  return line;
}

}  // namespace

std::filesystem::path RotatedLog(const std::filesystem::path& path) {
  std::filesystem::path old = path;
  old += ".1";
  return old;
}

Result<std::shared_ptr<Logger>> Logger::Open(const std::filesystem::path& path, std::uint64_t cap) {
  auto l = std::make_shared<Logger>();
  if (auto st = l->file_.Open(path); !st) return std::unexpected(st.error());
  l->path_ = path;
  l->cap_ = cap;
  l->on_ = true;
  // Started last, since writer reads path_, cap_ and file_ without a lock. It gets a raw pointer:
  // a shared one would keep the logger alive, so the destructor that joins the thread would not
  // run.
  l->thread_ = std::thread([p = l.get()] { p->writer(); });
  return l;
}

Logger::~Logger() { Close(); }

void Logger::Line(std::string_view message) {
  if (!on_) return;
  std::string line = stamped(message);
  {
    std::lock_guard lk(mu_);
    if (closing_) return;
    if (queue_.size() >= kLogBacklog) {
      ++dropped_;
      return;
    }
    queue_.push_back(std::move(line));
    ++queued_;
  }
  cv_.notify_one();
}

void Logger::Flush() {
  if (!on_) return;
  std::unique_lock lk(mu_);
  // Fixed on entry, so lines queued later do not prolong the wait.
  const std::uint64_t want = queued_;
  doneCv_.wait(lk, [&] { return written_ >= want; });
}

void Logger::Close() {
  {
    std::lock_guard lk(mu_);
    if (closing_) return;
    closing_ = true;
  }
  cv_.notify_one();
  if (thread_.joinable()) thread_.join();
  {
    std::lock_guard lk(mu_);
    written_ = queued_;
  }
  doneCv_.notify_all();
}

void Logger::writer() {
  std::vector<std::string> batch;
  std::string text;
  for (;;) {
    std::uint64_t dropped = 0;
    bool last = false;
    {
      std::unique_lock lk(mu_);
      cv_.wait(lk, [&] { return closing_ || !queue_.empty(); });
      batch.swap(queue_);
      dropped = dropped_;
      dropped_ = 0;
      // Read under the same lock as the swap: once closing_ is set Line adds nothing, so this
      // batch is the final one.
      last = closing_;
    }
    text.clear();
    for (const std::string& l : batch) text += l;
    if (dropped > 0) text += stamped("log: " + std::to_string(dropped) + " lines dropped, the writer fell behind");
    if (!text.empty()) {
      if (auto st = file_.Write(text); !st) LogStatic("log: " + st.error().message());
      // Checked after the write, so the file may pass cap_ by up to one batch.
      if (file_.Size() >= cap_) {
        // The full file becomes the old one; a new one starts.
        file_.Close();
        if (auto st = config::files::Replace(path_, RotatedLog(path_)); !st) LogStatic("log: " + st.error().message());
        if (auto st = file_.Open(path_); !st) LogStatic("log: " + st.error().message());
      }
    }
    {
      std::lock_guard lk(mu_);
      // Counted even when the write failed, or Flush would keep waiting.
      written_ += batch.size();
    }
    doneCv_.notify_all();
    batch.clear();
    if (last) break;
  }
  file_.Close();
}

void LogStatic(std::string_view message) {
  WriteErrLine("autocorrect: " + std::string(message));
}

}  // namespace halvex::app
