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
// A program that does not answer (a hung provider) may hold a call until UI
// Automation gives up on it: CUIAutomation8 bounds that by its connection and
// transaction timeouts, and a question that finds the automation thread held
// goes to another one (up to kWorkers), so a hung window costs at most the
// timeout and never the answers for other windows. Where CUIAutomation8 is
// missing, CUIAutomation is used without timeouts. The focus handler reads
// the password property from the event's cache instead of calling the
// focused program once more.
//
// The system headers of the cross toolchain declare the UI Automation
// constants but not its interfaces, so the few methods used are declared
// here in their table order (UIAutomationClient.idl); the unused slots are
// placeholders.
#include <objbase.h>
#include <oleacc.h>
#include <oleauto.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <memory>
#include <thread>
#include <vector>

#include "win/api_windows.hpp"
#include "win/focus.hpp"

namespace halvex::win {
namespace {

// {ff48dba4-60ef-4201-aa87-54103eef594e}
constexpr GUID kClsidCUIAutomation = {0xff48dba4, 0x60ef, 0x4201, {0xaa, 0x87, 0x54, 0x10, 0x3e, 0xef, 0x59, 0x4e}};
// {e22ad333-b25f-460c-83d0-0581107395c9}
constexpr GUID kClsidCUIAutomation8 = {0xe22ad333, 0xb25f, 0x460c, {0x83, 0xd0, 0x05, 0x81, 0x10, 0x73, 0x95, 0xc9}};
// {34723aff-0c9d-49d0-9896-7ab52df8cd8a}
constexpr GUID kIidIUIAutomation2 = {0x34723aff, 0x0c9d, 0x49d0, {0x98, 0x96, 0x7a, 0xb5, 0x2d, 0xf8, 0xcd, 0x8a}};
// {30cbe57d-d9d0-452a-ab13-7ac5ac4825ee}
constexpr GUID kIidIUIAutomation = {0x30cbe57d, 0xd9d0, 0x452a, {0xab, 0x13, 0x7a, 0xc5, 0xac, 0x48, 0x25, 0xee}};
// {c270f6b5-5c69-4290-9745-7a7f97169468}
constexpr GUID kIidFocusHandler = {0xc270f6b5, 0x5c69, 0x4290, {0x97, 0x45, 0x7a, 0x7f, 0x97, 0x16, 0x94, 0x68}};

constexpr int kIsPasswordProperty = 30019;
constexpr int kBoundingRectangleProperty = 30001;

// How long UI Automation waits for a program to connect and to answer one call.
constexpr DWORD kConnectionTimeoutMs = 1000;
constexpr DWORD kTransactionTimeoutMs = 1000;
// Threads that may each be held in one call at a time.
constexpr std::size_t kWorkers = 3;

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
  HALVEX_SLOT(11);  // GetCurrentPropertyValueEx
  virtual HRESULT STDMETHODCALLTYPE GetCachedPropertyValue(int id, VARIANT* out) = 0;
};

struct IUiaCacheRequest : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE AddProperty(int id) = 0;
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
  HALVEX_SLOT(9);   // GetRootElementBuildCache
  HALVEX_SLOT(10);  // ElementFromHandleBuildCache
  HALVEX_SLOT(11);  // ElementFromPointBuildCache
  virtual HRESULT STDMETHODCALLTYPE GetFocusedElementBuildCache(IUiaCacheRequest* cache, IUiaElement** out) = 0;
  HALVEX_SLOT(13);  // CreateTreeWalker
  HALVEX_SLOT(14);  // get_ControlViewWalker
  HALVEX_SLOT(15);  // get_ContentViewWalker
  HALVEX_SLOT(16);  // get_RawViewWalker
  HALVEX_SLOT(17);  // get_RawViewCondition
  HALVEX_SLOT(18);  // get_ControlViewCondition
  HALVEX_SLOT(19);  // get_ContentViewCondition
  virtual HRESULT STDMETHODCALLTYPE CreateCacheRequest(IUiaCacheRequest** out) = 0;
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
  virtual HRESULT STDMETHODCALLTYPE AddFocusChangedEventHandler(IUiaCacheRequest* cache, IUiaFocusHandler* handler) = 0;
  virtual HRESULT STDMETHODCALLTYPE RemoveFocusChangedEventHandler(IUiaFocusHandler* handler) = 0;
  virtual HRESULT STDMETHODCALLTYPE RemoveAllEventHandlers() = 0;
  HALVEX_SLOT(42);  // IntNativeArrayToSafeArray
  HALVEX_SLOT(43);  // IntSafeArrayToNativeArray
  HALVEX_SLOT(44);  // RectToVariant
  HALVEX_SLOT(45);  // VariantToRect
  HALVEX_SLOT(46);  // SafeArrayToRectNativeArray
  HALVEX_SLOT(47);  // CreateProxyFactoryEntry
  HALVEX_SLOT(48);  // get_ProxyFactoryMapping
  HALVEX_SLOT(49);  // GetPropertyProgrammaticName
  HALVEX_SLOT(50);  // GetPatternProgrammaticName
  HALVEX_SLOT(51);  // PollForPotentialSupportedPatterns
  HALVEX_SLOT(52);  // PollForPotentialSupportedProperties
  HALVEX_SLOT(53);  // CheckNotSupported
  HALVEX_SLOT(54);  // get_ReservedNotSupportedValue
  HALVEX_SLOT(55);  // get_ReservedMixedAttributeValue
  HALVEX_SLOT(56);  // ElementFromIAccessible
  HALVEX_SLOT(57);  // ElementFromIAccessibleBuildCache
};

