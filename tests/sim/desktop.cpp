// The simulated desktop: an input thread, hook threads, windows with text
// fields, and the functions of the platform layer (src/win/*.hpp) answered
// from that state.
#include <algorithm>
#include <cstdio>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include "layouts.hpp"
#include "sim.hpp"
#include "text/text.hpp"
#include "text/utf8.hpp"
#include "win/card.hpp"
#include "win/error.hpp"
#include "win/focus.hpp"
#include "win/password.hpp"
#include "win/process.hpp"
#include "win/watch.hpp"

namespace halvex::sim {

namespace {

using Clock = std::chrono::steady_clock;

// hookLoop sets this on its own thread, and SendInputs and SendMouse read it. A handler that
// injects input must not wait for that input to be processed: the input thread is itself waiting
// in deliver for the handler's answer, so both would wait forever.
thread_local bool tOnHookThread = false;

// How long the system waits for the hooks' answer to a key before it lets the key pass.
constexpr std::uint32_t kHookWaitMs = 2000;

// One event on its way through the input thread.
struct RawEvent {
  bool isMouse = false;
  std::uint32_t vk = 0;
  std::uint32_t scan = 0;
  std::uint32_t flags = 0;  // kLlkhf* bits: extended, injected, up
  // Filled for mouse events only; for a key, keyEvent works out the message from the modifiers
  // held when the event is processed.
  std::uint32_t msg = 0;
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::uint32_t time = 0;
  std::uintptr_t extra = 0;  // dwExtraInfo of an injected event
};

// A place in a window's text field that a button press at some point of the
// screen puts the caret at.
struct TextPlace {
  WindowHandle hwnd = 0;
  // Counted in code points and not checked when stored; clickInto clamps it to the text length at
  // the time of the press.
  std::size_t index = 0;
};

// One event handed to a hook thread, and its answer.
struct Delivery {
  // The mutex guards done and answer. key and mouse are filled before the delivery enters an inbox
  // and only read afterwards. done is never set back, so a delivery serves one hook and inputLoop
  // makes a fresh one for the next.
  bool isMouse = false;
  win::KeyEvent key;
  win::MouseEvent mouse;
  std::mutex mu;
  std::condition_variable cv;
  bool done = false;
  bool answer = false;
};

// A hook's thread and its message queue.
struct HookThread {
  // The mutex guards inbox, quit and ended. quit asks the loop to stop once its inbox is empty;
  // ended tells that no further delivery will be answered, which deliver and the Hook destructor
  // rely on.
  bool isMouse = false;
  std::uint32_t sysId = 0;
  std::thread th;
  std::thread::id id;
  std::mutex mu;
  std::condition_variable cv;
  std::deque<std::shared_ptr<Delivery>> inbox;
  bool quit = false;
  bool ended = false;
};

// A window's description with the state of its one text field. The text is held as code points
// with U'\n' for line breaks, and caret is an index between 0 and text.size(), so one caret step
// is one code point.
struct FieldState {
  Window w;
  std::u32string text;
  std::size_t caret = 0;
  char32_t dead = 0;       // pending dead-key accent
  char16_t high = 0;       // pending high surrogate of a Unicode event
};

FieldState fieldFor(const Window& w) {
  FieldState f;
  f.w = w;
  return f;
}

// Where the current card was last placed and what happened to it. It is guarded by the desktop's
// mutex, while the popup's items, selection and visibility are guarded by the popup's own.
struct CardGeometry {
  std::int32_t x = 0, y = 0, w = 0, h = 0;
  int shows = 0;
  bool closed = false;
};

// All simulated state behind two mutexes: slotMu for the handler slots and their owners, mu for
// nearly everything else. No code here holds both at once, and handlers are called with neither
// held, because they may call back into functions that take them.
class Desktop {
 public:
  Desktop() { defaults(); }
  ~Desktop() { shutdown(); }

  std::mutex mu;
  // Shared by several kinds of waiters: the input thread, senders waiting for their events,
  // stalled senders and Settle. That is why changes are announced with notify_all; notify_one
  // could wake a waiter whose condition still fails.
  std::condition_variable cv;

  // Windows.
  std::map<WindowHandle, FieldState> windows;
  // The points ClickText pressed and the text places under them.
  std::map<std::pair<std::int32_t, std::int32_t>, TextPlace> places;
  // 0 means that no window has the focus; focused() then finds nothing and typed keys change only
  // the key state.
  WindowHandle fg = 0;
  win::CaretPos cursor;
  win::ScreenRect screen;
  int dpi = 96;

  // Input thread.
  std::thread rit;
  std::deque<RawEvent> queue;
  // Set while a popped event is still with the hooks or being applied. An empty queue alone does
  // not mean that the desktop has settled.
  bool busy = false;
  bool stopping = false;
  // Running counts of events queued and finished. A sender remembers enqueued as its target and
  // waits for processed to reach it, which works because one thread takes the events in order.
  std::uint64_t enqueued = 0;
  std::uint64_t processed = 0;
  std::array<bool, 256> keyDown{};  // the generic Shift, Ctrl and Alt are never set: their sides are
  bool capsLock = false;            // the Caps Lock toggle
  Clock::time_point epoch = Clock::now();

  // Hooks: installed ones, most recent last; every thread ever started, to join.
  std::vector<std::shared_ptr<HookThread>> keyChain, mouseChain, allHooks;
  std::uint32_t nextSysId = 7001;
  // Guards the two slots and their owners. There is one slot for each kind of hook, so a hook
  // thread calls the handler found there when its event arrives. The shared pointer it copies
  // keeps that handler alive through the call even if the slot is emptied or refilled meanwhile.
  std::mutex slotMu;
  std::shared_ptr<const win::HookHandler> keySlot;
  std::shared_ptr<const win::MouseHandler> mouseSlot;
  const void* keyOwner = nullptr;    // the hook that filled the slot
  const void* mouseOwner = nullptr;

  // Records.
  std::vector<Delivered> keyLog, mouseLog;
  std::vector<std::vector<win::KeyInput>> injections;

  // Card.
  std::shared_ptr<win::Popup> card;
  CardGeometry cardGeo;
  WindowHandle nextCardHwnd = 0xC0D0;

  // Process services.
  bool elevated = true;
  std::optional<std::string> elevationFailure;
  std::vector<std::pair<std::string, std::vector<std::string>>> elevationRequests;
  std::set<std::string> instances;

  // The secure desktop and the input watches (kept through Reset: their owners remove them).
  bool secure = false;
  bool locked = false;
  int nextWatch = 1;
  std::map<int, std::shared_ptr<const win::InputNoticeHandler>> watches;

  // Failures.
  std::optional<std::string> keyHookFailure, mouseHookFailure, popupFailure;
  // A negative value accepts every input; otherwise it is the most inputs one SendInputs call
  // takes.
  int injectionAccepts = -1;
  std::string injectionError;
  bool injectionStalled = false;  // SendInputs waits while set
  bool injectedDropped = false;   // injected events vanish before any hook sees them
  int stalledSenders = 0;         // calls waiting in the stall
  int slowAfter = -1;             // SendInputs calls past this many wait slowDelay first; -1: never
  std::chrono::milliseconds slowDelay{0};
  int sendCalls = 0;              // SendInputs calls made since the reset
  int mouseSends = 0;             // SendMouse calls made since the reset
  std::uint32_t keyLag = 0;       // physical keys are stamped this many ms before InputTime

  // Puts back the starting state; the constructor calls it, and Reset calls it with mu held. The
  // clock's epoch, the id and handle counters, the event counts and the watches are left alone, so
  // ids handed out before a reset are not handed out again.
  void defaults() {
    windows.clear();
    places.clear();
    Window w;
    windows[w.hwnd] = fieldFor(w);
    fg = w.hwnd;
    cursor = win::CaretPos{50, 60, true};
    screen = win::ScreenRect{0, 0, 1920, 1080};
    dpi = 96;
    keyDown.fill(false);
    capsLock = false;
    keyLog.clear();
    mouseLog.clear();
    injections.clear();
    card.reset();
    cardGeo = CardGeometry{};
    elevated = true;
    elevationFailure.reset();
    elevationRequests.clear();
    instances.clear();
    keyHookFailure.reset();
    mouseHookFailure.reset();
    popupFailure.reset();
    injectionAccepts = -1;
    injectionError.clear();
    injectionStalled = false;
    injectedDropped = false;
    secure = false;
    locked = false;
    slowAfter = -1;
    slowDelay = std::chrono::milliseconds(0);
    sendCalls = 0;
    mouseSends = 0;
    keyLag = 0;
  }

