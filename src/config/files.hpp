// File operations behind the settings file, one implementation per platform.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/error.hpp"

namespace halvex::config::files {

// The user's configuration folder (not yet joined with the program's name).
Result<std::filesystem::path> UserConfigDir();

// The whole file. notFound is set when the failure is that the file does not exist.
Result<std::string> Read(const std::filesystem::path& p, bool& notFound);

// Creates the folder and any missing parents, readable only by the user.
Status MakeDirs(const std::filesystem::path& dir);

// Creates or truncates the file, readable only by the user, writes data and
// flushes it to the disk before closing.
Status WritePrivate(const std::filesystem::path& p, std::string_view data);

// Renames from onto to, replacing to (and, where the platform allows, makes
// the rename itself durable). While another program holds to without letting
// it be replaced (Windows: a scanner, indexer or sync client), tries again for
// about a second. When it fails, from is removed.
Status Replace(const std::filesystem::path& from, const std::filesystem::path& to);

// The file p names once every symbolic link on the way to it is followed; p
// itself when it is no link or does not exist.
Result<std::filesystem::path> FollowLinks(const std::filesystem::path& p);

// A file opened for appending: created readable only by the user when
// missing, never truncated, every write going to its end.
class AppendFile {
 public:
  AppendFile() = default;
  ~AppendFile() { Close(); }
  AppendFile(const AppendFile&) = delete;
  AppendFile& operator=(const AppendFile&) = delete;

  Status Open(const std::filesystem::path& p);
  bool IsOpen() const { return handle_ != kNone; }
  Status Write(std::string_view data);
  // The file's size now, 0 when unknown.
  std::uint64_t Size() const;
  void Close();

 private:
  static constexpr std::intptr_t kNone = -1;
  std::intptr_t handle_ = kNone;  // a descriptor, or a Windows handle
  std::filesystem::path path_;
};

// The path as UTF-8 text for messages.
std::string Display(const std::filesystem::path& p);

}  // namespace halvex::config::files
