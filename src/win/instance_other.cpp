// Process services on POSIX systems: no elevation, and a single-instance
// guard made of an advisory lock on a per-user file, which the system drops
// when the process ends.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "win/error.hpp"
#include "win/process.hpp"

namespace halvex::win {

bool IsElevated() { return true; }

Status RunElevated(const std::string&, const std::vector<std::string>&) {
  return std::unexpected(NotSupported("elevation"));
}

bool IsOwnProcess(std::uint32_t pid) { return pid != 0 && pid == static_cast<std::uint32_t>(::getpid()); }

Result<std::string> ExecutablePath() {
  std::error_code ec;
  std::filesystem::path p = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return std::unexpected(HookError("executable path: " + ec.message()));
  return p.string();
}

namespace {

// The lock file of a guard: in the user's runtime folder when there is one,
// else in /tmp with the user id in its name.
std::string lockPath(const std::string& name) {
  std::string safe;
  for (char c : name) safe += (c == '/' || c == '\0') ? '_' : c;
  const char* run = std::getenv("XDG_RUNTIME_DIR");
  if (run != nullptr && run[0] == '/') {
    struct stat st {};
    if (::stat(run, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid()) {
      return std::string(run) + "/" + safe + ".lock";
    }
  }
  return "/tmp/" + safe + "-" + std::to_string(::getuid()) + ".lock";
}

// A held lock file, given back once: when released or when the last copy of
// the release function goes.
class LockFile {
 public:
  explicit LockFile(int fd) : fd_(fd) {}
  ~LockFile() { Release(); }
  LockFile(const LockFile&) = delete;
  LockFile& operator=(const LockFile&) = delete;
  void Release() {
    const int f = fd_.exchange(-1);
    if (f < 0) return;
    ::flock(f, LOCK_UN);
    ::close(f);
  }

 private:
  std::atomic<int> fd_;
};

}  // namespace

Result<Release> SingleInstance(const std::string& name) {
  const std::string path = lockPath(name);
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return std::unexpected(HookError("lock file " + path + ": " + std::strerror(errno)));
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::getuid()) {
    ::close(fd);
    return std::unexpected(HookError("lock file " + path + ": not a file of this user"));
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int err = errno;
    ::close(fd);
    if (err == EWOULDBLOCK) return std::unexpected(AlreadyRunning(name));
    return std::unexpected(HookError("lock file " + path + ": " + std::strerror(err)));
  }
  auto held = std::make_shared<LockFile>(fd);
  return Release([held] { held->Release(); });
}

}  // namespace halvex::win
