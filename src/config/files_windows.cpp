#include <windows.h>

#include <algorithm>

#include "base/win32.hpp"
#include "config/files.hpp"

namespace halvex::config::files {
namespace {

std::unexpected<Error> sysFail(std::string_view op, const std::filesystem::path& p, DWORD code) {
  return Fail(std::string(op) + " " + Display(p) + ": " + win32::SystemText(code));
}

}  // namespace

Result<std::filesystem::path> UserConfigDir() {
  const DWORD n = GetEnvironmentVariableW(L"APPDATA", nullptr, 0);
  if (n <= 1) return Fail("%AppData% is not defined");
  std::wstring w(n, L'\0');
  const DWORD got = GetEnvironmentVariableW(L"APPDATA", w.data(), n);
  if (got == 0 || got >= n) return Fail("%AppData% is not defined");
  w.resize(got);
  return std::filesystem::path(w);
}

Result<std::string> Read(const std::filesystem::path& p, bool& notFound) {
  notFound = false;
  const win32::Kernel h(CreateFileW(p.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                   nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!h) {
    const DWORD err = GetLastError();
    notFound = err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND;
    return sysFail("open", p, err);
  }
  std::string data;
  char buf[65536];
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(h.get(), buf, sizeof buf, &got, nullptr)) return sysFail("read", p, GetLastError());
    if (got == 0) break;
    data.append(buf, got);
  }
  return data;
}

Status MakeDirs(const std::filesystem::path& dir) {
  const DWORD attr = GetFileAttributesW(dir.c_str());
  if (attr != INVALID_FILE_ATTRIBUTES) {
    if (attr & FILE_ATTRIBUTE_DIRECTORY) return {};
    return Fail("mkdir " + Display(dir) + ": not a directory");
  }
  const std::filesystem::path parent = dir.parent_path();
  if (!parent.empty() && parent != dir) {
    if (auto r = MakeDirs(parent); !r) return r;
  }
  if (!CreateDirectoryW(dir.c_str(), nullptr)) {
    const DWORD err = GetLastError();
    if (err == ERROR_ALREADY_EXISTS) return {};
    return sysFail("mkdir", dir, err);
  }
  return {};
}

Status WritePrivate(const std::filesystem::path& p, std::string_view data) {
  win32::Kernel h(CreateFileW(p.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                              nullptr));
  if (!h) return sysFail("open", p, GetLastError());
  std::size_t done = 0;
  while (done < data.size()) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(data.size() - done, 1u << 20));
    DWORD wrote = 0;
    if (!WriteFile(h.get(), data.data() + done, chunk, &wrote, nullptr)) return sysFail("write", p, GetLastError());
    done += wrote;
  }
  // The text must be on the disk before a rename makes it the settings file.
  if (!FlushFileBuffers(h.get())) return sysFail("flush", p, GetLastError());
  // Closed here rather than by the wrapper: a failed close is a failed write.
  if (!CloseHandle(h.release())) return sysFail("close", p, GetLastError());
  return {};
}

namespace {

// A virus scanner, the search indexer or a sync client may hold the settings
// file for a moment without letting others delete it: the rename is refused
// with one of these, and succeeds once the file is let go.
bool busyError(DWORD err) {
  return err == ERROR_ACCESS_DENIED || err == ERROR_SHARING_VIOLATION || err == ERROR_LOCK_VIOLATION ||
         err == ERROR_USER_MAPPED_FILE;
}

// How long Replace keeps trying while the file is busy, and how often.
constexpr DWORD kBusyForMs = 1000;
constexpr DWORD kRetryEveryMs = 50;

}  // namespace

// Tries the rename for about a second while the file is busy; when it still
// fails, the new text is removed and the error is the last one the system gave.
Status Replace(const std::filesystem::path& from, const std::filesystem::path& to) {
  const ULONGLONG start = GetTickCount64();
  for (;;) {
    if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return {};
    const DWORD err = GetLastError();
    if (!busyError(err) || GetTickCount64() - start >= kBusyForMs) {
      DeleteFileW(from.c_str());
      return Fail("rename " + Display(from) + " " + Display(to) + ": " + win32::SystemText(err));
    }
    Sleep(kRetryEveryMs);
  }
}

Result<std::filesystem::path> FollowLinks(const std::filesystem::path& p) {
  const DWORD attr = GetFileAttributesW(p.c_str());
  if (attr == INVALID_FILE_ATTRIBUTES || (attr & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return p;
  // Opening the link opens its target; the system names the file it reached.
  const win32::Kernel h(CreateFileW(p.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!h) {
    const DWORD err = GetLastError();
    // A link to a file that is not there yet: write where it points.
    if (err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND) {
      std::error_code ec;
      const std::filesystem::path target = std::filesystem::read_symlink(p, ec);
      if (!ec) return target.is_absolute() ? target : p.parent_path() / target;
    }
    return sysFail("open", p, err);
  }
  std::wstring buf(32768, L'\0');
  const DWORD n = GetFinalPathNameByHandleW(h.get(), buf.data(), static_cast<DWORD>(buf.size()), FILE_NAME_NORMALIZED);
  const DWORD err = GetLastError();
  if (n == 0 || n >= buf.size()) return sysFail("resolve", p, err);
  buf.resize(n);
  return std::filesystem::path(buf);
}

Status AppendFile::Open(const std::filesystem::path& p) {
  Close();
  // OPEN_ALWAYS never truncates; FILE_APPEND_DATA alone makes every write go
  // to the end. A new file inherits the settings folder's access, which is
  // the user's own profile.
  HANDLE h = CreateFileW(p.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return sysFail("open", p, GetLastError());
  handle_ = reinterpret_cast<std::intptr_t>(h);
  path_ = p;
  return {};
}

Status AppendFile::Write(std::string_view data) {
  if (handle_ == kNone) return Fail("write " + Display(path_) + ": not open");
  HANDLE h = reinterpret_cast<HANDLE>(handle_);
  std::size_t done = 0;
  while (done < data.size()) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(data.size() - done, 1u << 20));
    DWORD wrote = 0;
    if (!WriteFile(h, data.data() + done, chunk, &wrote, nullptr)) return sysFail("write", path_, GetLastError());
    done += wrote;
  }
  return {};
}

std::uint64_t AppendFile::Size() const {
  LARGE_INTEGER sz{};
  if (handle_ == kNone || !GetFileSizeEx(reinterpret_cast<HANDLE>(handle_), &sz)) return 0;
  return static_cast<std::uint64_t>(sz.QuadPart);
}

void AppendFile::Close() {
  if (handle_ == kNone) return;
  CloseHandle(reinterpret_cast<HANDLE>(handle_));
  handle_ = kNone;
}

std::string Display(const std::filesystem::path& p) { return win32::Narrow(p.native()); }

}  // namespace halvex::config::files