  // Closes every hook, stops the input thread and joins every thread.
  void shutdown() {
    // The hooks are copied out so that quitting and joining happen without mu. The input thread
    // needs mu to finish its event and a hook thread needs it to write the log, so joining either
    // with mu held could wait forever.
    std::vector<std::shared_ptr<HookThread>> hooks;
    {
      std::lock_guard lk(mu);
      hooks = allHooks;
      allHooks.clear();
      keyChain.clear();
      mouseChain.clear();
      stopping = true;
      queue.clear();
      // The discarded events count as processed, which lets go the senders in waitProcessed;
      // stopping does the same for those held in the injection stall.
      processed = enqueued;
      cv.notify_all();
    }
    {
      std::lock_guard lk(slotMu);
      // Deliveries still in an inbox now find no handler and are answered with false. With the
      // owners cleared too, a Hook that closes after this finds no slot of its own to empty.
      keySlot.reset();
      mouseSlot.reset();
      keyOwner = mouseOwner = nullptr;
    }
    // Quitting does not throw away an inbox: hookLoop answers what is queued before it ends. A
    // delivery the input thread is waiting for therefore still gets its answer, and the join below
    // can finish.
    for (auto& h : hooks) postQuit(*h);
    if (rit.joinable()) rit.join();
    for (auto& h : hooks) {
      if (h->th.joinable()) h->th.join();
    }
    std::lock_guard lk(mu);
    // The joined thread object is no longer joinable, so with this flag cleared the next push
    // starts a new input thread.
    stopping = false;
    busy = false;
  }

  // Milliseconds since the desktop was made, cut to 32 bits. Compare such times by unsigned
  // subtraction, which stays right when a stamp has wrapped.
  std::uint32_t now() const {
    return static_cast<std::uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - epoch).count());
  }

  static void postQuit(HookThread& h) {
    std::lock_guard lk(h.mu);
    h.quit = true;
    h.cv.notify_all();
  }

  // Call with mu held, and use the pointer only while it stays held. Null when no window has the
  // focus or the handle is unknown.
  FieldState* focused() {
    auto it = windows.find(fg);
    return it == windows.end() ? nullptr : &it->second;
  }
  const FieldState* byThread(std::uint32_t thread) const {
    // Windows are visited in the order of their handles, so if several share a thread the lowest
    // handle answers.
    for (const auto& [h, f] : windows) {
      if (f.w.thread == thread) return &f;
    }
    return nullptr;
  }

  // The focused window runs above the program's integrity level: no hook hears its keys.
  bool unseenForeground() const {
    // Strictly greater: a window at the program's own level is still heard. Being elevated raises
    // the level compared against, and with no focused window the answer is false.
    auto it = windows.find(fg);
    return it != windows.end() && it->second.w.integrity > (elevated ? kHighIntegrity : kMediumIntegrity);
  }

  // The focused window's layout has AltGr.
  bool altGrLayout() const {
    auto it = windows.find(fg);
    const LayoutTable* t = it == windows.end() ? nullptr : layoutTable(it->second.w.layout);
    return t != nullptr && t->hasAltGr;
  }

  bool shiftHeld() const { return keyDown[0xA0] || keyDown[0xA1]; }
  bool ctrlHeld() const { return keyDown[0xA2] || keyDown[0xA3]; }
  bool altHeld() const { return keyDown[0xA4] || keyDown[0xA5]; }

  // The key whose state an event changes: a generic Shift, Ctrl or Alt acts
  // on one side key, the left-hand one unless it carries the right key's mark.
  static std::uint32_t stateKey(const RawEvent& ev) {
    switch (win::ModifierSide(ev.vk, ev.scan, (ev.flags & win::kLlkhfExtended) != 0)) {
      case win::kHeldLShift: return 0xA0;
      case win::kHeldRShift: return 0xA1;
      case win::kHeldLCtrl: return 0xA2;
      case win::kHeldRCtrl: return 0xA3;
      case win::kHeldLAlt: return 0xA4;
      case win::kHeldRAlt: return 0xA5;
      default: return ev.vk;
    }
  }

  // Queues events (mu held) and starts the input thread when needed.
  void push(const RawEvent& e) {
    // The caller holds mu, so even a newly started input thread cannot take the first event until
    // the caller lets go. Events pushed under one lock therefore enter the queue as an unbroken
    // run.
    queue.push_back(e);
    ++enqueued;
    if (!rit.joinable()) rit = std::thread([this] { inputLoop(); });
    cv.notify_all();
  }

  // lk must hold mu; the wait releases it so that the input thread can work. The target is passed
  // by value, so events queued later do not lengthen the wait.
  void waitProcessed(std::unique_lock<std::mutex>& lk, std::uint64_t target) {
    cv.wait(lk, [&] { return processed >= target; });
  }

  // The input thread: each event goes through the hooks, then to the system.
  void inputLoop() {
    // mu is held throughout except while waiting and while the hooks run, so each event's effect
    // on the key state and the text appears as one step to other threads.
    std::unique_lock lk(mu);
    for (;;) {
      cv.wait(lk, [&] { return stopping || !queue.empty(); });
      if (stopping) return;
      RawEvent ev = queue.front();
      queue.pop_front();
      busy = true;
      auto d = std::make_shared<Delivery>();
      d->isMouse = ev.isMouse;
      // A copy, because hooks can be started or closed while mu is released below. The shared
      // pointers keep each HookThread alive, and deliver passes over one that has ended.
      std::vector<std::shared_ptr<HookThread>> chain = ev.isMouse ? mouseChain : keyChain;
      // The secure desktop's input, and the keys of a window above the program, pass every hook by.
      if (secure || (!ev.isMouse && unseenForeground())) chain.clear();
      if (ev.isMouse) {
        d->mouse = win::MouseEvent{ev.x, ev.y, ev.msg, ev.time, (ev.flags & win::kLlkhfInjected) != 0, ev.extra};
      } else {
        // Built before the hooks run and before apply changes keyDown, so the event describes the
        // modifiers as they were before this key, with the adjustments keyEvent makes.
        d->key = keyEvent(ev);
      }
      // Handlers may call functions such as SendInputs or ReadKeyboard, and hookLoop takes mu to
      // write the log; holding it here would block them while this thread waits for their answer.
      lk.unlock();
      bool swallowed = false;
      // The newest hook is asked first. The first one to swallow the event ends the walk, so older
      // hooks do not see it.
      for (auto it = chain.rbegin(); it != chain.rend() && !swallowed; ++it) {
        auto one = std::make_shared<Delivery>();
        one->isMouse = d->isMouse;
        one->key = d->key;
        one->mouse = d->mouse;
        swallowed = deliver(**it, one);
      }
      lk.lock();
      // A key handed to the hooks more than 2 s late has been let through
      // already (Wine stops waiting for a hook's answer then).
      if (!ev.isMouse && (ev.flags & win::kLlkhfInjected) == 0 && now() - ev.time > kHookWaitMs) swallowed = false;
      if (!swallowed && !ev.isMouse) apply(ev);
      if (!swallowed && ev.isMouse && win::ButtonDown(ev.msg)) clickInto(ev);
      busy = false;
      // Counted only after the event has been applied, so a sender that returns from waitProcessed
      // can already read the changed text.
      ++processed;
      cv.notify_all();
    }
  }

  // The KeyEvent a hook sees for the event under the current key state.
  win::KeyEvent keyEvent(const RawEvent& ev) const {
    const bool up = (ev.flags & win::kLlkhfUp) != 0;
    const bool isAlt = ev.vk == 0x12 || ev.vk == 0xA4 || ev.vk == 0xA5;
    const bool altBefore = altHeld();
    // Alt's own press counts as Alt being down and its own release as Alt being up, although
    // keyDown still holds the earlier state at this point.
    const bool alt = up ? altBefore && !isAlt : altBefore || isAlt;
    // A release is judged by Alt's state before it. Pressing and releasing Alt alone gives a
    // system key-down with the Alt flag, then a system key-up without it. A held Ctrl turns Alt
    // combinations into ordinary key messages, but not F10.
    const bool sys = ((up ? altBefore : alt) && !ctrlHeld()) || ev.vk == 0x79;  // F10
    std::uint32_t flags = ev.flags;
    if (alt) flags |= win::kLlkhfAltDown;
    const std::uint32_t msg = up ? (sys ? win::kWmSysKeyUp : win::kWmKeyUp) : (sys ? win::kWmSysKeyDown : win::kWmKeyDown);
    return win::KeyEventOf(ev.vk, ev.scan, flags, ev.time, msg, ev.extra);
  }

