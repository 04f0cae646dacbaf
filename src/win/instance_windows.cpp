// Process services of the tray application: elevation, the elevated
// relaunch, the executable's path and the single-instance guard.
//
// The guard is a named mutex in the local namespace of the user's logon. The
// copy that relaunches itself elevated gives the guard back before it asks for
// the relaunch (and takes it again when the relaunch does not happen), so the
// elevated copy finds it free.
#include "win/api_windows.hpp"

#include <objbase.h>
#include <shellapi.h>

#include <memory>
#include <mutex>
#include <optional>

#include "base/win32.hpp"
#include "win/error.hpp"
#include "win/process.hpp"

namespace halvex::win {
namespace {

// The parameters of the elevated relaunch: the arguments joined with single
// spaces (no quoting), or none when the list or its first element is empty.
std::optional<std::string> elevationParams(const std::vector<std::string>& args) {
  if (args.empty() || args.front().empty()) return std::nullopt;
  std::string s;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (i > 0) s += ' ';
    s += args[i];
  }
  return s;
}

// The held guard: released and closed once, when asked or when the last copy
// of the release function goes.
class HeldMutex {
 public:
  explicit HeldMutex(win32::Kernel h) : h_(std::move(h)) {}
  ~HeldMutex() { release(); }
  HeldMutex(const HeldMutex&) = delete;
  HeldMutex& operator=(const HeldMutex&) = delete;
  void release() {
    std::call_once(once_, [this] {
      ReleaseMutex(h_.get());
      h_.reset();
    });
  }

 private:
  win32::Kernel h_;
  std::once_flag once_;
};

}  // namespace

bool IsElevated() {
  win32::Kernel token;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.Put())) return false;
  TOKEN_ELEVATION elevation{};
  DWORD len = 0;
  const BOOL ok = GetTokenInformation(token.get(), TokenElevation, &elevation, sizeof elevation, &len);
  return ok && elevation.TokenIsElevated != 0;
}

Status RunElevated(const std::string& path, const std::vector<std::string>& args) {
  const std::optional<std::string> params = elevationParams(args);
  const Utf16Ptr file(path);
  const Utf16Ptr par(params ? *params : std::string());
  // ShellExecute may hand the work to shell extensions, which need COM on
  // this thread (the tray's has it already; then this only counts once more).
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  SetLastError(0);
  HINSTANCE r = ShellExecuteW(nullptr, L"runas", file.get(), params ? par.get() : nullptr, nullptr, SW_HIDE);
  const DWORD err = GetLastError();
  if (SUCCEEDED(com)) CoUninitialize();
  if (reinterpret_cast<INT_PTR>(r) > 32) return {};
  return std::unexpected(SysError("elevation declined or unavailable: ", err));
}

Result<std::string> ExecutablePath() {
  auto path = win32::ModulePath();
  if (path) return win32::Narrow(*path);
  if (path.error() == ERROR_INSUFFICIENT_BUFFER) return std::unexpected(HookError("GetModuleFileName: path too long"));
  return std::unexpected(SysError("GetModuleFileName: ", path.error()));
}

bool IsOwnProcess(std::uint32_t pid) { return pid != 0 && pid == GetCurrentProcessId(); }

Result<Release> SingleInstance(const std::string& name) {
  const Utf16Ptr n(name);
  SetLastError(0);
  win32::Kernel h(CreateMutexW(nullptr, TRUE, n.get()));
  const DWORD err = GetLastError();
  if (!h) {
    // The guard exists but may not be opened: an elevated copy holds it.
    if (err == ERROR_ACCESS_DENIED && n.get() != nullptr) return std::unexpected(AlreadyRunning(name));
    return std::unexpected(SysError("CreateMutex: ", err));
  }
  if (err == ERROR_ALREADY_EXISTS) return std::unexpected(AlreadyRunning(name));
  auto held = std::make_shared<HeldMutex>(std::move(h));
  return Release([held] { held->release(); });
}

}  // namespace halvex::win
