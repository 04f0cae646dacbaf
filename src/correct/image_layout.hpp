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
constexpr std::uint32_t kVersion = 7;
constexpr std::size_t kAlign = 64;

// The sections of one script, then those of the whole image.
enum ScriptSection : std::uint32_t {
  ValidOff,
  ValidText,
  RankedOff,
  RankedText,
  RankSlots,
  IdxEntries,
  IdxPool,
  IdxInfo,
  DeepEntries,
  DeepWords,
  KnownFilter,
  PerScript
};
enum Section : std::uint32_t {
  NamesOff = 2 * PerScript,
  NamesText,
  StemArena,
  StemOff,
  StemLen,
  StemSlots,
  GazArena,
  GazOff,
  GazLen,
  GazSlots,
  GazNamesOff,
  GazNamesText,
  MetaSection,
  SectionCount
};
// The small numbers of the image (MetaSection).
enum MetaField : std::uint32_t {
  TotalWordCount,
  IdxSlots,  // and IdxSlots + 1 for the second script
  DeepSlots = IdxSlots + 2,
  DeepCovered = DeepSlots + 2,
  MetaCount = DeepCovered + 2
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
constexpr std::size_t kDataAt = (kDirAt + SectionCount * sizeof(Extent) + kAlign - 1) / kAlign * kAlign;

}  // namespace halvex::correct::image
