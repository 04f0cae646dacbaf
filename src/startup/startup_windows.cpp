// Start at sign-in through the current user's "Run" key.
#include <windows.h>

#include <string>

#include "base/win32.hpp"
#include "config/files.hpp"
#include "startup/startup.hpp"

namespace halvex::startup {
namespace {

constexpr const wchar_t* kRunKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr const wchar_t* kValueName = L"HalvexAutoCorrect";

// The system's text for an error code as an error.
std::unexpected<Error> systemError(DWORD code) { return Fail(win32::SystemText(code)); }

LSTATUS openRun(REGSAM access, win32::RegKey& key) {
  return RegOpenKeyExW(HKEY_CURRENT_USER, kRunKey, 0, access, key.Put());
}

}  // namespace

Status Enable() {
  win32::RegKey key;
  if (const LSTATUS rc = openRun(KEY_SET_VALUE, key); rc != ERROR_SUCCESS) return systemError(rc);
  auto running = win32::ModulePath();
  if (!running) return systemError(running.error());
  // Run through HalvexAutoCorrect.com, register HalvexAutoCorrect.exe: the
  // console program would open a console window at every sign-in, and
  // closing that window would end the program.
  const std::wstring path = RunTarget(*running);
  if (path != *running && GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
    return Fail(config::files::Display(path) + " not found: only the windowed program can start at sign-in");
  }
  const std::wstring data = L"\"" + path + L"\"";
  const DWORD bytes = static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t));
  const LSTATUS rc = RegSetValueExW(key.get(), kValueName, 0, REG_SZ,
                                    reinterpret_cast<const BYTE*>(data.c_str()), bytes);
  if (rc != ERROR_SUCCESS) return systemError(rc);
  return {};
}

Status Disable() {
  win32::RegKey key;
  if (const LSTATUS rc = openRun(KEY_SET_VALUE, key); rc != ERROR_SUCCESS) return systemError(rc);
  const LSTATUS rc = RegDeleteValueW(key.get(), kValueName);
  if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND) return systemError(rc);
  return {};
}

bool Enabled() {
  win32::RegKey key;
  if (openRun(KEY_QUERY_VALUE, key) != ERROR_SUCCESS) return false;
  DWORD type = 0;
  DWORD bytes = 0;
  if (RegQueryValueExW(key.get(), kValueName, nullptr, &type, nullptr, &bytes) != ERROR_SUCCESS) {
    return false;
  }
  if (type != REG_SZ && type != REG_EXPAND_SZ) return false;
  std::wstring buf(bytes / sizeof(wchar_t) + 1, L'\0');
  DWORD got = static_cast<DWORD>(buf.size() * sizeof(wchar_t));
  if (RegQueryValueExW(key.get(), kValueName, nullptr, &type, reinterpret_cast<BYTE*>(buf.data()),
                       &got) != ERROR_SUCCESS) {
    return false;
  }
  return type == REG_SZ || type == REG_EXPAND_SZ;
}

}  // namespace halvex::startup
