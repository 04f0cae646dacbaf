// The portable half of the tray facility: the menu's model, its click
// notifications, and the .ico and command-line helpers.
#include "tray/facility.hpp"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>

#include <zlib.h>

#include "dict/dict.hpp"

namespace halvex::tray {

// Runs f under mu_ and, if f reports a change, raises the version and calls onChange. The callback
// is copied under the lock but called after its release, so it can call Snapshot, which takes mu_
// itself.
template <typename F>
void Facility::edit(F&& f) {
  std::function<void()> notify;
  {
    std::lock_guard lk(mu_);
    // A refused or needless edit leaves the version alone and notifies nobody.
    if (!f()) return;
    ++view_.version;
    notify = onChange;
  }
  if (notify) notify();
}

void Facility::SetIcon(std::span<const unsigned char> ico) {
  edit([&] {
    view_.icon.assign(ico.begin(), ico.end());
    return true;
  });
}

void Facility::SetTooltip(std::string_view tip) {
  edit([&] {
    view_.tooltip.assign(tip);
    return true;
  });
}

// The handle is the entry's index, so entries are appended and never removed here. pending_ grows
// in step, since WaitClick and Click index it with the same handle.
Item Facility::AddItem(std::string_view title, std::string_view tooltip) {
  Item id = kNoItem;
  edit([&] {
    id = static_cast<Item>(view_.entries.size());
    view_.entries.push_back(Entry{Entry::Kind::Plain, std::string(title), std::string(tooltip), false, true});
    pending_.push_back(0);
    return true;
  });
  return id;
}

Item Facility::AddCheckbox(std::string_view title, std::string_view tooltip, bool checked) {
  Item id = kNoItem;
  edit([&] {
    id = static_cast<Item>(view_.entries.size());
    view_.entries.push_back(
        Entry{Entry::Kind::Checkbox, std::string(title), std::string(tooltip), checked, true});
    pending_.push_back(0);
    return true;
  });
  return id;
}

// A separator uses up an index too: after one item and a separator, the next item gets handle 2.
// Its pending_ slot keeps the two vectors aligned.
void Facility::AddSeparator() {
  edit([&] {
    view_.entries.push_back(Entry{Entry::Kind::Separator, {}, {}, false, false});
    pending_.push_back(0);
    return true;
  });
}

namespace {

// The entry behind a handle, or null for a separator or an unknown handle.
Entry* item(std::vector<Entry>& entries, Item i) {
  if (i < 0 || static_cast<std::size_t>(i) >= entries.size()) return nullptr;
  Entry& e = entries[static_cast<std::size_t>(i)];
  return e.kind == Entry::Kind::Separator ? nullptr : &e;
}

}  // namespace

void Facility::SetTitle(Item i, std::string_view title) {
  edit([&] {
    Entry* e = item(view_.entries, i);
    // Setting the same title again counts as no change, which spares the listener a redraw notice.
    if (e == nullptr || e->title == title) return false;
    e->title.assign(title);
    return true;
  });
}

void Facility::Check(Item i) {
  edit([&] {
    Entry* e = item(view_.entries, i);
    if (e == nullptr || e->checked) return false;
    e->checked = true;
    return true;
  });
}

void Facility::Uncheck(Item i) {
  edit([&] {
    Entry* e = item(view_.entries, i);
    if (e == nullptr || !e->checked) return false;
    e->checked = false;
    return true;
  });
}

void Facility::Enable(Item i) {
  edit([&] {
    Entry* e = item(view_.entries, i);
    if (e == nullptr || e->enabled) return false;
    e->enabled = true;
    return true;
  });
}

void Facility::Disable(Item i) {
  edit([&] {
    Entry* e = item(view_.entries, i);
    if (e == nullptr || !e->enabled) return false;
    e->enabled = false;
    return true;
  });
}

// Blocks until one of the items has an unconsumed click, then takes one click off its count.
// Clicks are counted, so two quick ones satisfy two calls. When several items are pending, the
// earliest in the list wins. Unknown handles are skipped, and a list without a clickable item
// waits until Close.
Item Facility::WaitClick(std::initializer_list<Item> items) {
  std::unique_lock lk(mu_);
  Item got = kNoItem;
  cv_.wait(lk, [&] {
    if (closed_) return true;
    for (Item i : items) {
      if (i >= 0 && static_cast<std::size_t>(i) < pending_.size() && pending_[static_cast<std::size_t>(i)] > 0) {
        got = i;
        return true;
      }
    }
    return false;
  });
  // Closing wins over clicks still pending, and got may be unset at this point.
  if (closed_) return kNoItem;
  --pending_[static_cast<std::size_t>(got)];
  return got;
}

// Hands out one menu opening per call. Calling again is what reports the previous opening as
// handled, so the caller must finish its updates before it loops. For example, the first request
// makes openAsked_ 1 and this call makes openTaken_ 1; the next call sets openServed_ to 1 and
// wakes the OpeningSync that waits for it.
bool Facility::WaitOpening() {
  std::unique_lock lk(mu_);
  if (openServed_ != openTaken_) {
    openServed_ = openTaken_;
    cv_.notify_all();
  }
  cv_.wait(lk, [&] { return closed_ || openTaken_ < openAsked_; });
  if (closed_) return false;
  ++openTaken_;
  return true;
}

// True when the whole time passed, false when Close cut it short or came earlier.
bool Facility::Sleep(std::chrono::milliseconds d) {
  std::unique_lock lk(mu_);
  return !cv_.wait_for(lk, d, [&] { return closed_; });
}

// Repeated calls do nothing, so onQuit runs at most once. This wakes WaitQuit but does not set
// closed_, so the other waits go on until Close.
void Facility::Quit() {
  std::function<void()> notify;
  {
    std::lock_guard lk(mu_);
    if (quit_) return;
    quit_ = true;
    notify = onQuit;
  }
  cv_.notify_all();
  if (notify) notify();
}

// Edits made before binding raise the version without a notice, and an earlier Quit shows up
// through QuitRequested, so a new listener should read both states after binding.
void Facility::Bind(std::function<void()> changed, std::function<void()> quit) {
  std::lock_guard lk(mu_);
  onChange = std::move(changed);
  onQuit = std::move(quit);
}

View Facility::Snapshot() const {
  std::lock_guard lk(mu_);
  return view_;
}

// False for a closed facility, a separator, an unknown handle or a disabled entry; such clicks are
// not counted.
bool Facility::Click(Item i) {
  {
    std::lock_guard lk(mu_);
    Entry* e = closed_ ? nullptr : item(view_.entries, i);
    if (e == nullptr || !e->enabled) return false;
    ++pending_[static_cast<std::size_t>(i)];
  }
  // Waiters for different items and events share cv_, so waking a single one could pick a thread
  // whose condition is still false.
  cv_.notify_all();
  return true;
}

void Facility::Opening() {
  {
    std::lock_guard lk(mu_);
    if (closed_) return;
    ++openAsked_;
  }
  cv_.notify_all();
}

// Like Opening, but waits up to d for the handler to finish. The new openAsked_ value serves as a
// ticket: with two requests outstanding, ticket 2 is not met when openServed_ reaches 1. False
// means timeout or closing; after a timeout the request stays counted and WaitOpening still
// delivers it.
bool Facility::OpeningSync(std::chrono::milliseconds d) {
  std::unique_lock lk(mu_);
  if (closed_) return false;
  const std::uint64_t mine = ++openAsked_;
  cv_.notify_all();
  return cv_.wait_for(lk, d, [&] { return closed_ || openServed_ >= mine; }) && !closed_;
}

bool Facility::QuitRequested() const {
  std::lock_guard lk(mu_);
  return quit_;
}

void Facility::WaitQuit() {
  std::unique_lock lk(mu_);
  cv_.wait(lk, [&] { return quit_ || closed_; });
}

// Each wait in this class also tests closed_, so this releases them all. The flag is never
// cleared.
void Facility::Close() {
  {
    std::lock_guard lk(mu_);
    closed_ = true;
  }
  cv_.notify_all();
}

bool Facility::Closed() const {
  std::lock_guard lk(mu_);
  return closed_;
}

// ---------------------------------------------------------------------------

std::span<const unsigned char> IconBytes() { return dict::EmbeddedFile("embedded/icon.ico"); }

namespace {

// The byte readers do no bounds checks; callers must have verified that the bytes exist.
std::uint32_t le16(std::span<const unsigned char> b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8;
}

std::uint32_t le32(std::span<const unsigned char> b, std::size_t at) {
  return le16(b, at) | le16(b, at + 2) << 16;
}

}  // namespace

// Reads the 6-byte header and the 16-byte directory entries, and returns where each image lies
// without copying its data. One bad entry fails the whole file.
Result<std::vector<IconImage>> ParseIco(std::span<const unsigned char> ico) {
  if (ico.size() < 6 || le16(ico, 0) != 0 || le16(ico, 2) != 1) return Fail("icon: not an .ico image");
  const std::size_t count = le16(ico, 4);
  if (count == 0) return Fail("icon: no images");
  if (ico.size() < 6 + 16 * count) return Fail("icon: directory cut short");
  static constexpr unsigned char kPng[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  std::vector<IconImage> out;
  for (std::size_t k = 0; k < count; ++k) {
    const std::size_t at = 6 + 16 * k;
    IconImage im;
    // The size is one byte, so the format writes 256 as 0.
    im.size = ico[at] == 0 ? 256 : ico[at];
    im.bits = static_cast<int>(le16(ico, at + 6));
    im.length = le32(ico, at + 8);
    im.offset = le32(ico, at + 12);
    // Testing the offset first keeps the subtraction from wrapping, and subtracting avoids an
    // overflowing sum. In a 1000-byte file, offset 900 allows a length of up to 100.
    if (im.length == 0 || im.offset > ico.size() || im.length > ico.size() - im.offset) {
      return Fail("icon: image " + std::to_string(k) + " lies outside the file");
    }
    im.png = im.length >= sizeof kPng && std::equal(std::begin(kPng), std::end(kPng), ico.begin() + im.offset);
    out.push_back(im);
  }
  return out;
}

// Prefers the smallest image that is at least want, so scaling goes down; failing that, takes the
// largest. From 16, 32 and 48, a want of 20 gives 32 and 64 gives 48. An empty list gives null.
// The result points into images and lives no longer than its elements.
const IconImage* PickIcon(const std::vector<IconImage>& images, int want) {
  const IconImage* best = nullptr;
  for (const IconImage& im : images) {
    if (im.size >= want && (best == nullptr || im.size < best->size)) best = &im;
  }
  if (best != nullptr) return best;
  for (const IconImage& im : images) {
    if (best == nullptr || im.size > best->size) best = &im;
  }
  return best;
}

namespace {

std::uint32_t be32(std::span<const unsigned char> b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at]) << 24 | static_cast<std::uint32_t>(b[at + 1]) << 16 |
         static_cast<std::uint32_t>(b[at + 2]) << 8 | static_cast<std::uint32_t>(b[at + 3]);
}

// Picks whichever neighbour is closest to a + b - c; ties go to a, then b, as the PNG format
// requires. With a=10, b=20, c=12 the estimate is 18, the distances are 8, 2 and 6, and b wins.
int paeth(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return a;
  return pb <= pc ? b : c;
}

}  // namespace