  // Hands one event to a hook thread and waits for its answer.
  bool deliver(HookThread& h, const std::shared_ptr<Delivery>& d) {
    {
      std::lock_guard lk(h.mu);
      // Checked under the lock with which hookLoop sets ended. An event is thus either in the
      // inbox before the loop's last look or refused here; it cannot be left there with nobody to
      // answer it.
      if (h.ended) return false;
      h.inbox.push_back(d);
      h.cv.notify_all();
    }
    std::unique_lock lk(d->mu);
    // There is no time limit here; the rule for late answers is applied by inputLoop after the
    // hooks have returned.
    d->cv.wait(lk, [&] { return d->done; });
    return d->answer;
  }

  // The hook thread's message loop.
  void hookLoop(std::shared_ptr<HookThread> h) {
    tOnHookThread = true;
    for (;;) {
      std::shared_ptr<Delivery> d;
      {
        std::unique_lock lk(h->mu);
        h->cv.wait(lk, [&] { return h->quit || !h->inbox.empty(); });
        // The wait ended with nothing queued, so quit must be set. Testing the inbox rather than
        // quit makes the loop answer every delivery before it ends.
        if (h->inbox.empty()) {
          h->ended = true;
          h->cv.notify_all();
          return;
        }
        d = h->inbox.front();
        h->inbox.pop_front();
      }
      bool answer = false;
      bool called = false;
      if (d->isMouse) {
        std::shared_ptr<const win::MouseHandler> fn;
        {
          std::lock_guard lk(slotMu);
          // Only the copy is made under slotMu. The handler runs without it, so it can close its
          // own hook, which takes this mutex.
          fn = mouseSlot;
        }
        // A message that is not relevant is answered with false and, as no handler was called,
        // stays out of the log.
        if (fn && *fn && win::MouseRelevant(d->mouse.Msg)) {
          answer = (*fn)(d->mouse);
          called = true;
        }
      } else {
        std::shared_ptr<const win::HookHandler> fn;
        {
          std::lock_guard lk(slotMu);
          fn = keySlot;
        }
        if (fn && *fn) {
          answer = (*fn)(d->key);
          called = true;
        }
      }
      // Written before the answer is given. The input thread cannot finish the event until then,
      // so once Settle returns the log holds it.
      if (called) {
        std::lock_guard lk(mu);
        Delivered rec;
        rec.key = d->key;
        rec.mouse = d->mouse;
        rec.swallowed = answer;
        rec.thread = std::this_thread::get_id();
        (d->isMouse ? mouseLog : keyLog).push_back(rec);
      }
      std::lock_guard lk(d->mu);
      d->answer = answer;
      d->done = true;
      d->cv.notify_all();
    }
  }

  // A press that passed the hooks (mu held): on a text place, its window
  // gets the focus and the caret goes there.
  void clickInto(const RawEvent& ev) {
    // Only the exact points that ClickText has registered match; a press anywhere else changes
    // neither focus nor caret.
    auto at = places.find({ev.x, ev.y});
    if (at == places.end()) return;
    auto it = windows.find(at->second.hwnd);
    if (it == windows.end()) return;
    fg = at->second.hwnd;
    FieldState& f = it->second;
    // The text may have become shorter since the place was registered.
    f.caret = std::min(at->second.index, f.text.size());
    f.dead = 0;
    f.high = 0;
  }

  // An event that passed the hooks reaches the system (mu held).
  void apply(const RawEvent& ev) {
    const bool up = (ev.flags & win::kLlkhfUp) != 0;
    // A packet event carries a character instead of a key, so it leaves the key state alone.
    if (ev.vk < 256 && ev.vk != win::kVkPacket) {
      const std::uint32_t vk = stateKey(ev);
      // The toggle flips only when the key goes from up to down. Repeated presses without a
      // release leave it as it is, which is why this test comes before keyDown is updated.
      if (vk == win::kVkCapital && !up && !keyDown[vk]) capsLock = !capsLock;
      keyDown[vk] = !up;
    }
    // The key state above follows every event that gets here, also on the secure desktop; text
    // changes only on presses outside it.
    if (up || secure) return;
    FieldState* f = focused();
    if (f == nullptr) return;
    if (ev.vk == win::kVkPacket) {
      // The scan field holds one UTF-16 unit. This comes before the Ctrl and Alt checks, so held
      // modifiers do not stop injected text.
      unicodeUnit(*f, static_cast<char16_t>(ev.scan));
      return;
    }
    const bool ctrl = ctrlHeld(), alt = altHeld();
    if (ctrl && !alt && ev.vk == win::kVkBack) {
      eraseWordBefore(*f);
      return;
    }
    // Exactly one of Ctrl and Alt is held. Both together go on, because that is how AltGr appears
    // here.
    if (ctrl != alt) return;  // shortcuts and menu keys type nothing
    switch (ev.vk) {
      case win::kVkBack:
        f->dead = 0;
        if (f->caret > 0) f->text.erase(--f->caret, 1);
        return;
      case win::kVkDelete:
        if (f->caret < f->text.size()) f->text.erase(f->caret, 1);
        return;
      case win::kVkLeft:
        if (f->caret > 0) --f->caret;
        return;
      case win::kVkRight:
        if (f->caret < f->text.size()) ++f->caret;
        return;
      case win::kVkHome: {
        // The search starts just before the caret, so a caret already at the start of a line stays
        // there. In "ab\ncd" with the caret at 5 the break is found at 2 and the caret goes to 3.
        // Caret 0 is handled apart because subtracting 1 would wrap round.
        const auto nl = f->caret == 0 ? std::u32string::npos : f->text.rfind(U'\n', f->caret - 1);
        f->caret = nl == std::u32string::npos ? 0 : nl + 1;
        return;
      }
      case win::kVkEnd: {
        // The search includes the caret's own position, so a caret standing on a line break stays
        // before it.
        const auto nl = f->text.find(U'\n', f->caret);
        f->caret = nl == std::u32string::npos ? f->text.size() : nl;
        return;
      }
      case win::kVkUp:
      case win::kVkPrior:
        // Up and Page Up go to the start of the whole text and Down and Page Down to its end, not
        // by a line or a page.
        f->caret = 0;
        return;
      case win::kVkDown:
      case win::kVkNext:
        f->caret = f->text.size();
        return;
      default:
        break;
    }
    const LayoutTable* t = layoutTable(f->w.layout);
    if (t == nullptr || ev.vk >= 256) return;
    // Ctrl+Alt is AltGr; a key without AltGr characters is a shortcut.
    const KeyChars& k = ctrl && alt ? t->altGr[ev.vk][shiftHeld() ? 1 : 0]
                                    : t->keys[ev.vk][column(*t, ev.vk, shiftHeld(), capsLock)];
    if (ctrl && alt && k.chars.empty()) return;
    // A dead key waits for the next character. If an accent is already waiting, both accents are
    // inserted as plain characters and nothing is left pending.
    if (k.dead) {
      if (f->dead != 0) {
        insert(*f, f->dead);
        insert(*f, k.chars[0]);
        f->dead = 0;
      } else {
        f->dead = k.chars[0];
      }
      return;
    }
    for (char32_t c : k.chars) {
      if (c == U'\x1b' || c == U'\b') continue;
      // The field stores line breaks as U'\n', which is what the Home and End searches look for.
      if (c == U'\r') c = U'\n';
      if (f->dead != 0) {
        // Zero means that the layout has no combined character: the accent is then inserted by
        // itself before the character. Where acute and e combine, the field gets the single é. The
        // accent is used up either way, so further characters of the same key go in unchanged.
        const char32_t made = composeDead(*t, f->dead, c);
        if (made != 0) {
          c = made;
        } else {
          insert(*f, f->dead);
        }
        f->dead = 0;
      }
      insert(*f, c);
    }
  }

  // Ctrl+Backspace as edit fields have it: the spaces before the caret and
  // the word before them.
  static void eraseWordBefore(FieldState& f) {
    f.dead = 0;
    // Spaces are passed first, then the word. For "one two  " with the caret at 9, i goes back to
    // 7 and then to 4, and five characters are erased, leaving "one ". Text after the caret is
    // kept.
    std::size_t i = f.caret;
    auto space = [&](std::size_t at) { return f.text[at] == U' ' || f.text[at] == U'\t' || f.text[at] == U'\n'; };
    while (i > 0 && space(i - 1)) --i;
    while (i > 0 && !space(i - 1)) --i;
    f.text.erase(i, f.caret - i);
    f.caret = i;
  }

  static void insert(FieldState& f, char32_t c) {
    f.text.insert(f.caret, 1, c);
    ++f.caret;
  }

