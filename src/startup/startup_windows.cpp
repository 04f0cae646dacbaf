// Start at sign-in on Windows: the current user's "Run" key, or a task of the
// Task Scheduler (its XML in task.cpp) with a logon trigger and the highest
// run level.
#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>
// The COM interfaces of the Task Scheduler 2.0, their identifiers defined here.
#include <initguid.h>
#include <taskschd.h>

#include <string>
#include <utility>

#include "base/win32.hpp"
#include "config/files.hpp"
#include "startup/startup.hpp"
#include "startup/task.hpp"

namespace halvex::startup {
namespace {

constexpr const wchar_t* kRunKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr const wchar_t* kValueName = L"HalvexAutoCorrect";

// The system's text for an error code as an error.
std::unexpected<Error> systemError(DWORD code) { return Fail(win32::SystemText(code)); }

// A COM call's failure, the system's text after the prefix.
std::unexpected<Error> comError(std::string_view what, HRESULT hr) {
  const DWORD code = HRESULT_FACILITY(hr) == FACILITY_WIN32 ? HRESULT_CODE(hr) : static_cast<DWORD>(hr);
  return Fail("scheduled task: " + std::string(what) + ": " + win32::SystemText(code));
}

LSTATUS openRun(REGSAM access, win32::RegKey& key) {
  return RegOpenKeyExW(HKEY_CURRENT_USER, kRunKey, 0, access, key.Put());
}

// The program a registration starts: the windowed twin of the running one.
Result<std::wstring> target() {
  auto running = win32::ModulePath();
  if (!running) return systemError(running.error());
  // Run through HalvexAutoCorrect.com, register HalvexAutoCorrect.exe: the
  // console program would open a console window at every sign-in, and
  // closing that window would end the program.
  std::wstring path = RunTarget(*running);
  if (path != *running && GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
    return Fail(config::files::Display(path) + " not found: only the windowed program can start at sign-in");
  }
  return path;
}

// Whether the program a registration starts lives under Program Files or the
// Windows folder, where only administrators may write: only such a program
// may be started with administrator rights and no prompt.
bool protectedPlace() {
  auto path = target();
  if (!path) return false;
  const std::wstring file = *path;
  // Program Files, Program Files (x86) and the Windows folder, written out
  // here: the import library that also defines them clashes with oleacc's.
  static constexpr KNOWNFOLDERID kAdminOnly[] = {
      {0x905e63b6, 0xc1bf, 0x494e, {0xb2, 0x9c, 0x65, 0xb7, 0x32, 0xd3, 0xd2, 0x1a}},
      {0x7c5a40ef, 0xa0fb, 0x4bfc, {0x87, 0x4a, 0xc0, 0xf2, 0xe0, 0xb9, 0xfa, 0x8e}},
      {0xf38bf404, 0x1d43, 0x42f2, {0x93, 0x05, 0x67, 0xde, 0x0b, 0x28, 0xfc, 0x23}},
  };
  for (const KNOWNFOLDERID& id : kAdminOnly) {
    PWSTR dir = nullptr;
    const HRESULT hr = SHGetKnownFolderPath(id, 0, nullptr, &dir);
    std::wstring prefix = SUCCEEDED(hr) && dir != nullptr ? std::wstring(dir) : std::wstring();
    CoTaskMemFree(dir);
    if (prefix.empty()) continue;
    if (prefix.back() != L'\\') prefix += L'\\';
    if (file.size() > prefix.size() &&
        CompareStringOrdinal(file.c_str(), static_cast<int>(prefix.size()), prefix.c_str(),
                             static_cast<int>(prefix.size()), TRUE) == CSTR_EQUAL) {
      return true;
    }
  }
  return false;
}

// --- the process token --------------------------------------------------------

bool elevated() {
  win32::Kernel token;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.Put())) return false;
  TOKEN_ELEVATION e{};
  DWORD len = 0;
  return GetTokenInformation(token.get(), TokenElevation, &e, sizeof e, &len) && e.TokenIsElevated != 0;
}

// An administrator: elevated now, or holding the filtered token of one (UAC
// on), or a member of Administrators (UAC off).
bool admin() {
  if (elevated()) return true;
  win32::Kernel token;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.Put())) return false;
  TOKEN_ELEVATION_TYPE type{};
  DWORD len = 0;
  if (GetTokenInformation(token.get(), TokenElevationType, &type, sizeof type, &len) &&
      type == TokenElevationTypeLimited) {
    return true;
  }
  SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
  PSID admins = nullptr;
  if (!AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0,
                                &admins)) {
    return false;
  }
  BOOL member = FALSE;
  const BOOL ok = CheckTokenMembership(nullptr, admins, &member);
  FreeSid(admins);
  return ok && member;
}

