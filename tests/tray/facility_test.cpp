// The tray facility's model, the .ico reader and the command-line quoting.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "tray/facility.hpp"

namespace halvex::tray {
namespace {

TEST(Icon, CompiledInIconHasSevenPngSizes) {
  // The ASSERT has to come first, because the images are read through the result in the loop
  // below.
  auto images = ParseIco(IconBytes());
  ASSERT_TRUE(images) << images.error().message();
  std::vector<int> sizes;
  for (const IconImage& im : *images) {
    sizes.push_back(im.size);
    EXPECT_TRUE(im.png) << im.size;
    EXPECT_EQ(im.bits, 24) << im.size;
  }
  EXPECT_EQ(sizes, (std::vector<int>{16, 24, 32, 48, 64, 128, 256}));

  struct Case {
    // The smallest image that is at least as large as the wanted size is picked, so 20 gives 24
    // and 100 gives 128. Past the largest there is nothing to scale down from, and 512 gets 256.
    int want, got;
  } cases[] = {{16, 16}, {20, 24}, {32, 32}, {100, 128}, {256, 256}, {512, 256}, {1, 16}};
  for (const Case& c : cases) {
    const IconImage* im = PickIcon(*images, c.want);
    ASSERT_NE(im, nullptr);
    EXPECT_EQ(im->size, c.got) << c.want;
  }
}

TEST(Icon, ImagesAreWhiteChecksOnRed) {
  auto ico = IconBytes();
  auto images = ParseIco(ico);
  ASSERT_TRUE(images);
  for (const IconImage& im : *images) {
    SCOPED_TRACE(im.size);
    // The offset and length of an entry count from the start of the whole .ico data, so the slice
    // is taken from ico itself.
    auto px = DecodePng(ico.subspan(im.offset, im.length));
    ASSERT_TRUE(px) << px.error().message();
    ASSERT_EQ(px->width, im.size);
    ASSERT_EQ(px->height, im.size);
    auto at = [&](int x, int y) {
      // Pixels are stored row by row with four bytes each. In the 16 pixel image, x 1 and y 2
      // start at byte 4 * (2 * 16 + 1) = 132.
      const unsigned char* p = px->rgba.data() + 4 * (static_cast<std::size_t>(y) * px->width + x);
      return std::vector<int>{p[0], p[1], p[2], p[3]};
    };
    const std::vector<int> red = {0xCF, 0x02, 0x02, 255}, white = {255, 255, 255, 255};
    EXPECT_EQ(at(0, 0), red);
    EXPECT_EQ(at(im.size - 1, im.size - 1), red);
    // The bend of the check mark, about 42% across and 72% down, is white.
    EXPECT_EQ(at(im.size * 42 / 100, im.size * 70 / 100), white);
  }

  // Damaged images are refused rather than drawn.
  const IconImage& first = images->front();
  // A copy is needed because the tests below change single bytes of the image.
  std::vector<unsigned char> png(ico.begin() + first.offset, ico.begin() + first.offset + first.length);
  EXPECT_FALSE(DecodePng(std::span(png).first(png.size() / 2)));
  std::vector<unsigned char> palette = png;
  // The index skips the 8 byte PNG signature, the 8 bytes of chunk length and type, then width,
  // height and bit depth (4 + 4 + 1) to reach byte 25.
  palette[8 + 8 + 9] = 3;  // colour type: palette
  EXPECT_FALSE(DecodePng(palette));
  EXPECT_FALSE(DecodePng(std::vector<unsigned char>{0x89, 'P', 'N', 'G'}));
}

TEST(Icon, DamagedFilesAreRefused) {
  auto good = IconBytes();
  std::vector<unsigned char> base(good.begin(), good.end());
  // Each edit gets its own copy of the good file, so every case has just one kind of damage.
  auto with = [&](auto edit) {
    std::vector<unsigned char> b = base;
    edit(b);
    return b;
  };
  // An .ico starts with a 6 byte header, type at byte 2 and count at byte 4, followed by 16 bytes
  // per image. Seven images need 6 + 7 * 16 = 118 bytes, so 40 cuts the directory short. Byte 6 +
  // 12 + 3 is the high byte of the first little-endian offset.
  const std::vector<std::vector<unsigned char>> bad = {
      {},
      with([](auto& b) { b[2] = 2; }),                         // a cursor file
      with([](auto& b) { b[4] = 0; }),                         // no images
      std::vector<unsigned char>(base.begin(), base.begin() + 40),  // directory cut short
      with([](auto& b) { b.resize(b.size() - 1); }),           // last image cut short
      with([](auto& b) { b[6 + 12 + 3] = 0x7f; }),             // offset far outside
  };
  for (std::size_t k = 0; k < bad.size(); ++k) EXPECT_FALSE(ParseIco(bad[k])) << k;
}

TEST(QuoteArg, RoundTripsThroughTheWindowsSplitter) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {R"(C:\Users\ann\AppData\Roaming\HalvexAutoCorrect)", R"(C:\Users\ann\AppData\Roaming\HalvexAutoCorrect)"},
      {R"(C:\Users\Ann Lee\AppData\Roaming\HalvexAutoCorrect)", R"("C:\Users\Ann Lee\AppData\Roaming\HalvexAutoCorrect")"},
      {R"(C:\Program Files\)", R"("C:\Program Files\\")"},
      {R"(a "b" c)", R"("a \"b\" c")"},
      {R"(x\"y)", R"("x\\\"y")"},
      {"", R"("")"},
      {"C:\\\u0645\u0646 \u0648", "\"C:\\\u0645\u0646 \u0648\""},
  };
  // Text without spaces or quotes passes unchanged. Within quotes, backslashes are doubled only
  // before a quote: the one ending the third path would otherwise escape the closing quote. An
  // empty argument needs its pair of quotes, or it would vanish from the command line.
  for (const Case& c : cases) EXPECT_EQ(QuoteArg(c.in), c.out) << c.in;
}