  static void unicodeUnit(FieldState& f, char16_t u) {
    if (u >= 0xD800 && u <= 0xDBFF) {
      // The first half of a surrogate pair is held back until the next unit shows whether the pair
      // is complete.
      f.high = u;
      return;
    }
    if (u >= 0xDC00 && u <= 0xDFFF) {
      if (f.high != 0) {
        // Joins the pair into one code point. For D83D then DE00 the sum is 0x10000 + 0xF400 +
        // 0x200 = 0x1F600, so the emoji takes one place in the text and one caret step.
        insert(f, 0x10000 + ((static_cast<char32_t>(f.high) - 0xD800) << 10) + (u - 0xDC00));
      } else {
        insert(f, u);
      }
      f.high = 0;
      return;
    }
    // The held high surrogate was not followed by a low one; it goes in unpaired before the new
    // unit, so nothing sent disappears.
    if (f.high != 0) insert(f, f.high);
    f.high = 0;
    insert(f, u);
  }
};

Desktop& desk() {
  // Made on first use, which the language keeps to one thread at a time, and shared by the
  // controls and the platform functions. Its destructor at program exit joins any threads still
  // running.
  static Desktop d;
  return d;
}

// Builds an event without the injected flag, which is how hooks and inputLoop tell a pressed key
// from a sent one. A key that is extended by nature gets its flag even if the stroke does not ask
// for it.
RawEvent physical(const Stroke& s, std::uint32_t time) {
  RawEvent e;
  e.vk = s.vk;
  e.scan = scanOf(s.vk);
  if (s.extended || extendedKey(s.vk)) e.flags |= win::kLlkhfExtended;
  if (!s.down) e.flags |= win::kLlkhfUp;
  e.time = time;
  return e;
}

void sendPhysical(const std::vector<Stroke>& strokes) {
  Desktop& d = desk();
  // Held for the whole list, so strokes sent by another thread cannot come between these.
  std::lock_guard lk(d.mu);
  for (const Stroke& s : strokes) {
    // AltGr: the system puts a left Ctrl of its own before the right Alt key, both ways.
    if ((s.vk == win::kVkRMenu || (s.vk == win::kVkMenu && s.extended)) && d.altGrLayout()) {
      // Whether this Ctrl is added depends on the layout of the window focused now, when the
      // strokes are queued, not when they are processed. It has the same direction as the Alt
      // stroke and comes before it on press and on release.
      RawEvent ctrl = physical(Stroke{win::kVkLControl, s.down}, d.now() - d.keyLag);
      // Replaces the ordinary left Ctrl scan code, so a hook can tell the system's Ctrl from one
      // that was really pressed.
      ctrl.scan = 0x21D;
      d.push(ctrl);
    }
    d.push(physical(s, d.now() - d.keyLag));
  }
}

// Tells every watch of the notices, outside the desktop's lock.
void notify(std::initializer_list<win::InputNotice> notices) {
  Desktop& d = desk();
  std::vector<std::shared_ptr<const win::InputNoticeHandler>> handlers;
  {
    std::lock_guard lk(d.mu);
    // Copied so that the handlers run without mu; they may call functions here that take it. Each
    // notice goes to all copied handlers, in the order of their ids, before the next notice
    // starts.
    for (const auto& [id, h] : d.watches) handlers.push_back(h);
  }
  for (win::InputNotice n : notices) {
    for (const auto& h : handlers) {
      if (*h) (*h)(n);
    }
  }
}

// The notice of a focus change that moved the foreground across the hooks' reach.
void notifyForeground(bool wasUnseen) {
  // The caller must read wasUnseen before it changes the focus. Only a crossing is reported: going
  // from one unseen window to another sends nothing.
  bool now = false;
  {
    Desktop& d = desk();
    std::lock_guard lk(d.mu);
    now = d.unseenForeground();
  }
  if (now != wasUnseen) notify({now ? win::InputNotice::ForegroundUnseen : win::InputNotice::ForegroundSeen});
}

std::u32string fieldOf(WindowHandle hwnd) {
  Desktop& d = desk();
  std::lock_guard lk(d.mu);
  auto it = d.windows.find(hwnd);
  return it == d.windows.end() ? std::u32string() : it->second.text;
}

}  // namespace

// ======================================================================= controls

void Reset() {
  Desktop& d = desk();
  // Comes before the lock because shutdown takes mu itself and joins threads that need it. Only
  // when they are gone is the state replaced.
  d.shutdown();
  std::lock_guard lk(d.mu);
  d.defaults();
  d.cv.notify_all();
}

void Focus(const Window& w) {
  Desktop& d = desk();
  bool wasUnseen = false;
  {
    std::lock_guard lk(d.mu);
    wasUnseen = d.unseenForeground();
    auto it = d.windows.find(w.hwnd);
    if (it == d.windows.end()) {
      d.windows[w.hwnd] = fieldFor(w);
    } else {
      // A window that is already known keeps its text, caret and pending accent; only its
      // description changes. A new one starts with an empty field.
      it->second.w = w;
    }
    // Events still in the queue go to the window focused when they are processed, so call Settle
    // first if they belong to the old one.
    d.fg = w.hwnd;
  }
  notifyForeground(wasUnseen);
}

void FocusControl(WindowHandle control) {
  Desktop& d = desk();
  std::lock_guard lk(d.mu);
  if (FieldState* f = d.focused()) f->w.control = control;
}

void StallInjection(bool on) {
  Desktop& d = desk();
  std::lock_guard lk(d.mu);
  d.injectionStalled = on;
  d.cv.notify_all();
}

void DropInjected(bool on) {
  Desktop& d = desk();
  std::lock_guard lk(d.mu);
  d.injectedDropped = on;
}

int StalledSenders() {
  Desktop& d = desk();
  std::lock_guard lk(d.mu);
  return d.stalledSenders;
}

void FocusNone() {
  Desktop& d = desk();
  bool wasUnseen = false;
  {
    std::lock_guard lk(d.mu);
    wasUnseen = d.unseenForeground();
    d.fg = 0;
  }
  notifyForeground(wasUnseen);
}

Window Focused() {
  Desktop& d = desk();
  std::lock_guard lk(d.mu);
  const FieldState* f = d.focused();
  if (f == nullptr) {
    // With no focus only the handle is cleared. The other members keep the defaults of Window, so
    // Type still gets a layout to work with.
    Window none;
    none.hwnd = 0;
    return none;
  }
  return f->w;
}

void SetLayout(LayoutHandle layout) {
  Desktop& d = desk();
  std::lock_guard lk(d.mu);
  if (FieldState* f = d.focused()) f->w.layout = layout;
}

std::string Text() {
  WindowHandle h;
  {
    Desktop& d = desk();
    std::lock_guard lk(d.mu);
    h = d.fg;
  }
  // Called after the lock is released: the overload locks the same mutex, which is not recursive.
  return Text(h);
}

std::string Text(WindowHandle hwnd) { return text::FromRunes(fieldOf(hwnd)); }

void SetText(std::string_view s) {
  Desktop& d = desk();
  std::lock_guard lk(d.mu);
  if (FieldState* f = d.focused()) {
    // Changes the field directly, without key events or hooks. The caret goes to the end, and a
    // half-typed accent or surrogate is dropped so that it cannot join with the next key.
    f->text = text::ToRunes(s);
    f->caret = f->text.size();
    f->dead = 0;
    f->high = 0;
  }
}

int CaretIndex() {
  Desktop& d = desk();
  std::lock_guard lk(d.mu);
  const FieldState* f = d.focused();
  return f == nullptr ? 0 : static_cast<int>(f->caret);
}

void SetCapsLock(bool on) {
  Desktop& d = desk();
  std::lock_guard lk(d.mu);
  d.capsLock = on;
}

bool KeyHeld(std::uint32_t vk) {
  Desktop& d = desk();
  std::lock_guard lk(d.mu);
  switch (vk) {
    // The generic codes are never stored in keyDown, so a question about one of them is answered
    // from its two sides.
    case win::kVkShift: return d.shiftHeld();
    case win::kVkControl: return d.ctrlHeld();
    case win::kVkMenu: return d.altHeld();
    default: return vk < 256 && d.keyDown[vk];
  }
}

void SetCursor(win::CaretPos cursor) {
  Desktop& d = desk();
  std::lock_guard lk(d.mu);
  d.cursor = cursor;
}

void SetScreen(win::ScreenRect screen) {
  Desktop& d = desk();
  std::lock_guard lk(d.mu);
  d.screen = screen;
}

void SetDpi(int dpi) {
  Desktop& d = desk();
  std::lock_guard lk(d.mu);
  d.dpi = dpi;
}

std::vector<Stroke> Tap(std::uint32_t vk, bool extended) {
  return {Stroke{vk, true, extended}, Stroke{vk, false, extended}};
}

std::vector<Stroke> Chord(std::initializer_list<std::uint32_t> mods, std::uint32_t vk) {
  std::vector<Stroke> out;
  for (std::uint32_t m : mods) out.push_back(Stroke{m, true});
  out.push_back(Stroke{vk, true});
  out.push_back(Stroke{vk, false});
  // Modifiers are released in reverse order. Chord({Ctrl, Shift}, T) gives Ctrl down, Shift down,
  // T down, T up, Shift up, Ctrl up.
  for (auto it = std::rbegin(mods); it != std::rend(mods); ++it) out.push_back(Stroke{*it, false});
  return out;
}