// IUIAutomation2: IUIAutomation's table, then the timeouts.
struct IUia2 : IUia {
  HALVEX_SLOT(58);  // get_AutoSetFocus
  HALVEX_SLOT(59);  // put_AutoSetFocus
  HALVEX_SLOT(60);  // get_ConnectionTimeout
  virtual HRESULT STDMETHODCALLTYPE PutConnectionTimeout(DWORD ms) = 0;
  HALVEX_SLOT(62);  // get_TransactionTimeout
  virtual HRESULT STDMETHODCALLTYPE PutTransactionTimeout(DWORD ms) = 0;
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

// The element's password property: from the cache it came with, else asked of its program.
UiaPassword passwordOf(IUiaElement* e, bool cached) {
  if (e == nullptr) return UiaPassword::Unknown;
  VARIANT v;
  VariantInit(&v);
  UiaPassword out = UiaPassword::Unknown;
  const HRESULT hr =
      cached ? e->GetCachedPropertyValue(kIsPasswordProperty, &v) : e->GetCurrentPropertyValue(kIsPasswordProperty, &v);
  if (SUCCEEDED(hr) && v.vt == VT_BOOL) {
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
  // The events come with the password property cached.
  explicit FocusHandler(bool cached) : cached_(cached) {}
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG n = --refs_;
    if (n == 0) delete this;
    return n;
  }
  // Runs on a thread of UI Automation's. The answer is stored before the
  // serial moves, so whoever sees the new serial finds its answer.
  HRESULT STDMETHODCALLTYPE HandleFocusChangedEvent(IUiaElement* sender) override {
    const UiaPassword pw = passwordOf(sender, cached_);
    const std::uint64_t next = gFocusSerial.load(std::memory_order_acquire) + 1;
    gEventPassword.store(pw, std::memory_order_release);
    gEventSerial.store(next, std::memory_order_release);
    gFocusSerial.store(next, std::memory_order_release);
    return S_OK;
  }

 private:
  const bool cached_;
  std::atomic<ULONG> refs_{1};
};

// A UI Automation object for this thread: CUIAutomation8 with its timeouts,
// else CUIAutomation; null when neither can be made.
IUia* makeAutomation() {
  IUia2* uia8 = nullptr;
  if (SUCCEEDED(CoCreateInstance(kClsidCUIAutomation8, nullptr, CLSCTX_INPROC_SERVER, kIidIUIAutomation2,
                                 reinterpret_cast<void**>(&uia8))) &&
      uia8 != nullptr) {
    uia8->PutConnectionTimeout(kConnectionTimeoutMs);
    uia8->PutTransactionTimeout(kTransactionTimeoutMs);
    return uia8;
  }
  IUia* uia = nullptr;
  if (FAILED(CoCreateInstance(kClsidCUIAutomation, nullptr, CLSCTX_INPROC_SERVER, kIidIUIAutomation,
                              reinterpret_cast<void**>(&uia)))) {
    return nullptr;
  }
  return uia;
}

// A cache request for the password property, or null.
IUiaCacheRequest* passwordCache(IUia* uia) {
  IUiaCacheRequest* cache = nullptr;
  if (uia == nullptr || FAILED(uia->CreateCacheRequest(&cache)) || cache == nullptr) return nullptr;
  if (FAILED(cache->AddProperty(kIsPasswordProperty))) {
    cache->Release();
    return nullptr;
  }
  return cache;
}

// The automation threads, each with a one-deep mailbox of questions. The
// first one also listens for focus events.
class Automation {
 public:
  // Made once and never destroyed: its threads may be inside a call into
  // another program when the process ends, and nothing may wait for them then.
  static Automation& Instance() {
    static Automation* a = new Automation();
    return *a;
  }

