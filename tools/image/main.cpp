// Builds the engine's tables from the word lists compiled into this tool and
// writes them as one image, which the build compiles into the program.
// Usage: halvex_image <image file>
#include <algorithm>
#include <cstdio>
#include <vector>
#include <span>
#include <string>

#include "base/output.hpp"
#include "correct/internal.hpp"
#include "dict/dict.hpp"

namespace halvex::correct {
// The tool makes the image; it carries none.
std::span<const std::byte> EmbeddedImage() { return {}; }
}  // namespace halvex::correct

int main(int argc, char** argv) {
  using namespace halvex;
  if (argc != 2) {
    WriteErrLine("usage: halvex_image <image file>");
    return 2;
  }
  auto d = dict::Load();
  if (!d) {
    WriteErrLine(d.error().message());
    return 1;
  }
  auto image = correct::BuildImage(*d);
  if (!image) {
    WriteErrLine(image.error().message());
    return 1;
  }
  const std::string out = argv[1];
  // An unchanged image is left alone, so that nothing built from it is rebuilt.
  if (std::FILE* old = std::fopen(out.c_str(), "rb")) {
    std::vector<std::byte> was(image->size() + 1);
    const std::size_t n = std::fread(was.data(), 1, was.size(), old);
    std::fclose(old);
    if (n == image->size() && std::equal(image->begin(), image->end(), was.begin())) return 0;
  }
  const std::string tmp = out + ".tmp";
  std::FILE* f = std::fopen(tmp.c_str(), "wb");
  if (f == nullptr) {
    WriteErrLine("halvex_image: cannot write " + tmp);
    return 1;
  }
  const bool ok = std::fwrite(image->data(), 1, image->size(), f) == image->size();
  if (std::fclose(f) != 0 || !ok || std::rename(tmp.c_str(), out.c_str()) != 0) {
    WriteErrLine("halvex_image: cannot write " + out);
    return 1;
  }
  return 0;
}
