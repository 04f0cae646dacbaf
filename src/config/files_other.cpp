/*
 * Does the settings file's disk work through POSIX calls and turns each failed call into an Error
 * carrying the operation, the path and the system's text. A save is meant to run in order:
 * MakeDirs for the folder, WritePrivate for a new file beside the old one, then Replace to rename
 * it into place, so a reader finds either the old text or the new. FollowLinks gives the real
 * target first, since a rename onto a link would replace the link itself. AppendFile stands apart
 * and keeps one descriptor open between writes.
 */
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "config/files.hpp"

namespace halvex::config::files {
namespace {

// Takes the error number as an argument because a close or unlink made before the report could
// overwrite errno.
std::unexpected<Error> sysFail(std::string_view op, const std::filesystem::path& p, int err) {
  return Fail(std::string(op) + " " + p.string() + ": " + std::strerror(err));
}

}  // namespace

Result<std::filesystem::path> UserConfigDir() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  // An empty variable counts as unset and falls through to HOME, while a relative one is an error
  // and does not fall back.
  if (xdg != nullptr && *xdg != '\0') {
    if (xdg[0] != '/') return Fail("path in $XDG_CONFIG_HOME is relative");
    return std::filesystem::path(xdg);
  }
  const char* home = std::getenv("HOME");
  if (home == nullptr || *home == '\0') return Fail("neither $XDG_CONFIG_HOME nor $HOME are defined");
  return std::filesystem::path(home) / ".config";
}

Result<std::string> Read(const std::filesystem::path& p, bool& notFound) {
  notFound = false;
  const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    const int err = errno;
    // Only ENOENT counts as missing; a refused permission, for instance, leaves notFound false.
    notFound = err == ENOENT;
    return sysFail("open", p, err);
  }
  std::string data;
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      ::close(fd);
      return sysFail("read", p, err);
    }
    if (n == 0) break;
    data.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return data;
}

Status MakeDirs(const std::filesystem::path& dir) {
  struct stat st {};
  if (::stat(dir.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return {};
    return Fail("mkdir " + dir.string() + ": not a directory");
  }
  const std::filesystem::path parent = dir.parent_path();
  // The recursion ends at the first folder that exists. An empty parent (a bare relative name) or
  // a parent equal to dir (the root) also stops it.
  if (!parent.empty() && parent != dir) {
    if (auto r = MakeDirs(parent); !r) return r;
  }
  if (::mkdir(dir.c_str(), 0700) != 0) {
    const int err = errno;
    // Someone else may have created it meanwhile.
    if (err == EEXIST && ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return {};
    return sysFail("mkdir", dir, err);
  }
  return {};
}

Status WritePrivate(const std::filesystem::path& p, std::string_view data) {
  const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return sysFail("open", p, errno);
  std::size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      ::close(fd);
      return sysFail("write", p, err);
    }
    // A write may take fewer bytes than asked, so the loop goes on from done.
    done += static_cast<std::size_t>(n);
  }
  // The text must be on the disk before a rename makes it the settings file.
  if (::fsync(fd) != 0) {
    const int err = errno;
    ::close(fd);
    return sysFail("fsync", p, err);
  }
  if (::close(fd) != 0) return sysFail("close", p, errno);
  return {};
}

Status Replace(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) {
    const int err = errno;
    ::unlink(from.c_str());
    return Fail("rename " + from.string() + " " + to.string() + ": " + std::strerror(err));
  }
  // The new name lives in the folder: flush it too (best effort).
  std::filesystem::path dir = to.parent_path();
  // A bare file name has an empty parent, which open would reject; its folder is the current one.
  if (dir.empty()) dir = ".";
  const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    (void)::fsync(dfd);
    ::close(dfd);
  }
  return {};
}

Result<std::filesystem::path> FollowLinks(const std::filesystem::path& p) {
  std::filesystem::path cur = p;
  // The limit ends link cycles: a chain of 39 links resolves, the 40th gives ELOOP.
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (::lstat(cur.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return cur;
    std::string buf(4096, '\0');
    const ssize_t n = ::readlink(cur.c_str(), buf.data(), buf.size());
    if (n < 0) return sysFail("readlink", cur, errno);
    buf.resize(static_cast<std::size_t>(n));
    const std::filesystem::path next(buf);
    // A relative target counts from the link's own folder: /a/b/link holding ../c becomes
    // /a/b/../c.
    cur = next.is_absolute() ? next : cur.parent_path() / next;
  }
  return sysFail("readlink", p, ELOOP);
}

Status AppendFile::Open(const std::filesystem::path& p) {
  // Releases an earlier descriptor, so an object can be reopened; if the open below fails, it
  // stays closed.
  Close();
  // O_CREAT without O_TRUNC: a file that exists keeps its lines.
  const int fd = ::open(p.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return sysFail("open", p, errno);
  handle_ = fd;
  path_ = p;
  return {};
}

// On an error part of data may already be in the file.
Status AppendFile::Write(std::string_view data) {
  if (handle_ == kNone) return Fail("write " + path_.string() + ": not open");
  const int fd = static_cast<int>(handle_);
  std::size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return sysFail("write", path_, errno);
    }
    done += static_cast<std::size_t>(n);
  }
  return {};
}

std::uint64_t AppendFile::Size() const {
  struct stat st {};
  if (handle_ == kNone || ::fstat(static_cast<int>(handle_), &st) != 0) return 0;
  return static_cast<std::uint64_t>(st.st_size);
}

void AppendFile::Close() {
  if (handle_ == kNone) return;
  ::close(static_cast<int>(handle_));
  // Makes a second Close, such as the destructor's, do nothing.
  handle_ = kNone;
}

std::string Display(const std::filesystem::path& p) { return p.string(); }

}  // namespace halvex::config::files
