// The five compiled-in word lists, decompressed once into a read-only Dict.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/error.hpp"
#include "text/text.hpp"

namespace halvex::dict {

// Rank of a word that has no frequency rank: larger than any real rank.
inline constexpr std::int32_t kUnranked = 1 << 28;

struct StringHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};
using RankMap = std::unordered_map<std::string, std::int32_t, StringHash, std::equal_to<>>;

struct Dict {
  std::vector<std::string> EnValid;   // sorted in byte order
  std::vector<std::string> FaValid;   // sorted in byte order
  RankMap EnRank;
  RankMap FaRank;
  std::vector<std::string> EnRanked;  // file order, most frequent first
  std::vector<std::string> FaRanked;  // file order, repeats kept
  std::vector<std::string> Names;     // file order

  bool Known(int script, std::string_view word) const;
  std::int32_t Rank(int script, std::string_view word) const;
  const std::vector<std::string>& Ranked(int script) const;
  std::size_t TotalWords() const;
};

// Reads and decompresses the five lists.
Result<Dict> Load();

// Maps every word of a ranking list to its 1-based position, taken at its
// first occurrence; later repeats keep the earlier rank.
RankMap BuildRank(const std::vector<std::string>& ranked);

// Reads one compiled-in list by its name ("embedded/en_valid.txt.gz", ...).
Result<std::vector<std::string>> ReadList(std::string_view name);

// Decodes gzip-compressed list text: one entry per line, CR before LF dropped,
// empty lines skipped, lines longer than 1 MiB refused.
Result<std::vector<std::string>> ReadGzipLines(std::span<const unsigned char> gz);

// The compressed bytes of a compiled-in file, or an empty span when absent.
std::span<const unsigned char> EmbeddedFile(std::string_view name);

}  // namespace halvex::dict
