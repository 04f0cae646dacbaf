// The Windows layer's pure decisions: whether a focused control may be
// watched, where the suggestion card goes, and where a click sent again lands.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "win/card.hpp"
#include "win/input.hpp"
#include "win/password.hpp"

namespace halvex::win {
namespace {

TEST(PasswordFocus, DecidesFromProcessClassesStyleAndUia) {
  using U = UiaPassword;
  constexpr std::uint32_t kPw = kEsPassword;
  struct Case {
    const char* name;
    FocusFacts facts;
    bool blocked;
  } cases[] = {
      {"plain edit", {"notepad.exe", "edit", 0x50010000, "notepad", U::No}, false},
      {"edit with the password style", {"app.exe", "Edit", 0x50010000 | kPw, "#32770", U::Unknown}, true},
      {"rich edit with the password style", {"app.exe", "RichEdit20W", kPw, "app", U::No}, true},
      {"WinForms text box with the password style", {"app.exe", "WindowsForms10.EDIT.app.0.141b42a_r6_ad1", kPw, "x", U::No}, true},
      // ES_PASSWORD (0x20) is another style for other classes: a button's BS_..., a list's LBS_SORT...
      {"same bit on a list box", {"app.exe", "ListBox", kPw, "app", U::No}, false},
      {"same bit on a browser's render window", {"chrome.exe", "Chrome_RenderWidgetHostHWND", kPw, "Chrome_WidgetWin_1", U::No}, false},
      {"browser password input by UI Automation", {"chrome.exe", "Chrome_RenderWidgetHostHWND", 0, "Chrome_WidgetWin_1", U::Yes}, true},
      {"Firefox password input by UI Automation", {"firefox.exe", "MozillaWindowClass", 0, "MozillaWindowClass", U::Yes}, true},
      {"WPF PasswordBox by UI Automation", {"app.exe", "HwndWrapper[app;;1]", 0, "HwndWrapper[app;;1]", U::Yes}, true},
      {"UWP box by UI Automation", {"app.exe", "Windows.UI.Core.CoreWindow", 0, "ApplicationFrameWindow", U::Yes}, true},
      {"no UI Automation answer", {"chrome.exe", "Chrome_RenderWidgetHostHWND", 0, "Chrome_WidgetWin_1", U::Unknown}, false},
      {"credential prompt by name", {"CredentialUIBroker.exe", "Windows.UI.Core.CoreWindow", 0, "Credential Dialog Xaml Host", U::No}, true},
      {"elevation prompt by name", {"CONSENT.EXE", "", 0, "", U::Unknown}, true},
      {"a name that only contains it", {"myconsent.exe", "edit", 0, "app", U::No}, false},
      {"password class", {"app.exe", "PasswordBox", 0, "app", U::No}, true},
      {"credential edit class, any case", {"app.exe", "CredentialEdit", 0, "app", U::No}, true},
      {"DirectUI_ class", {"explorer.exe", "DirectUI_Host", 0, "CabinetWClass", U::No}, true},
      {"credential top-level window", {"app.exe", "Edit", 0, "Credential Dialog Xaml Host", U::No}, true},
      {"ordinary dialog", {"notepad.exe", "Edit", 0, "#32770", U::No}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(PasswordFocus(c.facts), c.blocked) << c.name;
}

TEST(CardPlacement, StaysInTheWorkAreaOfTheCaretsMonitorAtItsDpi) {
  // A 1920x1080 monitor at 96 DPI with a 40-pixel taskbar, and to its right a
  // 3840x2160 monitor at 192 DPI whose taskbar (80 pixels) is at the top.
  const std::vector<Monitor> mons = {
      {{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 96},
      {{1920, -200, 5760, 1960}, {1920, -120, 5760, 1960}, 192},
  };
  // The card is 200x132 at 96 DPI and grows with the DPI.
  auto measure = [](int dpi) { return std::pair<int, int>{200 * dpi / 96, 132 * dpi / 96}; };
  struct Case {
    const char* name;
    std::int32_t x, y;
    Rect want;
    int dpi;
  } cases[] = {
      {"middle of the first", 500, 300, {500, 300, 700, 432}, 96},
      {"right edge of the first stays on it", 1850, 300, {1716, 300, 1916, 432}, 96},
      {"above the first taskbar: lifted", 800, 1000, {800, 844, 1000, 976}, 96},
      {"left edge", -5, 10, {4, 10, 204, 142}, 96},
      {"second monitor: measured at 192", 3000, 500, {3000, 500, 3400, 764}, 192},
      {"second monitor right edge", 5700, 500, {5356, 500, 5756, 764}, 192},
      {"under the second's top taskbar", 2500, -150, {2500, -116, 2900, 148}, 192},
      {"second monitor bottom", 2500, 1900, {2500, 1568, 2900, 1832}, 192},
      {"just left of the seam", 1919, 100, {1716, 100, 1916, 232}, 96},
      {"just right of the seam", 1920, 100, {1924, 100, 2324, 364}, 192},
      {"off every monitor: the nearest", 6000, 500, {5356, 500, 5756, 764}, 192},
  };
  for (const Case& c : cases) {
    const CardPlace p = PlaceCard(c.x, c.y, mons, measure);
    EXPECT_EQ(p.rect, c.want) << c.name << ": " << p.rect.Left << "," << p.rect.Top << "," << p.rect.Right << ","
                              << p.rect.Bottom;
    EXPECT_EQ(p.dpi, c.dpi) << c.name;
  }
  const CardPlace none = PlaceCard(10, 20, std::span<const Monitor>(), measure);
  EXPECT_EQ(none.rect, (Rect{10, 20, 210, 152}));
}

TEST(CardPlacement, CaretOfAProgramThatTheSystemScales) {
  // A 1920x1080 monitor at 120 DPI (125 %) and to its right a 3840x2160 one at 192 DPI (200 %).
  const std::vector<Monitor> mons = {
      {{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 120},
      {{1920, 0, 5760, 2160}, {1920, 0, 5760, 2080}, 192},
  };
  auto measure = [](int dpi) { return std::pair<int, int>{200 * dpi / 96, 132 * dpi / 96}; };
  struct Case {
    const char* name;
    std::int32_t x, y;     // the caret in the program's own pixels
    Rect logical, physical;  // its window as it sees it and on the screen
    Rect want;
    int dpi;
  } cases[] = {
      // Converted as its own pixels the card would land at (2160, 300), toward the window's top-left.
      {"DPI-unaware at 200 %", 2160, 300, {1960, 100, 2760, 700}, {2000, 200, 3600, 1400}, {2400, 600, 2800, 864}, 192},
      {"its caret near the window's corner", 2750, 690, {1960, 100, 2760, 700}, {2000, 200, 3600, 1400},
       {3580, 1380, 3980, 1644}, 192},
      {"DPI-unaware at 125 %", 400, 300, {100, 100, 900, 700}, {125, 125, 1125, 875}, {500, 375, 750, 540}, 120},
      {"lifted above the taskbar once physical", 400, 800, {100, 100, 900, 900}, {125, 125, 1125, 1125},
       {500, 795, 750, 960}, 120},
      {"a per-monitor-aware window keeps its point", 2160, 300, {2000, 200, 3600, 1400}, {2000, 200, 3600, 1400},
       {2160, 300, 2560, 564}, 192},
  };
  for (const Case& c : cases) {
    const CaretPos at = PhysicalPoint(c.x, c.y, c.logical, c.physical);
    ASSERT_TRUE(at.OK) << c.name;
    const CardPlace p = PlaceCard(at.X, at.Y, mons, measure);
    EXPECT_EQ(p.rect, c.want) << c.name << ": " << p.rect.Left << "," << p.rect.Top << "," << p.rect.Right << ","
                              << p.rect.Bottom;
    EXPECT_EQ(p.dpi, c.dpi) << c.name;
  }
}

// A click held and sent again must land on the pixel it was made on, however
// the system maps SendInput's absolute coordinates back to pixels: scaled by
// the screen's extent (Windows) or by the extent less one, truncated or rounded.
TEST(MouseReplay, AbsoluteCoordinatesLandOnTheSamePixel) {
  for (const auto& [origin, extent] : std::vector<std::pair<int, int>>{
           {0, 1280}, {0, 1920}, {-1920, 3840}, {0, 7680}, {-2560, 5120}, {100, 2}}) {
    for (int p = origin; p < origin + extent; ++p) {
      const std::int64_t n = AbsoluteMouse(p, origin, extent);
      ASSERT_GE(n, 0);
      ASSERT_LE(n, 65535);
      const std::int64_t byExtent = origin + n * extent / 65536;
      const std::int64_t byExtentLessOne = origin + n * (extent - 1) / 65535;
      const std::int64_t rounded = origin + (n * (extent - 1) + 32767) / 65535;
      ASSERT_EQ(byExtent, p) << origin << "+" << extent;
      ASSERT_EQ(byExtentLessOne, p) << origin << "+" << extent;
      ASSERT_EQ(rounded, p) << origin << "+" << extent;
    }
  }
  EXPECT_EQ(AbsoluteMouse(-5, 0, 1280), 0);  // off the screen: its edge
  EXPECT_EQ(AbsoluteMouse(1400, 0, 1280), 65535);
  EXPECT_EQ(AbsoluteMouse(0, 0, 1), 0);       // a screen of one pixel
}

}  // namespace
}  // namespace halvex::win