Status Type(std::string_view s, std::chrono::milliseconds gap) {
  const LayoutHandle layout = Focused().layout;
  // Every character is turned into strokes before anything is sent, so a character without a key
  // makes the call fail with nothing typed.
  std::vector<std::vector<Stroke>> groups;
  for (char32_t c : text::Runes(s)) {
    if (c == U'\n') {
      groups.push_back(Tap(win::kVkReturn));
      continue;
    }
    // The low byte is the key; 0x100 asks for Shift, 0x200 for Ctrl and 0x400 for Alt. For
    // example, 0x141 becomes left Shift with key 0x41.
    const std::uint16_t k = win::KeyScan(c, layout);
    if (k == 0xFFFF) {
      char buf[16];
      std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(c));
      return Fail(std::string("sim: no key for ") + buf + " on this layout");
    }
    std::vector<std::uint32_t> mods;
    if (k & 0x100) mods.push_back(win::kVkLShift);
    // Ctrl and Alt together are typed with the right Alt key on a layout that has AltGr;
    // sendPhysical adds the Ctrl. On other layouts the left Ctrl and left Alt keys are pressed
    // instead.
    if ((k & 0x600) == 0x600 && layoutTable(layout) != nullptr && layoutTable(layout)->hasAltGr) {
      mods.push_back(win::kVkRMenu);  // AltGr
    } else {
      if (k & 0x200) mods.push_back(win::kVkLControl);
      if (k & 0x400) mods.push_back(win::kVkLMenu);
    }
    std::vector<Stroke> g;
    for (std::uint32_t m : mods) g.push_back(Stroke{m, true});
    g.push_back(Stroke{static_cast<std::uint32_t>(k & 0xFF), true});
    g.push_back(Stroke{static_cast<std::uint32_t>(k & 0xFF), false});
    for (auto it = mods.rbegin(); it != mods.rend(); ++it) g.push_back(Stroke{*it, false});
    groups.push_back(std::move(g));
  }
  for (const auto& g : groups) {
    sendPhysical(g);
    if (gap.count() > 0) std::this_thread::sleep_for(gap);
  }
  Settle();
  return {};
}

void Keys(std::span<const Stroke> strokes, std::chrono::milliseconds gap) {
  for (const Stroke& s : strokes) {
    sendPhysical({s});
    // The pause follows releases only, so a key and the modifiers pressed before it go down
    // without delay.
    if (!s.down && gap.count() > 0) std::this_thread::sleep_for(gap);
  }
  Settle();
}

void Click(std::int32_t x, std::int32_t y, std::uint32_t msg) {
  Desktop& d = desk();
  {
    std::lock_guard lk(d.mu);
    RawEvent e;
    e.isMouse = true;
    e.x = x;
    e.y = y;
    e.msg = msg;
    e.time = d.now();
    d.push(e);
    // A press listed here is followed by its release under the same lock, so no other event comes
    // between them. Any other message is sent alone.
    std::uint32_t release = 0;
    switch (msg) {
      case win::WmLButtonDown: release = win::WmLButtonUp; break;
      case win::WmRButtonDown: release = win::WmRButtonUp; break;
      case win::WmMButtonDown: release = win::WmMButtonUp; break;
      case win::WmNcRButtonDown: release = win::WmNcRButtonUp; break;
      default: break;
    }
    if (release != 0) {
      e.msg = release;
      d.push(e);
    }
  }
  Settle();
}

std::vector<Stroke> AltGr(std::uint32_t vk, bool shift) {
  std::vector<Stroke> out;
  if (shift) out.push_back(Stroke{win::kVkLShift, true});
  out.push_back(Stroke{win::kVkRMenu, true});
  out.push_back(Stroke{vk, true});
  out.push_back(Stroke{vk, false});
  out.push_back(Stroke{win::kVkRMenu, false});
  if (shift) out.push_back(Stroke{win::kVkLShift, false});
  return out;
}

void EnterSecureDesktop(Secure why) {
  Desktop& d = desk();
  // Input sent earlier must still reach the hooks and the ordinary window; once secure is set,
  // inputLoop passes every hook by and apply types nothing.
  Settle();
  {
    std::lock_guard lk(d.mu);
    d.secure = true;
    d.locked = why == Secure::Lock;
  }
  if (why == Secure::Lock) {
    // Sent after the state has changed, so a handler that asks about the keyboard already gets the
    // secure desktop's answer.
    notify({win::InputNotice::SessionLock, win::InputNotice::DesktopSwitch});
  } else {
    notify({win::InputNotice::DesktopSwitch});
  }
}

void LeaveSecureDesktop() {
  Desktop& d = desk();
  Settle();
  bool wasLocked = false;
  {
    std::lock_guard lk(d.mu);
    // Remembered before it is cleared, because it decides whether an unlock notice follows. The
    // order mirrors the entry: there the lock comes before the switch, here the unlock comes after
    // it.
    wasLocked = d.locked;
    d.secure = false;
    d.locked = false;
  }
  if (wasLocked) {
    notify({win::InputNotice::DesktopSwitch, win::InputNotice::SessionUnlock});
  } else {
    notify({win::InputNotice::DesktopSwitch});
  }
}

bool OnSecureDesktop() {
  Desktop& d = desk();
  std::lock_guard lk(d.mu);
  return d.secure;
}

void PressCtrlAltDel() {
  // The hooks see both modifiers go down but not Delete, which is pressed on the secure desktop.
  // No releases are sent, so all three stay down in the key state until the test releases them.
  Keys({Stroke{win::kVkLControl, true}, Stroke{win::kVkLMenu, true}});
  EnterSecureDesktop(Secure::CtrlAltDel);
  Keys({Stroke{win::kVkDelete, true}});
}

void PressWinL() {
  // As with Ctrl+Alt+Del, the hooks see only the first key. Both keys remain down until their
  // releases are sent.
  Keys({Stroke{win::kVkLWin, true}});
  EnterSecureDesktop(Secure::Lock);
  Keys({Stroke{'L', true}});
}

void ClickText(std::size_t index, WindowHandle hwnd) {
  Desktop& d = desk();
  {
    std::lock_guard lk(d.mu);
    // Each text place has a point of its own, the same each time.
    const TextPlace place{hwnd != 0 ? hwnd : d.fg, index};
    std::pair<std::int32_t, std::int32_t> point;
    bool known = false;
    for (const auto& [p, tp] : d.places) {
      if (tp.hwnd == place.hwnd && tp.index == place.index) {
        point = p;
        known = true;
      }
    }
    if (!known) {
      // Each new place moves 20 to the right: the first is at (100, 700), the second at (120,
      // 700). Places are not removed before a reset, so the count gives an unused point, and
      // clicking the same place again gives the same coordinates.
      point = {100 + 20 * static_cast<std::int32_t>(d.places.size()), 700};
      d.places[point] = place;
    }
    RawEvent e;
    e.isMouse = true;
    e.x = point.first;
    e.y = point.second;
    e.msg = win::WmLButtonDown;
    e.time = d.now();
    d.push(e);
    e.msg = win::WmLButtonUp;
    d.push(e);
  }
  Settle();
}

void SlowInjection(int after, std::chrono::milliseconds delay) {
  Desktop& d = desk();
  std::lock_guard lk(d.mu);
  d.slowAfter = after;
  d.slowDelay = delay;
}

void LateKeys(std::chrono::milliseconds lag) {
  Desktop& d = desk();
  std::lock_guard lk(d.mu);
  // Shifts only the stamps of keys queued by sendPhysical; injected input and mouse events keep
  // the real time. A lag above 2000 ms makes inputLoop let the keys through whatever the hooks
  // answer.
  d.keyLag = static_cast<std::uint32_t>(lag.count());
}

int InjectionCalls() {
  Desktop& d = desk();
  std::lock_guard lk(d.mu);
  return d.sendCalls;
}

int MouseInjectionCalls() {
  Desktop& d = desk();
  std::lock_guard lk(d.mu);
  return d.mouseSends;
}

void Settle() {
  Desktop& d = desk();
  std::unique_lock lk(d.mu);
  // Do not call this from a hook handler: its event keeps busy set until the handler returns, so
  // the wait could not end.
  d.cv.wait(lk, [&] { return d.queue.empty() && !d.busy; });
}

