// UI Automation and MSAA, asked on a thread of their own.
//
// Both reach into the focused program and may wait on it, so the keyboard
// hook thread never calls them: it hands a question to the automation thread
// and waits for the answer a bounded time, then goes on without it. The same
// thread subscribes to UI Automation's focus-changed events; each event
// records whether the newly focused element takes a password and moves
// gFocusSerial, so the controller re-checks the focus even when the focus
// moves between fields of one window (a browser page).
//
// The system headers of the cross toolchain declare the UI Automation
// constants but not its interfaces, so the few methods used are declared
// here in their table order; the unused slots are placeholders.
#include <objbase.h>
#include <oleacc.h>
#include <oleauto.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "win/api_windows.hpp"
#include "win/focus.hpp"

namespace halvex::win {
namespace {

// {ff48dba4-60ef-4201-aa87-54103eef594e}
constexpr GUID kClsidCUIAutomation = {0xff48dba4, 0x60ef, 0x4201, {0xaa, 0x87, 0x54, 0x10, 0x3e, 0xef, 0x59, 0x4e}};
// {30cbe57d-d9d0-452a-ab13-7ac5ac4825ee}
constexpr GUID kIidIUIAutomation = {0x30cbe57d, 0xd9d0, 0x452a, {0xab, 0x13, 0x7a, 0xc5, 0xac, 0x48, 0x25, 0xee}};
// {c270f6b5-5c69-4290-9745-7a7f97169468}
constexpr GUID kIidFocusHandler = {0xc270f6b5, 0x5c69, 0x4290, {0x97, 0x45, 0x7a, 0x7f, 0x97, 0x16, 0x94, 0x68}};

constexpr int kIsPasswordProperty = 30019;
constexpr int kBoundingRectangleProperty = 30001;

#define HALVEX_SLOT(n) virtual HRESULT STDMETHODCALLTYPE slot##n() = 0

struct IUiaElement : IUnknown {
  HALVEX_SLOT(3);  // SetFocus
  HALVEX_SLOT(4);  // GetRuntimeId
  HALVEX_SLOT(5);  // FindFirst
  HALVEX_SLOT(6);  // FindAll
  HALVEX_SLOT(7);  // FindFirstBuildCache
  HALVEX_SLOT(8);  // FindAllBuildCache
  HALVEX_SLOT(9);  // BuildUpdatedCache
  virtual HRESULT STDMETHODCALLTYPE GetCurrentPropertyValue(int id, VARIANT* out) = 0;
};

struct IUiaFocusHandler : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE HandleFocusChangedEvent(IUiaElement* sender) = 0;
};

struct IUia : IUnknown {
  HALVEX_SLOT(3);  // CompareElements
  HALVEX_SLOT(4);  // CompareRuntimeIds
  HALVEX_SLOT(5);  // GetRootElement
  HALVEX_SLOT(6);  // ElementFromHandle
  HALVEX_SLOT(7);  // ElementFromPoint
  virtual HRESULT STDMETHODCALLTYPE GetFocusedElement(IUiaElement** out) = 0;
  HALVEX_SLOT(9);
  HALVEX_SLOT(10);
  HALVEX_SLOT(11);
  HALVEX_SLOT(12);
  HALVEX_SLOT(13);
  HALVEX_SLOT(14);
  HALVEX_SLOT(15);
  HALVEX_SLOT(16);
  HALVEX_SLOT(17);
  HALVEX_SLOT(18);
  HALVEX_SLOT(19);
  HALVEX_SLOT(20);
  HALVEX_SLOT(21);
  HALVEX_SLOT(22);
  HALVEX_SLOT(23);
  HALVEX_SLOT(24);
  HALVEX_SLOT(25);
  HALVEX_SLOT(26);
  HALVEX_SLOT(27);
  HALVEX_SLOT(28);
  HALVEX_SLOT(29);
  HALVEX_SLOT(30);
  HALVEX_SLOT(31);
  HALVEX_SLOT(32);
  HALVEX_SLOT(33);
  HALVEX_SLOT(34);
  HALVEX_SLOT(35);
  HALVEX_SLOT(36);
  HALVEX_SLOT(37);
  HALVEX_SLOT(38);
  virtual HRESULT STDMETHODCALLTYPE AddFocusChangedEventHandler(void* cacheRequest, IUiaFocusHandler* handler) = 0;
  virtual HRESULT STDMETHODCALLTYPE RemoveFocusChangedEventHandler(IUiaFocusHandler* handler) = 0;
  virtual HRESULT STDMETHODCALLTYPE RemoveAllEventHandlers() = 0;
};

#undef HALVEX_SLOT

// Releases a COM pointer on every way out.
template <typename T>
struct Ref {
  T* p = nullptr;
  Ref() = default;
  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;
  ~Ref() {
    if (p != nullptr) p->Release();
  }
};

UiaPassword passwordOf(IUiaElement* e) {
  if (e == nullptr) return UiaPassword::Unknown;
  VARIANT v;
  VariantInit(&v);
  UiaPassword out = UiaPassword::Unknown;
  if (SUCCEEDED(e->GetCurrentPropertyValue(kIsPasswordProperty, &v)) && v.vt == VT_BOOL) {
    out = v.boolVal != VARIANT_FALSE ? UiaPassword::Yes : UiaPassword::No;
  }
  VariantClear(&v);
  return out;
}

// The element's rectangle on the screen (left, top, width, height as doubles).
std::optional<Rect> boundsOf(IUiaElement* e) {
  if (e == nullptr) return std::nullopt;
  VARIANT v;
  VariantInit(&v);
  std::optional<Rect> out;
  if (SUCCEEDED(e->GetCurrentPropertyValue(kBoundingRectangleProperty, &v)) && v.vt == (VT_ARRAY | VT_R8) &&
      v.parray != nullptr) {
    double* d = nullptr;
    if (SafeArrayGetDim(v.parray) == 1 && v.parray->rgsabound[0].cElements >= 4 &&
        SUCCEEDED(SafeArrayAccessData(v.parray, reinterpret_cast<void**>(&d)))) {
      if (d[2] > 0 || d[3] > 0) {
        out = Rect{static_cast<std::int32_t>(d[0]), static_cast<std::int32_t>(d[1]),
                   static_cast<std::int32_t>(d[0] + d[2]), static_cast<std::int32_t>(d[1] + d[3])};
      }
      SafeArrayUnaccessData(v.parray);
    }
  }
  VariantClear(&v);
  return out;
}

// How many focus-changed events UI Automation has reported (FocusSerial).
std::atomic<std::uint64_t> gFocusSerial{0};

// The answer of the last focus-changed event: which serial it belongs to.
std::atomic<std::uint64_t> gEventSerial{0};
std::atomic<UiaPassword> gEventPassword{UiaPassword::Unknown};
std::atomic<bool> gEventsLive{false};

class FocusHandler final : public IUiaFocusHandler {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (out == nullptr) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, kIidFocusHandler)) {
      *out = static_cast<IUiaFocusHandler*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG n = --refs_;
    if (n == 0) delete this;
    return n;
  }
  // Runs on a thread of UI Automation's. The answer is stored before the
  // serial moves, so whoever sees the new serial finds its answer.
  HRESULT STDMETHODCALLTYPE HandleFocusChangedEvent(IUiaElement* sender) override {
    const UiaPassword pw = passwordOf(sender);
    const std::uint64_t next = gFocusSerial.load(std::memory_order_acquire) + 1;
    gEventPassword.store(pw, std::memory_order_release);
    gEventSerial.store(next, std::memory_order_release);
    gFocusSerial.store(next, std::memory_order_release);
    return S_OK;
  }

 private:
  std::atomic<ULONG> refs_{1};
};

