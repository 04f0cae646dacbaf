// The five compiled-in word lists, decompressed once into a read-only Dict.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "base/strtable.hpp"
#include "text/text.hpp"

namespace halvex::dict {

// Rank of a word that has no frequency rank: larger than any real rank.
inline constexpr std::int32_t kUnranked = 1 << 28;

// Word to rank, kept compactly (a string table and a rank per entry).
class RankMap {
 public:
  void reserve(std::size_t n) {
    words_.reserve(n);
    ranks_.reserve(n);
  }
  // Adds the word with its rank unless it is already present; true when added.
  bool try_emplace(std::string_view word, std::int32_t rank);
  // The word's rank, or kUnranked.
  std::int32_t Rank(std::string_view word) const {
    const std::int32_t e = words_.find(word);
    return e == StringTable::kAbsent ? kUnranked : ranks_[static_cast<std::size_t>(e)];
  }
  bool contains(std::string_view word) const { return words_.contains(word); }
  std::size_t size() const { return ranks_.size(); }
  void shrink_to_fit() {
    words_.shrink_to_fit();
    ranks_.shrink_to_fit();
  }

 private:
  StringTable words_;
  std::vector<std::int32_t> ranks_;
};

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
  // Takes a block of text and appends words that are views into it.
  void Adopt(std::unique_ptr<char[]> text, std::vector<std::string_view> words);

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

  bool Known(text::Script script, std::string_view word) const;
  std::int32_t Rank(text::Script script, std::string_view word) const;
  const std::vector<std::string>& Ranked(text::Script script) const;
  std::size_t TotalWords() const;
};

// Reads and decompresses the five lists.
Result<Dict> Load();

// Reads the five lists into d, which should be empty; on an error d holds
// whatever was read and should be thrown away. The two valid-word lists are
// read on a second thread. Once the ranking lists, their rank maps and the
// names are complete, `meanwhile` (when given) runs on the calling thread
// while the valid-word lists may still be being read: it may use EnRanked,
// FaRanked, EnRank, FaRank, Names and Rank, nothing else of d. The first
// list that fails decides the error.
Status LoadInto(Dict& d, const std::function<void()>& meanwhile = {});

// Maps every word of a ranking list to its 1-based position, taken at its
// first occurrence; later repeats keep the earlier rank.
RankMap BuildRank(const std::vector<std::string>& ranked);

// Reads one compiled-in list by its name ("embedded/en_valid.txt.gz", ...).
Result<std::vector<std::string>> ReadList(std::string_view name);

// Decodes gzip-compressed list text: one entry per line, CR before LF dropped,
// empty lines skipped, lines longer than 1 MiB refused.
Result<std::vector<std::string>> ReadGzipLines(std::span<const unsigned char> gz);

// The same for a WordList, appending to it: the words stay in one block with
// the decompressed text. On an error the list may hold some of the words.
Status ReadGzipWords(std::span<const unsigned char> gz, WordList& into);

// The compressed bytes of a compiled-in file, or an empty span when absent.
std::span<const unsigned char> EmbeddedFile(std::string_view name);

}  // namespace halvex::dict