bool WaitUntil(const std::function<bool()>& pred, std::chrono::milliseconds timeout) {
  const auto end = Clock::now() + timeout;
  while (!pred()) {
    // Asked once more at the deadline, so a condition that came true during the last sleep still
    // counts. The predicate runs on the calling thread with no lock held and may use the functions
    // here.
    if (Clock::now() >= end) return pred();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

std::vector<Delivered> KeyLog() {
  Desktop& d = desk();
  std::lock_guard lk(d.mu);
  return d.keyLog;
}

std::vector<Delivered> MouseLog() {
  Desktop& d = desk();
  std::lock_guard lk(d.mu);
  return d.mouseLog;
}

std::thread::id KeyHookThread() {
  Desktop& d = desk();
  std::lock_guard lk(d.mu);
  // The newest key hook that is still open; a default id, equal to no running thread, when there
  // is none.
  return d.keyChain.empty() ? std::thread::id() : d.keyChain.back()->id;
}

std::vector<std::vector<win::KeyInput>> Injections() {
  Desktop& d = desk();
  std::lock_guard lk(d.mu);
  return d.injections;
}

Card CardState() {
  Desktop& d = desk();
  std::shared_ptr<win::Popup> p;
  Card c;
  {
    std::lock_guard lk(d.mu);
    // The popup is taken out under the desktop's mutex and read under its own afterwards, so the
    // two are not held together. Geometry, shows and closed are filled in even when no card
    // exists.
    p = d.card;
    c.x = d.cardGeo.x;
    c.y = d.cardGeo.y;
    c.w = d.cardGeo.w;
    c.h = d.cardGeo.h;
    c.shows = d.cardGeo.shows;
    c.closed = d.cardGeo.closed;
  }
  if (!p || p->hwnd == 0) return c;
  c.exists = true;
  std::lock_guard lk(p->mu);
  c.visible = p->visible;
  c.items = p->items;
  c.rtl = p->rtl;
  c.sel = p->sel;
  return c;
}

std::vector<std::pair<std::string, std::vector<std::string>>> ElevationRequests() {
  Desktop& d = desk();
  std::lock_guard lk(d.mu);
  return d.elevationRequests;
}

void FailKeyHook(std::string systemText) {
  Desktop& d = desk();
  std::lock_guard lk(d.mu);
  // Takes effect at the next hook start and lasts until Reset; a hook that is already running is
  // not touched.
  d.keyHookFailure = std::move(systemText);
}

void FailMouseHook(std::string systemText) {
  Desktop& d = desk();
  std::lock_guard lk(d.mu);
  d.mouseHookFailure = std::move(systemText);
}

void FailPopup(std::string systemText) {
  Desktop& d = desk();
  std::lock_guard lk(d.mu);
  d.popupFailure = std::move(systemText);
}

void FailInjection(int accepted, std::string systemText) {
  Desktop& d = desk();
  std::lock_guard lk(d.mu);
  // Both values last until Reset. A call with no more inputs than this still succeeds, whatever
  // the error text.
  d.injectionAccepts = accepted;
  d.injectionError = std::move(systemText);
}

void SetElevated(bool elevated) {
  Desktop& d = desk();
  std::lock_guard lk(d.mu);
  d.elevated = elevated;
}

void FailElevation(std::string systemText) {
  Desktop& d = desk();
  std::lock_guard lk(d.mu);
  d.elevationFailure = std::move(systemText);
}

void HoldInstance(const std::string& name) {
  Desktop& d = desk();
  std::lock_guard lk(d.mu);
  d.instances.insert(name);
}

void ReleaseInstance(const std::string& name) {
  Desktop& d = desk();
  std::lock_guard lk(d.mu);
  d.instances.erase(name);
}

}  // namespace halvex::sim

// ======================================================================= the platform

namespace halvex::win {

using sim::Desktop;
using sim::desk;

// A hook of the simulated desktop: its thread belongs to the desktop, which
// joins it at Reset; the hook waits for it to end when it goes.
struct Hook::Impl {
  bool isMouse = false;
  std::shared_ptr<sim::HookThread> ht;
  // The destructor calls Close as well, so an explicit Close before it must not run the steps
  // twice.
  std::once_flag once;
};

namespace {

HookStart startHook(bool isMouse, std::function<void(Desktop&, const Hook::Impl*)> fill) {
  Desktop& d = desk();
  auto impl = std::make_unique<Hook::Impl>();
  impl->isMouse = isMouse;
  {
    std::lock_guard lk(d.slotMu);
    // The slot is filled before the thread exists, so the first event already finds the handler.
    // The Impl address marks the owner and stays the same when the pointer moves into the Hook.
    fill(d, impl.get());
  }
  std::optional<std::string> failure;
  auto ht = std::make_shared<sim::HookThread>();
  ht->isMouse = isMouse;
  {
    std::lock_guard lk(d.mu);
    failure = isMouse ? d.mouseHookFailure : d.keyHookFailure;
    ht->sysId = d.nextSysId++;
  }
  impl->ht = ht;
  auto hook = std::make_unique<Hook>(std::move(impl));
  if (failure) {
    // No thread will run to set this, and the Hook is returned even on failure; without it the
    // destructor would wait forever.
    ht->ended = true;
    return HookStart{std::move(hook), std::unexpected(HookError(
                                          failure->empty() ? std::string("SetWindowsHookEx failed")
                                                           : "SetWindowsHookEx: " + *failure))};
  }
  {
    // hookLoop takes this mutex before it looks at its inbox, so th and id are set before the
    // first event is handled and before the destructor compares ids.
    std::lock_guard lk(ht->mu);
    ht->th = std::thread([&d, ht] { d.hookLoop(ht); });
    ht->id = ht->th.get_id();
  }
  std::lock_guard lk(d.mu);
  (isMouse ? d.mouseChain : d.keyChain).push_back(ht);
  // Kept after the hook is closed and out of the chain, because shutdown joins every thread from
  // this list.
  d.allHooks.push_back(ht);
  return HookStart{std::move(hook), {}};
}

}  // namespace

HookStart StartKeyHook(HookHandler handler, HookNotice) {
  auto fn = std::make_shared<const HookHandler>(std::move(handler));
  return startHook(false, [fn](Desktop& d, const Hook::Impl* h) {
    d.keySlot = fn;
    d.keyOwner = h;
  });
}

// The clock the simulated events are stamped with.
std::uint32_t InputTime() {
  Desktop& d = desk();
  std::lock_guard lk(d.mu);
  return d.now();
}

HookStart StartMouseHook(MouseHandler handler, HookNotice) {
  auto fn = std::make_shared<const MouseHandler>(std::move(handler));
  return startHook(true, [fn](Desktop& d, const Hook::Impl* h) {
    d.mouseSlot = fn;
    d.mouseOwner = h;
  });
}

Hook::Hook(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Hook::~Hook() {
  Close();
  // The handler may be running still: it ends before its hook goes.
  sim::HookThread& h = *impl_->ht;
  std::unique_lock lk(h.mu);
  // A handler is destroying its own hook. Waiting here would be waiting for itself, so the loop is
  // left to end after the handler returns; the quit request has already been made.
  if (h.id == std::this_thread::get_id()) return;
  // Waits for the loop to end but does not join; the thread object belongs to the desktop, and
  // shutdown joins it.
  h.cv.wait(lk, [&] { return h.ended; });
}

void Hook::Close() {
  std::call_once(impl_->once, [this] {
    Desktop& d = desk();
    const std::shared_ptr<sim::HookThread>& ht = impl_->ht;
    const bool isMouse = impl_->isMouse;
    {
      std::lock_guard lk(d.mu);
      auto& chain = isMouse ? d.mouseChain : d.keyChain;
      // Leaving the chain first keeps new events away. An event already on its way with a copied
      // chain is either answered from the inbox or refused by deliver once the loop has ended.
      chain.erase(std::remove(chain.begin(), chain.end(), ht), chain.end());
    }
    {
      // A hook closed late (after a newer one took the slot) leaves the newer one alone.
      std::lock_guard lk(d.slotMu);
      if (isMouse && d.mouseOwner == impl_.get()) {
        d.mouseSlot.reset();
        d.mouseOwner = nullptr;
      } else if (!isMouse && d.keyOwner == impl_.get()) {
        d.keySlot.reset();
        d.keyOwner = nullptr;
      }
    }
    Desktop::postQuit(*ht);
  });
}

// A simulated number counted up from 7001, unrelated to the id of the real thread that
// KeyHookThread returns.
std::uint32_t Hook::ThreadID() const { return impl_->ht->sysId; }

std::uint16_t KeyScan(char32_t c, LayoutHandle layout) {
  const sim::LayoutTable* t = sim::layoutTable(layout);
  if (t == nullptr) return 0xFFFF;
  auto it = t->scan.find(c);
  return it == t->scan.end() ? 0xFFFF : it->second;
}

bool IsDeadKey(std::uint32_t vk, std::uint16_t state, LayoutHandle layout) {
  const sim::LayoutTable* t = sim::layoutTable(layout);
  if (t == nullptr || vk >= 256) return false;
  // In state, 1 is Shift, 2 Ctrl and 4 Alt, so 6 is AltGr and 7 is AltGr with Shift. The lowest
  // bit then picks the plain or the shifted entry.
  if (state == 6 || state == 7) return t->altGr[vk][state & 1].dead;
  if (state > 1) return false;  // no other dead key here needs Ctrl or Alt
  return t->keys[vk][state].dead;
}

bool CapsLockOn() {
  Desktop& d = desk();
  std::lock_guard lk(d.mu);
  return d.capsLock;
}

Status SendInputs(std::span<const KeyInput> inputs) {
  if (inputs.empty()) return {};
  Desktop& d = desk();
  std::unique_lock lk(d.mu);
  // The secure desktop takes no synthetic input.
  if (d.secure) return Fail("Access is denied.", ErrorKind::InjectionError);
  // Counted before any delay, stall or partial acceptance, so a call that later fails is included;
  // empty calls and those refused on the secure desktop are not.
  ++d.sendCalls;
  // With slowAfter at 2 the first two calls go at once and the third waits. Hook threads are
  // exempt, so a delay does not hold up the input thread, and mu is released while sleeping so
  // that other input goes on.
  if (d.slowAfter >= 0 && d.sendCalls > d.slowAfter && !sim::tOnHookThread) {
    const std::chrono::milliseconds wait = d.slowDelay;
    lk.unlock();
    std::this_thread::sleep_for(wait);
    lk.lock();
  }
  if (d.injectionStalled && !sim::tOnHookThread) {
    ++d.stalledSenders;
    d.cv.notify_all();
    // Ends when the stall is lifted or the desktop shuts down; otherwise a Reset during a stall
    // would leave the sender stuck. The call then carries on and sends its input.
    d.cv.wait(lk, [&] { return !d.injectionStalled || d.stopping; });
    --d.stalledSenders;
  }
  const int n = static_cast<int>(inputs.size());
  // With four inputs and a limit of two, the first two are queued and recorded and the call fails,
  // with the chosen error text if there is one and otherwise with both counts.
  const int accepted = d.injectionAccepts < 0 ? n : std::min(n, d.injectionAccepts);
  const std::string sysError = d.injectionError;
  if (accepted > 0) d.injections.emplace_back(inputs.begin(), inputs.begin() + accepted);
  // Input for a window above the program is dropped without a word (as another program's hook would).
  const bool dropped = d.injectedDropped || d.unseenForeground();
  for (int i = 0; i < accepted && !dropped; ++i) {
    const KeyInput& in = inputs[static_cast<std::size_t>(i)];
    sim::RawEvent e;
    if (in.Flags & kKeyEventUnicode) {
      e.vk = kVkPacket;
      e.scan = in.Scan;
    } else {
      e.vk = in.Vk;
      e.scan = in.Scan;
    }
    e.flags = kLlkhfInjected;
    e.extra = in.Extra;
    if (in.Flags & kKeyEventExtendedKey) e.flags |= kLlkhfExtended;
    if (in.Flags & kKeyEventKeyUp) e.flags |= kLlkhfUp;
    e.time = d.now();
    d.push(e);
  }
  // On return the events have passed the hooks and changed the text. The target also covers events
  // that others had queued before. A hook thread skips the wait, and its events are processed
  // after the one it is handling.
  if (!sim::tOnHookThread) d.waitProcessed(lk, d.enqueued);
  if (accepted == n) return {};
  if (!sysError.empty()) return Fail(sysError, ErrorKind::InjectionError);
  return std::unexpected(InjectionError(n, accepted));
}

Status SendMouse(std::span<const MouseInput> inputs) {
  if (inputs.empty()) return {};
  Desktop& d = desk();
  std::unique_lock lk(d.mu);
  if (d.secure) return Fail("Access is denied.", ErrorKind::InjectionError);
  // Mouse input has its own counter. The delay, the stall and the acceptance limit of SendInputs
  // do not apply here, and nothing is added to injections.
  ++d.mouseSends;
  if (!d.injectedDropped) {
    for (const MouseInput& m : inputs) {
      sim::RawEvent e;
      e.isMouse = true;
      e.x = m.X;
      e.y = m.Y;
      e.msg = m.Msg;
      e.flags = kLlkhfInjected;
      e.extra = m.Extra;
      e.time = d.now();
      d.push(e);
    }
  }
  if (!sim::tOnHookThread) d.waitProcessed(lk, d.enqueued);
  return {};
}

DoubleClickArea DoubleClickSettings() { return DoubleClickArea{}; }

Status ProbeInjection() {
  // Releasing Shift types nothing. The probe is an ordinary SendInputs call, so it is counted and
  // recorded and meets the same failures.
  const KeyInput probe = VkInput(kVkShift, kKeyEventKeyUp);
  return SendInputs(std::span<const KeyInput>(&probe, 1));
}

Runes RuneOf(const KeyEvent& e, Modifiers mods, LayoutHandle layout) {
  Runes out;
  if (e.VK == 0) return out;
  const sim::LayoutTable* t = sim::layoutTable(layout);
  const bool altGr = AltGrState(mods, layout);
  // Ctrl without AltGr makes the key a shortcut that yields no character; Space is the exception
  // and goes on to the table.
  if (mods.Ctrl && !altGr && e.VK != kVkSpace) return out;
  if (t == nullptr || e.VK >= 256) return out;
  const sim::KeyChars& k = altGr ? t->altGr[e.VK][mods.Shift ? 1 : 0]
                                 : t->keys[e.VK][sim::column(*t, e.VK, mods.Shift, mods.CapsLock)];
  // Only the fact of a dead key is reported, not its accent. Unlike apply, this reads the table
  // alone and leaves the pending accent of any field untouched.
  if (k.dead) {
    out.Dead = true;
    return out;
  }
  for (char32_t c : k.chars) {
    if (out.N == 4) break;
    out.R[static_cast<std::size_t>(out.N++)] = c;
  }
  return out;
}

bool LayoutHasAltGr(LayoutHandle layout) {
  const sim::LayoutTable* t = sim::layoutTable(layout);
  return t != nullptr && t->hasAltGr;
}

KeyboardNow ReadKeyboard() {
  Desktop& d = desk();
  std::lock_guard lk(d.mu);
  KeyboardNow k;
  // Returned before Known is set, so a caller can tell an unreadable keyboard from one with no key
  // held.
  if (d.secure) return k;
  k.Known = true;
  const std::pair<std::uint32_t, std::uint8_t> sides[] = {{0xA0, kHeldLShift}, {0xA1, kHeldRShift},
                                                          {0xA2, kHeldLCtrl},  {0xA3, kHeldRCtrl},
                                                          {0xA4, kHeldLAlt},   {0xA5, kHeldRAlt},
                                                          {kVkCapital, kHeldCapsKey}};
  for (auto [vk, bit] : sides) {
    // keyDown changes only after the hooks have let an event pass. A handler that reads the
    // keyboard therefore sees the state before the key it is handling.
    if (d.keyDown[vk]) k.Mods.Held |= bit;
  }
  k.Mods.Shift = d.shiftHeld();
  k.Mods.Ctrl = d.ctrlHeld();
  k.Mods.Alt = d.altHeld();
  k.Mods.CapsLock = d.capsLock;
  k.LWin = d.keyDown[kVkLWin];
  k.RWin = d.keyDown[kVkRWin];
  return k;
}

bool InputUnseen(std::uint32_t pid) {
  if (pid == 0) return false;
  Desktop& d = desk();
  std::lock_guard lk(d.mu);
  const std::uint32_t mine = d.elevated ? sim::kHighIntegrity : sim::kMediumIntegrity;
  for (const auto& [h, f] : d.windows) {
    // The same comparison as unseenForeground, made for a process whether or not it has the focus.
    // The first window with this pid decides, and an unknown process counts as heard.
    if (f.w.pid == pid) return f.w.integrity > mine;
  }
  return false;
}

struct InputWatch::Impl {
  int id = 0;
};

InputWatch::InputWatch(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

InputWatch::~InputWatch() {
  Desktop& d = desk();
  std::lock_guard lk(d.mu);
  d.watches.erase(impl_->id);
}

Result<std::unique_ptr<InputWatch>> StartInputWatch(InputNoticeHandler handler) {
  Desktop& d = desk();
  auto impl = std::make_unique<InputWatch::Impl>();
  {
    std::lock_guard lk(d.mu);
    impl->id = d.nextWatch++;
    // The entry lasts until the InputWatch is destroyed, also through a Reset, so a watch made
    // once keeps getting notices.
    d.watches[impl->id] = std::make_shared<const InputNoticeHandler>(std::move(handler));
  }
  return std::make_unique<InputWatch>(std::move(impl));
}

LayoutHandle LayoutOfThread(std::uint32_t thread) {
  Desktop& d = desk();
  std::lock_guard lk(d.mu);
  const sim::FieldState* f = d.byThread(thread);
  return f == nullptr ? 0 : f->w.layout;
}

FocusInfo Foreground() {
  Desktop& d = desk();
  std::lock_guard lk(d.mu);
  const sim::FieldState* f = d.focused();
  if (f == nullptr) return FocusInfo{};
  return FocusInfo{f->w.hwnd, f->w.thread, f->w.pid};
}

std::string FocusInfo::ProcessName() const {
  if (PID == 0) return "";
  Desktop& d = desk();
  std::lock_guard lk(d.mu);
  for (const auto& [h, f] : d.windows) {
    if (f.w.pid == PID) {
      const std::string& p = f.w.process;
      const auto slash = p.find_last_of("\\/");
      // Drops the folders and lowers the case: "C:\Apps\Note.EXE" gives "note.exe".
      return text::ToLower(slash == std::string::npos ? p : p.substr(slash + 1));
    }
  }
  return "";
}

WindowHandle FocusWindow(std::uint32_t thread) {
  Desktop& d = desk();
  std::lock_guard lk(d.mu);
  const sim::FieldState* f = d.byThread(thread);
  if (f == nullptr) return 0;
  // Looked up by thread, so it also answers for a window without the focus. Without a separate
  // control the window itself is returned.
  return f->w.control != 0 ? f->w.control : f->w.hwnd;
}

CaretPos Caret(std::uint32_t thread) {
  Desktop& d = desk();
  std::lock_guard lk(d.mu);
  const sim::FieldState* f = d.byThread(thread);
  // A caret at (0, 0) counts as not reported, even if marked OK. The mouse cursor then stands in,
  // moved down by kCursorCaretDrop; if that is unknown too, the result is not OK.
  if (f != nullptr && f->w.caret.OK && !(f->w.caret.X == 0 && f->w.caret.Y == 0)) {
    return CaretPos{f->w.caret.X, f->w.caret.Y, true};
  }
  if (d.cursor.OK) return CaretPos{d.cursor.X, d.cursor.Y + kCursorCaretDrop, true};
  return CaretPos{};
}

std::string ClassName(WindowHandle hwnd) {
  if (hwnd == 0) return "";
  Desktop& d = desk();
  std::lock_guard lk(d.mu);
  auto it = d.windows.find(hwnd);
  if (it == d.windows.end()) return "";
  // The dialog flag overrides the window's own class name; #32770 is the class the system gives
  // its dialogs.
  if (it->second.w.dialog) return "#32770";
  return text::ToLower(it->second.w.className);
}

bool IsPassword(WindowHandle hwnd) {
  if (hwnd == 0) return false;
  {
    Desktop& d = desk();
    std::lock_guard lk(d.mu);
    auto it = d.windows.find(hwnd);
    if (it != d.windows.end() && it->second.w.password) return true;
  }
  // Reached with the lock released, because ClassName takes the same mutex. The class name is
  // consulted only when the window is not marked as a password field itself.
  return PasswordClass(ClassName(hwnd));
}

bool HasSecureStyle(WindowHandle hwnd) {
  if (hwnd == 0) return false;
  return SecureClass(ClassName(hwnd));
}

std::uint64_t FocusSerial() { return 0; }

bool IsElevated() {
  Desktop& d = desk();
  std::lock_guard lk(d.mu);
  return d.elevated;
}

Status RunElevated(const std::string& path, const std::vector<std::string>& args) {
  Desktop& d = desk();
  std::lock_guard lk(d.mu);
  // Recorded before the failure check, so refused requests are listed too.
  d.elevationRequests.emplace_back(path, args);
  if (d.elevationFailure) return std::unexpected(HookError("elevation declined or unavailable: " + *d.elevationFailure));
  return {};
}

bool IsOwnProcess(std::uint32_t pid) { return pid != 0 && pid == sim::kOwnPid; }

Result<std::string> ExecutablePath() { return std::string("C:\\Program Files\\HalvexAutoCorrect\\HalvexAutoCorrect.exe"); }

Result<Release> SingleInstance(const std::string& name) {
  Desktop& d = desk();
  std::lock_guard lk(d.mu);
  // The check and the insert share one lock, so two callers cannot both get the name.
  if (d.instances.contains(name)) return std::unexpected(AlreadyRunning(name));
  d.instances.insert(name);
  // Given back once: when released or when the last copy of the release goes.
  struct held {
    std::string name;
    std::once_flag once;
    ~held() { release(); }
    void release() {
      // An explicit release and the later destruction remove the name only once between them. A
      // second removal could take the name from a holder that got it in the meantime.
      std::call_once(once, [&] {
        Desktop& dd = desk();
        std::lock_guard l(dd.mu);
        dd.instances.erase(name);
      });
    }
  };
  auto guard = std::make_shared<held>();
  guard->name = name;
  return Release([guard] { guard->release(); });
}

struct Popup::Impl {};

Popup::Popup(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Popup::~Popup() = default;

PopupStart StartPopup() {
  Desktop& d = desk();
  auto p = std::make_shared<Popup>(nullptr);
  std::lock_guard lk(d.mu);
  // The caller gets a popup object even on failure, but it does not become the desktop's card and
  // no handle is assigned to it.
  if (d.popupFailure) return PopupStart{p, std::unexpected(HookError("popup window: " + *d.popupFailure))};
  p->hwnd = d.nextCardHwnd++;
  // The newest popup becomes the card and its geometry starts afresh. Show and Close on an older
  // one no longer change what is recorded, because both compare against this pointer.
  d.card = p;
  d.cardGeo = sim::CardGeometry{};
  return PopupStart{p, {}};
}

void Popup::Show(const std::vector<std::string>& texts, bool right, std::int32_t x, std::int32_t y) {
  if (texts.empty() || hwnd == 0) return;
  Desktop& d = desk();
  Monitor screen;
  {
    std::lock_guard lk(d.mu);
    // The screen is stored as a position and a size, while Rect takes edges. A screen at 100 that
    // is 1920 wide has its right edge at 2020.
    screen.area = Rect{d.screen.Left, d.screen.Top, d.screen.Left + d.screen.Width, d.screen.Top + d.screen.Height};
    screen.work = screen.area;
    screen.dpi = d.dpi > 0 ? d.dpi : kDefaultDpi;
  }
  // Measured as the card does when nothing can shape the text.
  const CardPlace place = PlaceCard(x, y, std::span<const Monitor>(&screen, 1), [&](int dpi) {
    const int size = 2 * PopupFontSize(dpi);
    int w = 0;
    for (const std::string& t : texts) {
      int units = 0;
      // Counts UTF-16 units, so a character above U+FFFF counts as two in the width estimate.
      for (char32_t r : text::Runes(t)) units += r >= 0x10000 ? 2 : 1;
      w = std::max(w, EstimateTextWidth(size, units) + kPopupPadding);
    }
    return std::pair<int, int>{std::min(w, kPopupMaxWidth), PopupHeight(static_cast<int>(texts.size()), dpi)};
  });
  {
    // This is the popup's own mutex, released before the desktop's is taken below. Every Show
    // selects the first item again.
    std::lock_guard lk(mu);
    items = texts;
    rtl = right;
    visible = true;
    sel = 0;
  }
  std::lock_guard lk(d.mu);
  if (d.card.get() == this) {
    d.cardGeo.x = place.rect.Left;
    d.cardGeo.y = place.rect.Top;
    d.cardGeo.w = place.rect.Right - place.rect.Left;
    d.cardGeo.h = place.rect.Bottom - place.rect.Top;
    ++d.cardGeo.shows;
  }
}

void Popup::Hide() {
  std::lock_guard lk(mu);
  // Items, selection and geometry are kept; only visibility changes, and the next Show replaces
  // the rest.
  visible = false;
}

void Popup::Move(int step) {
  std::lock_guard lk(mu);
  // A hidden or empty card ignores the step, so MoveSelection is not called with a count of zero.
  if (visible && !items.empty()) sel = MoveSelection(sel, step, static_cast<int>(items.size()));
}

void Popup::Close() {
  if (hwnd == 0) return;
  {
    std::lock_guard lk(mu);
    visible = false;
  }
  Desktop& d = desk();
  std::lock_guard lk(d.mu);
  // The handle is left as it is, so CardState still reports that the card exists, now marked
  // closed.
  if (d.card.get() == this) d.cardGeo.closed = true;
}

}  // namespace halvex::win
