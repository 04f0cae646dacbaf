// The key scan of a US keyboard layout, standing in for the system's: which
// virtual key (and Shift state) types a character. The keyboard of the
// controller (app::LayoutKeyboard) asks it for key places, so the engine here
// sees the same neighbours as on a US keyboard.
#include <cstdint>
#include <string_view>

#include "win/layout.hpp"

namespace halvex::win {

namespace {

// Punctuation keys of the US layout: unshifted and shifted character, key.
struct PunctKey {
  char plain;
  char shifted;
  std::uint8_t vk;
};
constexpr PunctKey kPunct[] = {
    {'-', '_', 0xBD}, {'=', '+', 0xBB}, {'[', '{', 0xDB},  {']', '}', 0xDD}, {'\\', '|', 0xDC},
    {';', ':', 0xBA}, {'\'', '"', 0xDE}, {',', '<', 0xBC}, {'.', '>', 0xBE}, {'/', '?', 0xBF},
    {'`', '~', 0xC0},
};
constexpr std::string_view kShiftedDigits = ")!@#$%^&*(";

}  // namespace

std::uint16_t KeyScan(char32_t c, LayoutHandle) {
  constexpr std::uint16_t kShift = 1 << 8;
  if (c >= U'a' && c <= U'z') return static_cast<std::uint16_t>('A' + (c - U'a'));
  if (c >= U'A' && c <= U'Z') return static_cast<std::uint16_t>(kShift | c);
  if (c >= U'0' && c <= U'9') return static_cast<std::uint16_t>(c);
  if (c == U' ') return 0x20;
  if (c < 0x80) {
    const char ch = static_cast<char>(c);
    if (const auto i = kShiftedDigits.find(ch); i != std::string_view::npos) {
      return static_cast<std::uint16_t>(kShift | ('0' + i));
    }
    for (const PunctKey& k : kPunct) {
      if (k.plain == ch) return k.vk;
      if (k.shifted == ch) return static_cast<std::uint16_t>(kShift | k.vk);
    }
  }
  return 0xFFFF;
}

}  // namespace halvex::win