TEST(Facility, ClicksReachOneWaiterOnceAndOnlyOnLiveItems) {
  Facility f;
  const Item a = f.AddItem("A", "");
  f.AddSeparator();
  const Item b = f.AddCheckbox("B", "", true);
  const Item off = f.AddItem("Off", "");
  f.Disable(off);

  // A separator uses up an entry number, so the second entry added answers to 1.
  EXPECT_FALSE(f.Click(1));    // the separator
  EXPECT_FALSE(f.Click(off));  // disabled
  EXPECT_FALSE(f.Click(42));   // no such entry
  EXPECT_TRUE(f.Click(b));
  EXPECT_TRUE(f.Click(a));
  EXPECT_TRUE(f.Click(a));

  // The clicks arrived as b, a, a. Waiting for b alone takes it and leaves both clicks on a
  // pending; they are not merged, so the next two waits each get one.
  EXPECT_EQ(f.WaitClick({b}), b);
  EXPECT_EQ(f.WaitClick({a, b}), a);
  EXPECT_EQ(f.WaitClick({a, b}), a);

  // A waiter with nothing pending wakes on close.
  Item got = a;
  // Close may run before or after the thread starts to wait, and the result has to be kNoItem
  // either way.
  std::thread waiter([&] { got = f.WaitClick({a, b}); });
  f.Close();
  waiter.join();
  EXPECT_EQ(got, kNoItem);
  EXPECT_FALSE(f.Click(a));
  EXPECT_FALSE(f.WaitOpening());
  // Sleep must return at once on a closed facility, or the test would hang for an hour.
  EXPECT_FALSE(f.Sleep(std::chrono::hours(1)));
}

TEST(Facility, QuitRunsItsHandlerOnce) {
  Facility f;
  int quits = 0;
  f.Bind(nullptr, [&] { ++quits; });
  f.Quit();
  f.Quit();
  // Quit was already called, so this wait has to return without a further signal.
  f.WaitQuit();
  EXPECT_TRUE(f.QuitRequested());
  EXPECT_EQ(quits, 1);
}

}  // namespace
}  // namespace halvex::tray
