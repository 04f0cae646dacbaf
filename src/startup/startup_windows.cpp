// Start at sign-in through the current user's "Run" key.
#include <windows.h>

#include <string>

#include "config/files.hpp"
#include "startup/startup.hpp"

namespace halvex::startup {
namespace {

constexpr const wchar_t* kRunKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr const wchar_t* kValueName = L"HalvexAutoCorrect";

// The system's text for an error code as an error.
std::unexpected<Error> systemError(DWORD code) { return Fail(config::files::systemText(code)); }

// Closes the key on every way out.
struct Key {
  HKEY h = nullptr;
  ~Key() {
    if (h != nullptr) RegCloseKey(h);
  }
};

LSTATUS openRun(REGSAM access, Key& key) {
  return RegOpenKeyExW(HKEY_CURRENT_USER, kRunKey, 0, access, &key.h);
}

// Full path of the running executable, however long.
Result<std::wstring> exePath() {
  std::wstring buf(MAX_PATH, L'\0');
  for (;;) {
    SetLastError(ERROR_SUCCESS);
    const DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
    if (n == 0) return systemError(GetLastError());
    if (n < buf.size()) {
      buf.resize(n);
      return buf;
    }
    if (buf.size() >= 32768) return systemError(ERROR_INSUFFICIENT_BUFFER);
    buf.resize(buf.size() * 2);
  }
}

}  // namespace

Status Enable() {
  Key key;
  if (const LSTATUS rc = openRun(KEY_SET_VALUE, key); rc != ERROR_SUCCESS) return systemError(rc);
  auto running = exePath();
  if (!running) return std::unexpected(running.error());
  // Run through HalvexAutoCorrect.com, register HalvexAutoCorrect.exe: the
  // console program would open a console window at every sign-in, and
  // closing that window would end the program.
  const std::wstring path = RunTarget(*running);
  if (path != *running && GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
    return Fail(config::files::display(path) + " not found: only the windowed program can start at sign-in");
  }
  const std::wstring data = L"\"" + path + L"\"";
  const DWORD bytes = static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t));
  const LSTATUS rc = RegSetValueExW(key.h, kValueName, 0, REG_SZ,
                                    reinterpret_cast<const BYTE*>(data.c_str()), bytes);
  if (rc != ERROR_SUCCESS) return systemError(rc);
  return {};
}

Status Disable() {
  Key key;
  if (const LSTATUS rc = openRun(KEY_SET_VALUE, key); rc != ERROR_SUCCESS) return systemError(rc);
  const LSTATUS rc = RegDeleteValueW(key.h, kValueName);
  if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND) return systemError(rc);
  return {};
}

bool Enabled() {
  Key key;
  if (openRun(KEY_QUERY_VALUE, key) != ERROR_SUCCESS) return false;
  DWORD type = 0;
  DWORD bytes = 0;
  if (RegQueryValueExW(key.h, kValueName, nullptr, &type, nullptr, &bytes) != ERROR_SUCCESS) {
    return false;
  }
  if (type != REG_SZ && type != REG_EXPAND_SZ) return false;
  std::wstring buf(bytes / sizeof(wchar_t) + 1, L'\0');
  DWORD got = static_cast<DWORD>(buf.size() * sizeof(wchar_t));
  if (RegQueryValueExW(key.h, kValueName, nullptr, &type, reinterpret_cast<BYTE*>(buf.data()),
                       &got) != ERROR_SUCCESS) {
    return false;
  }
  return type == REG_SZ || type == REG_EXPAND_SZ;
}

}  // namespace halvex::startup
