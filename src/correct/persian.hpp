// The engine's Persian rules: clean-up, half-space joins checked against the
// dictionary, the Persian misspelling table, sound-alike misspellings and
// digits by script.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "correct/correct.hpp"

namespace halvex::correct {

// The Persian gate of a word decision. text and key are the word and its
// lookup key; the cleaned word replaces them for the gates that follow.
std::optional<Decision> PersianRules(Engine& e, const Token& t, std::string_view typed, std::string& text,
                                     std::string& key);

// An automatic fix that the typo table corrects in turn becomes the table's
// word.
void FollowPersianTypoMap(const Engine& e, Decision& d);

// A candidate found for a word that ends in tanween ("ملثاً") keeps it.
void KeepPersianMarks(std::string_view word, Decision& d);

// A fix or candidate that writes a verb prefix joined ("مییروم" gives
// "میروم") gets its half-space, as the word typed so would.
void SplitPersianFix(const Engine& e, Decision& d);

// Arabic-Indic digits typed after a Persian word become Persian digits.
std::optional<Decision> PersianDigitsRule(const Token& t, std::string_view typed);

}  // namespace halvex::correct