// The automation thread and its one-deep mailbox of questions.
class Automation {
 public:
  // Made once and never destroyed: its thread may be inside a call into
  // another program when the process ends, and nothing may wait for it then.
  static Automation& Instance() {
    static Automation* a = new Automation();
    return *a;
  }

  // Runs job on the automation thread and waits at most wait for it; false
  // when it did not finish in time or another question is still running.
  bool Ask(const std::function<void(IUia*)>& job, std::chrono::milliseconds wait) {
    auto done = std::make_shared<Done>();
    {
      std::lock_guard lk(mu_);
      if (busy_ || !ready_) return false;
      busy_ = true;
      pending_ = [job, done](IUia* uia) {
        job(uia);
        std::lock_guard dl(done->mu);
        done->finished = true;
        done->cv.notify_all();
      };
    }
    cv_.notify_one();
    std::unique_lock dl(done->mu);
    return done->cv.wait_for(dl, wait, [&] { return done->finished; });
  }

 private:
  struct Done {
    std::mutex mu;
    std::condition_variable cv;
    bool finished = false;
  };

  Automation() : thread_([this] { run(); }) {}

  void run() {
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_ABOVE_NORMAL);
    if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) return;
    IUia* uia = nullptr;
    if (FAILED(CoCreateInstance(kClsidCUIAutomation, nullptr, CLSCTX_INPROC_SERVER, kIidIUIAutomation,
                                reinterpret_cast<void**>(&uia))) ||
        uia == nullptr) {
      uia = nullptr;
    }
    if (uia != nullptr) {
      auto* handler = new FocusHandler();
      if (SUCCEEDED(uia->AddFocusChangedEventHandler(nullptr, handler))) gEventsLive.store(true);
      handler->Release();  // UI Automation keeps its own reference
    }
    {
      std::lock_guard lk(mu_);
      ready_ = true;
    }
    for (;;) {
      std::function<void(IUia*)> job;
      {
        std::unique_lock lk(mu_);
        cv_.wait(lk, [&] { return pending_ != nullptr; });
        job = std::move(pending_);
        pending_ = nullptr;
      }
      job(uia);
      std::lock_guard lk(mu_);
      busy_ = false;
    }
  }

  std::mutex mu_;
  std::condition_variable cv_;
  std::function<void(IUia*)> pending_;
  bool busy_ = false;
  bool ready_ = false;
  std::jthread thread_;  // last: starts once the rest is made
};

}  // namespace

