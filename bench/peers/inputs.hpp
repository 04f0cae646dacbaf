// The words the comparison feeds to every checker: misspellings with the word
// that was meant, and correct words from the same lists and from prose.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "correct/correct.hpp"

namespace halvex::peers {

struct Item {
  std::string group;    // "set1", "set2", "targets", "prose"
  correct::Token tok;   // the word as typed, with its context
  std::string target;   // the word that was meant; equals tok.Text for correct text
  bool typo = false;    // tok.Text is a misspelling of target
};

// Reads a misspelling list: one "right: wrong1 wrong2 ..." per line. Each
// misspelling becomes an item without context.
Result<std::vector<Item>> ReadMisspellings(const std::string& path, const std::string& group);

// The right words of misspelling items, each once, in the order first met, as
// correct items of the given group.
std::vector<Item> Targets(const std::vector<Item>& typos, const std::string& group);

// Splits running text into words with their context:
//  - a blank line ends a paragraph; other line breaks count as spaces;
//  - a word is a run of letters and apostrophes (U+2019 is read as an
//    apostrophe), with apostrophes at either end dropped;
//  - a white-space separated chunk holding a digit or a technical symbol
//    (# $ % & * + / < = > @ \ ^ _ ` | ~) is not prose and is skipped;
//  - Prev is the word before when only white space separates the two (Gap 1),
//    or the word before inside the same chunk, as in "one,two" (Gap 0);
//    otherwise Prev is empty;
//  - NewSentence marks the first word of a paragraph and the first word
//    after ".", "!", "?" or "…".
std::vector<Item> TokeniseProse(std::string_view text, const std::string& group);

// Reads a text file and tokenises it.
Result<std::vector<Item>> ReadProse(const std::string& path, const std::string& group);

}  // namespace halvex::peers
