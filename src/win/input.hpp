// Synthetic keyboard input: the jobs the program types, the event sequences
// they become, the tags that mark the program's own events, and the one call
// that hands a sequence to the system.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "text/utf8.hpp"
#include "win/keys.hpp"
#include "win/layout.hpp"
#include "win/watch.hpp"

namespace halvex::win {

// Flags of a keyboard input record.
inline constexpr std::uint32_t kKeyEventExtendedKey = 0x0001;
inline constexpr std::uint32_t kKeyEventKeyUp = 0x0002;
inline constexpr std::uint32_t kKeyEventUnicode = 0x0004;

// One injection job: erase, type the text, then the delimiter.
struct Replacement {
  std::int64_t Erase = 0;        // backspaces to type first
  std::string Text;              // text to type after them; may be empty
  std::uint32_t DelimVK = 0;     // delimiter key pressed after the text, 0 for none
  char32_t DelimChar = 0;        // delimiter character typed after that, 0 for none
  bool ExtDelim = false;         // DelimVK is an extended key
  Modifiers DelimMods;           // modifiers held when the delimiter was typed
  LayoutHandle Layout = 0;       // layout to type with; 0 types everything as Unicode events
};

// The program's own injected events carry a tag in their extra information
// (dwExtraInfo), so that the hook tells them from typed keys and from other
// programs' input without guessing: the magic in the high half, then the
// batch's kind, an end mark on its last event and its sequence number.
inline constexpr std::uintptr_t kTagMagic = 0x48560000;
inline constexpr std::uintptr_t kTagMagicMask = 0xFFFF0000;
inline constexpr std::uintptr_t kTagPass = 0x1;    // typed by a job: passes, never fed to the word buffer
inline constexpr std::uintptr_t kTagReplay = 0x2;  // a held key sent again: handled like a typed key
inline constexpr std::uintptr_t kTagEnd = 0x4;     // the last event of its batch
constexpr std::uintptr_t MakeTag(std::uintptr_t kind, std::uint32_t seq) {
  return kTagMagic | kind | (static_cast<std::uintptr_t>(seq & 0xFFF) << 4);
}
constexpr bool OwnTag(std::uintptr_t x) { return (x & kTagMagicMask) == kTagMagic; }
constexpr std::uint32_t TagSeq(std::uintptr_t x) { return static_cast<std::uint32_t>((x >> 4) & 0xFFF); }

// The keyboard body of one input record (time 0).
struct KeyInput {
  std::uint16_t Vk = 0;       // virtual key, 0 for Unicode events
  std::uint16_t Scan = 0;     // 0, the UTF-16 unit of a Unicode event, or a replayed scan code
  std::uint32_t Flags = 0;    // kKeyEvent* bits
  std::uintptr_t Extra = 0;   // the tag (dwExtraInfo); not part of what the event types
  bool operator==(const KeyInput& o) const { return Vk == o.Vk && Scan == o.Scan && Flags == o.Flags; }
};

// Tags every record of a batch with kind and seq, and its last one with the end mark.
inline void TagBatch(std::vector<KeyInput>& in, std::uintptr_t kind, std::uint32_t seq) {
  for (KeyInput& k : in) k.Extra = MakeTag(kind, seq);
  if (!in.empty()) in.back().Extra |= kTagEnd;
}

constexpr KeyInput VkInput(std::uint32_t vk, std::uint32_t flags) {
  return KeyInput{static_cast<std::uint16_t>(vk), 0, flags, 0};
}
constexpr KeyInput MakeKeyInput(std::uint32_t vk, std::uint32_t scan, std::uint32_t flags) {
  return KeyInput{static_cast<std::uint16_t>(vk), static_cast<std::uint16_t>(scan), flags, 0};
}

// Hands the records to the system in one submission. An empty list returns
// no error without calling the system; fewer events accepted than given is
// the system's error, or an InjectionError when it names none.
Status SendInputs(std::span<const KeyInput> inputs);

// One mouse button event to send: the press or release of a button (a hook's
// message, WmLButtonDown ...), at a point of the screen.
struct MouseInput {
  std::int32_t X = 0;
  std::int32_t Y = 0;
  std::uint32_t Msg = 0;
  std::uintptr_t Extra = 0;  // the tag (dwExtraInfo)
  bool operator==(const MouseInput&) const = default;
};

// Hands the button events to the system in one submission, each at its own
// point; the cursor then goes back where it was. Errors as SendInputs.
Status SendMouse(std::span<const MouseInput> inputs);

// A screen coordinate as SendInput's absolute 0..65535 across the virtual
// screen (origin and extent in pixels): the first value that maps back onto
// the same pixel, whether the system scales by the extent (n * extent / 65536)
// or by the extent less one (n * (extent - 1) / 65535), truncated or rounded.
// (Truncating here instead put the click a pixel short under the second.)
constexpr std::int32_t AbsoluteMouse(std::int32_t pos, std::int32_t origin, std::int32_t extent) {
  if (extent < 2) return 0;
  const std::int64_t n = ((static_cast<std::int64_t>(pos) - origin) * 65535 + extent - 2) / (extent - 1);
  return static_cast<std::int32_t>(n < 0 ? 0 : n > 65535 ? 65535 : n);
}

// Sends one synthetic key event (a release of Shift) through the same path;
// an error when the system refuses it or has no synthetic input.
Status ProbeInjection();

// The keys of the held modifiers as input records, in the order Shift, Ctrl,
// Alt and left before right: the side keys Held names (right Ctrl and right
// Alt with the extended flag), or the generic key of a modifier set without a
// side.
struct HeldKeys {
  std::array<KeyInput, 6> k{};
  int n = 0;
};
inline HeldKeys HeldKeysOf(const Modifiers& m) {
  HeldKeys h;
  auto pair = [&](bool on, std::uint8_t left, std::uint8_t right, std::uint32_t generic, std::uint32_t lvk,
                  std::uint32_t rvk, std::uint32_t rflags) {
    if (!on && (m.Held & (left | right)) == 0) return;
    if ((m.Held & (left | right)) == 0) {
      h.k[h.n++] = VkInput(generic, 0);
      return;
    }
    if (m.Held & left) h.k[h.n++] = VkInput(lvk, 0);
    if (m.Held & right) h.k[h.n++] = VkInput(rvk, rflags);
  };
  pair(m.Shift, kHeldLShift, kHeldRShift, kVkShift, kVkLShift, kVkRShift, 0);
  pair(m.Ctrl, kHeldLCtrl, kHeldRCtrl, kVkControl, kVkLControl, kVkRControl, kKeyEventExtendedKey);
  pair(m.Alt, kHeldLAlt, kHeldRAlt, kVkMenu, kVkLMenu, kVkRMenu, kKeyEventExtendedKey);
  return h;
}

// A string as Unicode events: each UTF-16 unit down, then up.
inline void UnicodeInputs(std::string_view s, std::vector<KeyInput>& out) {
  auto unit = [&](std::uint16_t u) {
    out.push_back(MakeKeyInput(0, u, kKeyEventUnicode));
    out.push_back(MakeKeyInput(0, u, kKeyEventUnicode | kKeyEventKeyUp));
  };
  for (char32_t r : text::Runes(s)) {
    if (r >= 0x10000) {
      const char32_t v = r - 0x10000;
      unit(static_cast<std::uint16_t>(0xD800 + (v >> 10)));
      unit(static_cast<std::uint16_t>(0xDC00 + (v & 0x3FF)));
    } else {
      unit(static_cast<std::uint16_t>(r));
    }
  }
}

// A string as keys of the layout, with Shift where a character needs it;
// false (nothing appended) when one character has no key, is a dead key, or
// needs a shift state beyond Shift: AltGr (Ctrl+Alt), which a program may
// take for a shortcut and which would press keys the user is not holding,
// Kana and the layout-defined ones.
inline bool KeyInputsForLayout(std::string_view s, LayoutHandle layout, std::vector<KeyInput>& out) {
  struct Resolved {
    std::uint32_t vk = 0;
    std::uint16_t state = 0;  // bit 0 Shift, bit 1 Ctrl, bit 2 Alt
  };
  std::vector<Resolved> keysOf;
  for (char32_t r : text::Runes(s)) {
    const std::uint16_t k = KeyScan(r, layout);
    if (k == 0xFFFF) return false;
    const Resolved key{static_cast<std::uint32_t>(k & 0xFF), static_cast<std::uint16_t>(k >> 8)};
    if (key.state > 1 || IsDeadKey(key.vk, key.state, layout)) return false;
    keysOf.push_back(key);
  }
  for (const Resolved& k : keysOf) {
    std::array<std::uint32_t, 3> mods{};
    int n = 0;
    if (k.state & 1) mods[n++] = kVkShift;
    if (k.state & 2) mods[n++] = kVkControl;
    if (k.state & 4) mods[n++] = kVkMenu;
    for (int i = 0; i < n; ++i) out.push_back(VkInput(mods[i], 0));
    out.push_back(VkInput(k.vk, 0));
    out.push_back(VkInput(k.vk, kKeyEventKeyUp));
    for (int i = n - 1; i >= 0; --i) out.push_back(VkInput(mods[i], kKeyEventKeyUp));
  }
  return true;
}

// A whole string either as keys of the layout or, failing that or without a
// layout, entirely as Unicode events.
inline void TextInputs(std::string_view s, LayoutHandle layout, std::vector<KeyInput>& out) {
  if (s.empty()) return;
  if (layout != 0 && KeyInputsForLayout(s, layout, out)) return;
  UnicodeInputs(s, out);
}

// The modifiers of m as the system has them when the side keys `now`
// (kHeld* bits) are down: of each modifier m holds, the sides that are down
// now (none when it was let go; the other side when the user changed hands).
constexpr Modifiers StillHeld(const Modifiers& m, std::uint8_t now) {
  Modifiers out = m;
  auto pair = [&](bool& on, std::uint8_t both) {
    const bool had = on || (m.Held & both) != 0;
    const std::uint8_t down = had ? static_cast<std::uint8_t>(now & both) : 0;
    out.Held = static_cast<std::uint8_t>((out.Held & ~both) | down);
    on = down != 0;
  };
  pair(out.Shift, kHeldShift);
  pair(out.Ctrl, kHeldCtrl);
  pair(out.Alt, kHeldAlt);
  return out;
}

// The event sequence of a job: release the modifier keys that are down (each
// side that is, so a held right-hand key cannot turn the erasing into
// Shift+Backspace or Ctrl+Backspace), erase, type the text, press the
// delimiter key with the modifiers down again, type the delimiter character,
// and end with every modifier key that was down pressed again, as the user
// still holds it. With Caps Lock on, the text and the delimiter character go
// as Unicode events, whose case Caps Lock does not change.
//
// heldNow, when given, is the side keys the system has down as the job goes
// (KeyboardNow's Mods.Held): the job ends with the keys of DelimMods' pairs
// that are down now, so a modifier whose key-up went where the hooks could not
// hear it is let go and never pressed again, and a stale record cannot leave
// a key stuck down.
inline std::vector<KeyInput> ReplacementInputs(const Replacement& r, std::optional<std::uint8_t> heldNow = std::nullopt) {
  std::vector<KeyInput> out;
  const HeldKeys m = HeldKeysOf(r.DelimMods);
  const HeldKeys still = HeldKeysOf(heldNow ? StillHeld(r.DelimMods, *heldNow) : r.DelimMods);
  auto modifiers = [&](std::uint32_t up) {
    for (int i = 0; i < m.n; ++i) out.push_back(KeyInput{m.k[i].Vk, 0, m.k[i].Flags | up});
  };
  const LayoutHandle layout = r.DelimMods.CapsLock ? 0 : r.Layout;
  modifiers(kKeyEventKeyUp);
  for (std::int64_t i = 0; i < r.Erase; ++i) {
    out.push_back(VkInput(kVkBack, 0));
    out.push_back(VkInput(kVkBack, kKeyEventKeyUp));
  }
  TextInputs(r.Text, layout, out);
  bool down = false;
  if (r.DelimVK != 0) {
    const std::uint32_t ext = r.ExtDelim ? kKeyEventExtendedKey : 0;
    modifiers(0);
    down = true;
    out.push_back(VkInput(r.DelimVK & 0xFFFF, ext));
    out.push_back(VkInput(r.DelimVK & 0xFFFF, ext | kKeyEventKeyUp));
  }
  if (r.DelimChar != 0) {
    if (down) modifiers(kKeyEventKeyUp);
    down = false;
    TextInputs(text::EncodeRune(r.DelimChar), layout, out);
  }
  if (!down) {
    for (int i = 0; i < still.n; ++i) out.push_back(still.k[i]);
  } else {
    // The delimiter went with the recorded modifiers down: end with the keys down now.
    auto in = [](const HeldKeys& h, const KeyInput& k) {
      for (int i = 0; i < h.n; ++i) {
        if (h.k[i] == k) return true;
      }
      return false;
    };
    for (int i = 0; i < m.n; ++i) {
      if (!in(still, m.k[i])) out.push_back(KeyInput{m.k[i].Vk, 0, m.k[i].Flags | kKeyEventKeyUp});
    }
    for (int i = 0; i < still.n; ++i) {
      if (!in(m, still.k[i])) out.push_back(still.k[i]);
    }
  }
  return out;
}

// The character a held key is sent again as, or 0 to send it again by its
// virtual key and scan code. By the key wherever the layout's own key for
// the character the key typed is this one, as on a real keyboard: programs
// see the key itself, shortcuts and dead keys keep working. As the character
// where the layout has no key for it or gives it to another key: a layout
// the system knows only in part (Wine has no table for some X layouts, gives
// their letter keys one shared virtual key, and types whichever letter was
// pressed last when that key comes back) would type another letter. Keys
// held with Ctrl or Alt, dead keys and control characters always go by the
// key. On a layout with AltGr every other key goes as its character. Asked as
// the key is held, while the layout still types its character.
inline char32_t ReplayChar(const KeyEvent& e, const Modifiers& mods, LayoutHandle layout) {
  if (!e.Down || e.Injected || e.VK == 0 || e.VK == kVkPacket || mods.Ctrl || mods.Alt) return 0;
  // The keypad types what the top row types, yet is a key of its own.
  if (e.VK >= kVkNumpad0 && e.VK <= kVkDivide) return 0;
  const Runes r = RuneOf(e, mods, layout);
  if (r.Dead || r.N != 1 || r.R[0] < 0x20 || r.R[0] == 0x7F) return 0;
  // Where the layout has AltGr, a key sent again by its virtual key types
  // what the keys down when it is read give it: an AltGr press typed after it
  // but read first turns "c" into "©" (seen under Wine with US-International).
  // Its character types the same whatever is down.
  if (LayoutHasAltGr(layout)) return r.R[0];
  const std::uint16_t k = KeyScan(r.R[0], layout);
  if (k != 0xFFFF && (k & 0xFF) == (e.VK & 0xFF)) return 0;
  return r.R[0];
}

// The records that replay key events: every non-synthetic one, in order. A
// key that carries its character (Text), or came back as one (VK_PACKET),
// goes as a Unicode event, down or up as it was.
inline std::vector<KeyInput> ReplayInputs(std::span<const KeyEvent> events) {
  std::vector<KeyInput> out;
  out.reserve(events.size());
  std::vector<KeyInput> units;
  for (const KeyEvent& e : events) {
    if (e.Synthetic()) continue;
    const std::uint32_t up = e.Down ? 0 : kKeyEventKeyUp;
    if (e.VK == kVkPacket) {
      out.push_back(MakeKeyInput(0, e.Scan & 0xFFFF, kKeyEventUnicode | up));
      continue;
    }
    if (e.Text != 0) {
      units.clear();
      UnicodeInputs(text::EncodeRune(e.Text), units);
      for (const KeyInput& k : units) {
        if ((k.Flags & kKeyEventKeyUp) == up) out.push_back(k);
      }
      continue;
    }
    std::uint32_t flags = up;
    if (e.Extended) flags |= kKeyEventExtendedKey;
    out.push_back(MakeKeyInput(e.VK & 0xFFFF, e.Scan & 0xFFFF, flags));
  }
  return out;
}

// Types a job in one submission; a non-zero kind tags the batch (TagBatch).
// The modifiers pressed again at its end are those the system has down now.
inline Status Send(const Replacement& r, std::uintptr_t kind = 0, std::uint32_t seq = 0) {
  const KeyboardNow now = ReadKeyboard();
  std::vector<KeyInput> in = ReplacementInputs(r, now.Known ? std::optional<std::uint8_t>(now.Mods.Held) : std::nullopt);
  if (kind != 0) TagBatch(in, kind, seq);
  return SendInputs(in);
}

// Re-sends key events in order in one submission, skipping synthetic ones.
inline Status ReplayAll(std::span<const KeyEvent> events, std::uintptr_t kind = 0, std::uint32_t seq = 0) {
  std::vector<KeyInput> in = ReplayInputs(events);
  if (kind != 0) TagBatch(in, kind, seq);
  return SendInputs(in);
}

}  // namespace halvex::win