void StartAutomation() { (void)Automation::Instance(); }

std::uint64_t FocusSerial() { return gFocusSerial.load(std::memory_order_acquire); }

UiaPassword UiaFocusedPassword(std::chrono::milliseconds wait) {
  Automation& a = Automation::Instance();
  // A focus event already answered for the focus as it is now.
  if (gEventsLive.load(std::memory_order_acquire)) {
    const std::uint64_t serial = gFocusSerial.load(std::memory_order_acquire);
    if (serial != 0 && gEventSerial.load(std::memory_order_acquire) == serial) {
      const UiaPassword pw = gEventPassword.load(std::memory_order_acquire);
      if (pw != UiaPassword::Unknown) return pw;
    }
  }
  auto answer = std::make_shared<std::atomic<UiaPassword>>(UiaPassword::Unknown);
  if (!a.Ask(
          [answer](IUia* uia) {
            if (uia == nullptr) return;
            Ref<IUiaElement> e;
            if (SUCCEEDED(uia->GetFocusedElement(&e.p))) answer->store(passwordOf(e.p));
          },
          wait)) {
    return UiaPassword::Unknown;
  }
  return answer->load();
}

std::optional<Rect> FocusedCaretRect(WindowHandle focus, std::chrono::milliseconds wait) {
  Automation& a = Automation::Instance();
  auto mu = std::make_shared<std::mutex>();
  auto out = std::make_shared<std::optional<Rect>>();
  const bool done = a.Ask(
      [focus, mu, out](IUia* uia) {
        std::optional<Rect> r;
        // MSAA's caret object: browsers and Electron programs keep one
        // although they have no system caret.
        if (focus != 0) {
          Ref<IAccessible> acc;
          if (SUCCEEDED(AccessibleObjectFromWindow(ToHwnd(focus), static_cast<DWORD>(OBJID_CARET), IID_IAccessible,
                                                   reinterpret_cast<void**>(&acc.p))) &&
              acc.p != nullptr) {
            VARIANT self;
            VariantInit(&self);
            self.vt = VT_I4;
            self.lVal = CHILDID_SELF;
            long x = 0, y = 0, w = 0, h = 0;
            if (SUCCEEDED(acc.p->accLocation(&x, &y, &w, &h, self)) && (w > 0 || h > 0) && (x != 0 || y != 0)) {
              r = Rect{x, y, x + w, y + h};
            }
          }
        }
        // Else the focused element's rectangle (WPF, UWP).
        if (!r && uia != nullptr) {
          Ref<IUiaElement> e;
          if (SUCCEEDED(uia->GetFocusedElement(&e.p))) r = boundsOf(e.p);
        }
        std::lock_guard lk(*mu);
        *out = r;
      },
      wait);
  if (!done) return std::nullopt;
  std::lock_guard lk(*mu);
  return *out;
}

}  // namespace halvex::win
