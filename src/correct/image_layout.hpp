// The layout of the engine's tables image (image.cpp reads it, build.cpp
// writes it). A header (magic, version, section count, total size), a
// directory of sections (offset and size in bytes of each), then the
// sections, each starting on a 64-byte boundary. Everything is offsets and
// small integers, little-endian, so the image reads the same wherever it is
// mapped.
#pragma once

#include <cstddef>
#include <cstdint>

namespace halvex::correct::image {

constexpr char kMagic[8] = {'H', 'L', 'V', 'X', 'T', 'B', 'L', 'S'};
constexpr std::uint32_t kVersion = 1;
constexpr std::size_t kAlign = 64;

// The sections of one script, then those of the whole image.
enum ScriptSection : std::uint32_t {
  kValidOff,
  kValidText,
  kRankedOff,
  kRankedText,
  kRankSlots,
  kIdxKeys,
  kIdxVals,
  kIdxDir,
  kIdxPool,
  kIdxLens,
  kIdxMasks,
  kIdxRanks,
  kIdxBases,
  kDeepKeys,
  kDeepDir,
  kDeepStart,
  kDeepWords,
  kPerScript
};
enum Section : std::uint32_t {
  kNamesOff = 2 * kPerScript,
  kNamesText,
  kStemArena,
  kStemOff,
  kStemLen,
  kStemSlots,
  kGazArena,
  kGazOff,
  kGazLen,
  kGazSlots,
  kGazNamesOff,
  kGazNamesText,
  kMeta,
  kSections
};
// The small numbers of the image (kMeta).
enum Meta : std::uint32_t {
  kTotalWords,
  kIdxShift,  // and kIdxShift + 1 for the second script
  kDeepShift = kIdxShift + 2,
  kDeepCovered = kDeepShift + 2,
  kMetaCount = kDeepCovered + 2
};

struct Header {
  char magic[8];
  std::uint32_t version;
  std::uint32_t sections;
  std::uint64_t bytes;
};
struct Extent {
  std::uint64_t off;
  std::uint64_t bytes;
};

constexpr std::size_t kDirAt = sizeof(Header);
constexpr std::size_t kDataAt = (kDirAt + kSections * sizeof(Extent) + kAlign - 1) / kAlign * kAlign;

}  // namespace halvex::correct::image
