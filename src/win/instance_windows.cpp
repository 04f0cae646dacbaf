// Process services of the tray application: elevation, the elevated
// relaunch, the executable's path and the single-instance guard.
//
// The guard is a named mutex in the local namespace of the user's logon. The
// copy that relaunches itself elevated gives the guard back before it asks for
// the relaunch (and takes it again when the relaunch does not happen), so the
// elevated copy finds it free.
#include "win/api_windows.hpp"
#include "base/win32.hpp"

#include <shellapi.h>

namespace halvex::win {
namespace {

Release releaser(HANDLE h) {
  auto done = std::make_shared<std::once_flag>();
  return [h, done] {
    std::call_once(*done, [h] {
      ReleaseMutex(h);
      CloseHandle(h);
    });
  };
}

}  // namespace

bool IsElevated() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), kTokenQuery, &token)) return false;
  DWORD elevated = 0;
  DWORD len = 0;
  const BOOL ok = GetTokenInformation(token, static_cast<TOKEN_INFORMATION_CLASS>(kTokenElevation), &elevated,
                                      sizeof elevated, &len);
  CloseHandle(token);
  return ok && elevated != 0;
}

Status RunElevated(const std::string& path, const std::vector<std::string>& args) {
  const std::optional<std::string> params = elevationParams(args);
  const utf16Ptr file(path);
  const utf16Ptr par(params ? *params : std::string());
  SetLastError(0);
  HINSTANCE r = ShellExecuteW(nullptr, L"runas", file.get(), params ? par.get() : nullptr, nullptr, SW_HIDE);
  const DWORD err = GetLastError();
  if (reinterpret_cast<INT_PTR>(r) > 32) return {};
  return std::unexpected(sysError("elevation declined or unavailable: ", err));
}

Result<std::string> ExecutablePath() {
  auto path = win32::ModulePath();
  if (path) return win32::Narrow(*path);
  if (path.error() == ERROR_INSUFFICIENT_BUFFER) return std::unexpected(HookError("GetModuleFileName: path too long"));
  return std::unexpected(sysError("GetModuleFileName: ", path.error()));
}

Result<Release> SingleInstance(const std::string& name) {
  const utf16Ptr n(name);
  SetLastError(0);
  HANDLE h = CreateMutexW(nullptr, TRUE, n.get());
  const DWORD err = GetLastError();
  if (h == nullptr) {
    // The guard exists but may not be opened: an elevated copy holds it.
    if (err == ERROR_ACCESS_DENIED && n.get() != nullptr) return std::unexpected(AlreadyRunning(name));
    return std::unexpected(sysError("CreateMutex: ", err));
  }
  if (err == kErrorAlreadyExists) {
    // The handle stays open until the process ends.
    return std::unexpected(AlreadyRunning(name));
  }
  return releaser(h);
}

}  // namespace halvex::win
