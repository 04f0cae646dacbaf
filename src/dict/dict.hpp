// The five compiled-in word lists, decompressed once into a read-only Dict.
#pragma once

#include <cstdint>
#include <memory>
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

// A list of words kept compactly: the characters of all entries sit in a few
// large blocks and the list holds views into them, so half a million words
// cost neither a heap allocation nor a string object each. Sorting and
// searching work on the views as on any vector.
class WordList : public std::vector<std::string_view> {
 public:
  WordList() = default;
  WordList(const WordList& other) : std::vector<std::string_view>() { *this = other; }
  WordList(WordList&&) noexcept = default;
  WordList& operator=(WordList&&) noexcept = default;
  WordList& operator=(const WordList& other);
  WordList& operator=(const std::vector<std::string>& words);

  // Copies the word into the list's own storage and appends a view of it.
  void push_back(std::string_view word);

 private:
  std::string_view store(std::string_view word);

  std::vector<std::unique_ptr<char[]>> blocks_;
  std::size_t used_ = 0;
  std::size_t cap_ = 0;
};

struct Dict {
  WordList EnValid;                   // sorted in byte order
  WordList FaValid;                   // sorted in byte order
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