// The user as "DOMAIN\name", from the process token.
Result<std::wstring> account() {
  win32::Kernel token;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.Put())) return systemError(GetLastError());
  DWORD len = 0;
  GetTokenInformation(token.get(), TokenUser, nullptr, 0, &len);
  std::string buf(len, '\0');
  if (!GetTokenInformation(token.get(), TokenUser, buf.data(), len, &len)) return systemError(GetLastError());
  const PSID sid = reinterpret_cast<TOKEN_USER*>(buf.data())->User.Sid;
  wchar_t name[256];
  wchar_t domain[256];
  DWORD nameLen = 256;
  DWORD domainLen = 256;
  SID_NAME_USE use{};
  if (!LookupAccountSidW(nullptr, sid, name, &nameLen, domain, &domainLen, &use)) return systemError(GetLastError());
  std::wstring out(domain, domainLen);
  if (!out.empty()) out += L'\\';
  return out.append(name, nameLen);
}

// --- the Run value --------------------------------------------------------------

Status writeRunValue() {
  win32::RegKey key;
  if (const LSTATUS rc = openRun(KEY_SET_VALUE, key); rc != ERROR_SUCCESS) return systemError(rc);
  auto path = target();
  if (!path) return std::unexpected(path.error());
  const std::wstring data = L"\"" + *path + L"\" " + win32::Widen(kSignInArg);
  const DWORD bytes = static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t));
  const LSTATUS rc = RegSetValueExW(key.get(), kValueName, 0, REG_SZ,
                                    reinterpret_cast<const BYTE*>(data.c_str()), bytes);
  if (rc != ERROR_SUCCESS) return systemError(rc);
  return {};
}

Status deleteRunValue() {
  win32::RegKey key;
  if (const LSTATUS rc = openRun(KEY_SET_VALUE, key); rc != ERROR_SUCCESS) return systemError(rc);
  const LSTATUS rc = RegDeleteValueW(key.get(), kValueName);
  if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND) return systemError(rc);
  return {};
}

bool runValueThere() {
  win32::RegKey key;
  if (openRun(KEY_QUERY_VALUE, key) != ERROR_SUCCESS) return false;
  DWORD type = 0;
  DWORD bytes = 0;
  if (RegQueryValueExW(key.get(), kValueName, nullptr, &type, nullptr, &bytes) != ERROR_SUCCESS) {
    return false;
  }
  return type == REG_SZ || type == REG_EXPAND_SZ;
}

// --- the task --------------------------------------------------------------------

// A COM interface pointer, released by its owner.
template <typename T>
class Com {
 public:
  Com() = default;
  ~Com() { reset(); }
  Com(const Com&) = delete;
  Com& operator=(const Com&) = delete;
  T* operator->() const { return p_; }
  T* get() const { return p_; }
  T** Put() {
    reset();
    return &p_;
  }
  void** PutVoid() { return reinterpret_cast<void**>(Put()); }

 private:
  void reset() {
    if (p_ != nullptr) p_->Release();
    p_ = nullptr;
  }
  T* p_ = nullptr;
};

class Bstr {
 public:
  explicit Bstr(const std::wstring& s) : b_(SysAllocStringLen(s.data(), static_cast<UINT>(s.size()))) {}
  ~Bstr() { SysFreeString(b_); }
  Bstr(const Bstr&) = delete;
  Bstr& operator=(const Bstr&) = delete;
  operator BSTR() const { return b_; }  // NOLINT(google-explicit-constructor): passed straight to COM

 private:
  BSTR b_;
};

// COM for the calling thread, for as long as the object lives. A thread that
// already has COM in another model keeps it.
class ComScope {
 public:
  ComScope() : hr_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
  ~ComScope() {
    if (SUCCEEDED(hr_)) CoUninitialize();
  }
  ComScope(const ComScope&) = delete;
  ComScope& operator=(const ComScope&) = delete;

 private:
  HRESULT hr_;
};

std::wstring taskName(const std::wstring& user) { return win32::Widen(TaskName(win32::Narrow(user))); }