// Works in three stages: walk the chunks and gather the compressed data, inflate it in one go,
// then undo the row filters and widen each pixel to RGBA.
Result<Pixels> DecodePng(std::span<const unsigned char> png) {
  static constexpr unsigned char kSig[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  if (png.size() < 8 || !std::equal(std::begin(kSig), std::end(kSig), png.begin())) return Fail("png: no signature");
  Pixels px;
  int channels = 0;
  std::vector<unsigned char> packed;
  bool header = false, end = false;
  for (std::size_t at = 8; !end;) {
    // A chunk has 12 bytes besides its data: length, type and checksum, 4 each. Checking len
    // against the remainder keeps at within the file, so this subtraction cannot wrap.
    if (png.size() - at < 12) return Fail("png: cut short");
    const std::size_t len = be32(png, at);
    if (len > png.size() - at - 12) return Fail("png: chunk runs past the end");
    const std::string_view type(reinterpret_cast<const char*>(png.data() + at + 4), 4);
    const std::span<const unsigned char> data = png.subspan(at + 8, len);
    if (type == "IHDR") {
      if (len != 13) return Fail("png: bad header");
      px.width = static_cast<int>(be32(data, 0));
      px.height = static_cast<int>(be32(data, 4));
      const int depth = data[8], colour = data[9], interlace = data[12];
      channels = colour == 2 ? 3 : colour == 6 ? 4 : 0;
      if (depth != 8 || channels == 0 || data[10] != 0 || data[11] != 0 || interlace != 0) {
        return Fail("png: only 8-bit RGB or RGBA without interlacing");
      }
      // A width or height above the int range turns negative in the cast and is caught here. The
      // upper limit also bounds the buffers allocated below.
      if (px.width <= 0 || px.height <= 0 || px.width > 1024 || px.height > 1024) return Fail("png: bad size");
      header = true;
    } else if (type == "IDAT") {
      // The IDAT chunks are pieces of a single zlib stream and can be cut anywhere, so they are
      // joined before inflating.
      packed.insert(packed.end(), data.begin(), data.end());
    } else if (type == "IEND") {
      end = true;
    }
    at += 12 + len;
  }
  if (!header || packed.empty()) return Fail("png: no image data");

  const std::size_t stride = static_cast<std::size_t>(px.width) * static_cast<std::size_t>(channels);
  // Each row is preceded by its filter byte: 16 by 16 RGBA has a stride of 64 and needs 65 * 16 =
  // 1040 bytes.
  std::vector<unsigned char> raw((stride + 1) * static_cast<std::size_t>(px.height));
  uLongf rawLen = static_cast<uLongf>(raw.size());
  if (uncompress(raw.data(), &rawLen, packed.data(), static_cast<uLong>(packed.size())) != Z_OK ||
      rawLen != raw.size()) {
    return Fail("png: image data does not inflate to its size");
  }

  // The row above the first one counts as zeros.
  std::vector<unsigned char> prev(stride, 0), cur(stride);
  px.rgba.resize(static_cast<std::size_t>(px.width) * static_cast<std::size_t>(px.height) * 4);
  for (int y = 0; y < px.height; ++y) {
    const unsigned char* line = raw.data() + static_cast<std::size_t>(y) * (stride + 1);
    const int filter = line[0];
    for (std::size_t x = 0; x < stride; ++x) {
      // a is the same channel one pixel to the left, b the byte above, c the one above a. Left of
      // the first pixel they are 0.
      const int a = x >= static_cast<std::size_t>(channels) ? cur[x - channels] : 0;
      const int b = prev[x];
      const int c = x >= static_cast<std::size_t>(channels) ? prev[x - channels] : 0;
      int pred = 0;
      switch (filter) {
        case 0: pred = 0; break;
        case 1: pred = a; break;
        case 2: pred = b; break;
        case 3: pred = (a + b) / 2; break;
        case 4: pred = paeth(a, b, c); break;
        default: return Fail("png: unknown row filter");
      }
      // The sum wraps modulo 256, as the filters expect: 200 + 100 is stored as 44.
      cur[x] = static_cast<unsigned char>(line[1 + x] + pred);
    }
    unsigned char* out = px.rgba.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(px.width) * 4;
    for (int x = 0; x < px.width; ++x) {
      const unsigned char* in = cur.data() + static_cast<std::size_t>(x) * static_cast<std::size_t>(channels);
      out[4 * x + 0] = in[0];
      out[4 * x + 1] = in[1];
      out[4 * x + 2] = in[2];
      out[4 * x + 3] = channels == 4 ? in[3] : 255;
    }
    // The finished row becomes the one above; the old buffer is fully overwritten next time.
    prev.swap(cur);
  }
  return px;
}

// Quotes one argument so that the usual Windows command-line parsing gives it back unchanged. An
// empty argument becomes a pair of quotes, or it would vanish.
std::string QuoteArg(std::string_view arg) {
  if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string_view::npos) return std::string(arg);
  std::string out = "\"";
  std::size_t slashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      // Backslashes are held back because their meaning depends on what follows: before an
      // ordinary character they stay as they are, while one before a quote comes out as three,
      // then the quote.
      ++slashes;
      continue;
    }
    if (c == '"') {
      // Backslashes before a quote are doubled, and the quote is escaped.
      out.append(2 * slashes + 1, '\\');
    } else {
      out.append(slashes, '\\');
    }
    slashes = 0;
    out.push_back(c);
  }
  // Backslashes before the closing quote are doubled so it stays a quote.
  out.append(2 * slashes, '\\');
  out.push_back('"');
  return out;
}

}  // namespace halvex::tray