  // Runs job on an idle automation thread (started when every one is held in
  // a call, up to kWorkers) and waits at most wait for it; false when it did
  // not finish in time or no thread was free.
  bool Ask(const std::function<void(IUia*, IUiaCacheRequest*)>& job, std::chrono::milliseconds wait) {
    auto done = std::make_shared<Done>();
    Worker* w = idle();
    if (w == nullptr) return false;
    {
      std::lock_guard lk(w->mu);
      w->pending = [job, done](IUia* uia, IUiaCacheRequest* cache) {
        job(uia, cache);
        std::lock_guard dl(done->mu);
        done->finished = true;
        done->cv.notify_all();
      };
    }
    w->cv.notify_one();
    std::unique_lock dl(done->mu);
    return done->cv.wait_for(dl, wait, [&] { return done->finished; });
  }

 private:
  struct Done {
    std::mutex mu;
    std::condition_variable cv;
    bool finished = false;
  };

  struct Worker {
    std::mutex mu;
    std::condition_variable cv;
    std::function<void(IUia*, IUiaCacheRequest*)> pending;
    bool busy = false;   // claimed by a question, until its job has run
    bool ready = false;  // set up, or failed to
    std::jthread thread;
  };

  Automation() { start(true); }

  // Claims a free worker, starting a new one when all are held and there is room.
  Worker* idle() {
    std::lock_guard lk(mu_);
    for (const auto& w : workers_) {
      std::lock_guard wl(w->mu);
      if (!w->ready && w.get() == workers_.front().get()) return nullptr;  // still starting: no answer yet
      if (w->ready && !w->busy) {
        w->busy = true;
        return w.get();
      }
    }
    if (workers_.size() >= kWorkers) return nullptr;
    // A new worker takes the question once it is set up; the asker's wait bounds that too.
    Worker* w = start(false);
    std::lock_guard wl(w->mu);
    w->busy = true;
    return w;
  }

  // Starts a worker; called with mu_ held, or from the constructor.
  Worker* start(bool listens) {
    auto w = std::make_unique<Worker>();
    Worker* raw = w.get();
    workers_.push_back(std::move(w));
    raw->thread = std::jthread([raw, listens] { run(*raw, listens); });
    return raw;
  }

  static void run(Worker& w, bool listens) {
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_ABOVE_NORMAL);
    IUia* uia = nullptr;
    IUiaCacheRequest* cache = nullptr;
    if (SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) {
      uia = makeAutomation();
      cache = passwordCache(uia);
    }
    if (uia != nullptr && listens) {
      auto* handler = new FocusHandler(cache != nullptr);
      if (SUCCEEDED(uia->AddFocusChangedEventHandler(cache, handler))) gEventsLive.store(true);
      handler->Release();  // UI Automation keeps its own reference
    }
    {
      std::lock_guard lk(w.mu);
      w.ready = true;
    }
    w.cv.notify_all();
    for (;;) {
      std::function<void(IUia*, IUiaCacheRequest*)> job;
      {
        std::unique_lock lk(w.mu);
        w.cv.wait(lk, [&] { return w.pending != nullptr; });
        job = std::move(w.pending);
        w.pending = nullptr;
      }
      job(uia, cache);
      std::lock_guard lk(w.mu);
      w.busy = false;
    }
  }

  std::mutex mu_;  // guards workers_
  std::vector<std::unique_ptr<Worker>> workers_;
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
          [answer](IUia* uia, IUiaCacheRequest* cache) {
            if (uia == nullptr) return;
            Ref<IUiaElement> e;
            // One call into the focused program when the property comes with the element.
            if (cache != nullptr) {
              if (SUCCEEDED(uia->GetFocusedElementBuildCache(cache, &e.p))) answer->store(passwordOf(e.p, true));
            } else if (SUCCEEDED(uia->GetFocusedElement(&e.p))) {
              answer->store(passwordOf(e.p, false));
            }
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
      [focus, mu, out](IUia* uia, IUiaCacheRequest*) {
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
