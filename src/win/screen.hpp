// Windows, rectangles and points on the screen.
#pragma once

#include <cstdint>

namespace halvex::win {

// A window handle, pointer-sized. 0 is no window.
using WindowHandle = std::uintptr_t;

struct Rect {
  std::int32_t Left = 0;
  std::int32_t Top = 0;
  std::int32_t Right = 0;
  std::int32_t Bottom = 0;
  bool operator==(const Rect&) const = default;
};

// A point on the screen and whether it is known.
struct CaretPos {
  std::int32_t X = 0;
  std::int32_t Y = 0;
  bool OK = false;
};

// The rectangle that covers all monitors.
struct ScreenRect {
  std::int32_t Left = 0;
  std::int32_t Top = 0;
  std::int32_t Width = 0;
  std::int32_t Height = 0;
};

// The DPI at which a pixel is a pixel.
inline constexpr int kDefaultDpi = 96;

}  // namespace halvex::win