// The root folder of the local Task Scheduler.
Status rootFolder(Com<ITaskService>& svc, Com<ITaskFolder>& folder) {
  HRESULT hr = CoCreateInstance(CLSID_TaskScheduler, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskService, svc.PutVoid());
  if (FAILED(hr)) return comError("the Task Scheduler is not available", hr);
  VARIANT none;
  VariantInit(&none);
  hr = svc->Connect(none, none, none, none);
  if (FAILED(hr)) return comError("connecting to the Task Scheduler", hr);
  hr = svc->GetFolder(Bstr(L"\\"), folder.Put());
  if (FAILED(hr)) return comError("opening the task folder", hr);
  return {};
}

bool taskThere() {
  ComScope com;
  auto user = account();
  if (!user) return false;
  Com<ITaskService> svc;
  Com<ITaskFolder> folder;
  if (!rootFolder(svc, folder)) return false;
  Com<IRegisteredTask> task;
  const HRESULT hr = folder->GetTask(Bstr(taskName(*user)), task.Put());
  // A task this process may not read is still there.
  return SUCCEEDED(hr) || hr == E_ACCESSDENIED;
}

Status createTask() {
  ComScope com;
  auto user = account();
  if (!user) return std::unexpected(user.error());
  auto path = target();
  if (!path) return std::unexpected(path.error());
  Com<ITaskService> svc;
  Com<ITaskFolder> folder;
  if (Status st = rootFolder(svc, folder); !st) return st;

  std::wstring dir;
  if (const std::size_t slash = path->find_last_of(L'\\'); slash != std::wstring::npos) dir = path->substr(0, slash);
  const std::string xml =
      TaskXml(win32::Narrow(*user), win32::Narrow(*path), kSignInArg, win32::Narrow(dir));

  VARIANT userId;
  VariantInit(&userId);
  userId.vt = VT_BSTR;
  userId.bstrVal = SysAllocString(user->c_str());
  VARIANT none;
  VariantInit(&none);
  Com<IRegisteredTask> registered;
  const HRESULT hr = folder->RegisterTask(Bstr(taskName(*user)), Bstr(win32::Widen(xml)), TASK_CREATE_OR_UPDATE,
                                          userId, none, TASK_LOGON_INTERACTIVE_TOKEN, none, registered.Put());
  VariantClear(&userId);
  if (hr == E_ACCESSDENIED) return Fail("scheduled task: only a program with administrator rights can create it");
  if (FAILED(hr)) return comError("registering the task", hr);
  return {};
}

Status deleteTask() {
  ComScope com;
  auto user = account();
  if (!user) return std::unexpected(user.error());
  Com<ITaskService> svc;
  Com<ITaskFolder> folder;
  if (Status st = rootFolder(svc, folder); !st) return st;
  const HRESULT hr = folder->DeleteTask(Bstr(taskName(*user)), 0);
  if (hr == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) || hr == HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND)) return {};
  if (FAILED(hr)) return comError("deleting the task", hr);
  return {};
}

// "startup on|off --task" with administrator rights, through the UAC prompt;
// waits for it to end.
Status elevatedTask(bool on) {
  auto path = target();
  if (!path) return std::unexpected(path.error());
  const std::wstring params = on ? L"startup on --task" : L"startup off --task";
  SHELLEXECUTEINFOW sei{};
  sei.cbSize = sizeof sei;
  sei.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOASYNC;
  sei.lpVerb = L"runas";
  sei.lpFile = path->c_str();
  sei.lpParameters = params.c_str();
  sei.nShow = SW_HIDE;
  if (!ShellExecuteExW(&sei)) {
    const DWORD err = GetLastError();
    if (err == ERROR_CANCELLED) {
      return Fail(on ? "administrator rights were declined: the scheduled task was not created"
                     : "administrator rights were declined: the scheduled task was not removed");
    }
    return systemError(err);
  }
  win32::Kernel process(sei.hProcess);
  if (!process) return {};  // started by a handler that gives no process: nothing to wait for
  WaitForSingleObject(process.get(), INFINITE);
  DWORD code = 1;
  GetExitCodeProcess(process.get(), &code);
  if (code != 0) {
    return Fail(on ? "the scheduled task could not be created (\"startup on --task\" failed)"
                   : "the scheduled task could not be removed (\"startup off --task\" failed)");
  }
  return {};
}

}  // namespace

System Native() {
  System s;
  s.registered = [] { return Registered{runValueThere(), taskThere()}; };
  s.admin = admin;
  s.elevated = elevated;
  s.requireAdmin = SettingsRequireAdmin;
  s.protectedPlace = protectedPlace;
  s.writeRunValue = writeRunValue;
  s.deleteRunValue = deleteRunValue;
  s.createTask = createTask;
  s.deleteTask = deleteTask;
  s.elevatedTask = elevatedTask;
  return s;
}

}  // namespace halvex::startup
