// Whole phrases: splitting into the tokens the word buffer would produce, and
// rewriting a phrase with the engine's decisions.
#include "correct/internal.hpp"
#include "text/text.hpp"
#include "text/unicode.hpp"
#include "text/utf8.hpp"

namespace halvex::correct {

namespace {

struct Split {
  std::string_view word;
  std::string_view trail;
};

// Moves trailing characters that are not letters, joiners or apostrophes
// into the trailing part.
Split splitTrailing(std::string_view field) {
  std::size_t end = field.size();
  while (end > 0) {
    const text::Decoded d = text::DecodeLastRune(field.substr(0, end));
    if (text::uni::IsLetter(d.rune) || d.rune == text::kZWNJ || d.rune == U'\'') break;
    end -= d.width;
  }
  return {field.substr(0, end), field.substr(end)};
}

bool endsSentence(std::string_view trail) {
  if (trail.empty()) return false;
  switch (text::DecodeLastRune(trail).rune) {
    case U'!':
    case U'.':
    case U'?':
    case 0x061F:  // Arabic question mark
    case 0x2026:  // horizontal ellipsis
    case 0x3002:  // ideographic full stop
      return true;
    default:
      return false;
  }
}

// Drops a leading "^" (sentence start) and splits at runs of white space.
std::vector<std::string_view> fields(std::string_view phrase, bool& newSentence) {
  newSentence = phrase.starts_with('^');
  if (newSentence) phrase.remove_prefix(1);
  std::vector<std::string_view> out;
  std::size_t i = 0, start = std::string_view::npos;
  while (i < phrase.size()) {
    const text::Decoded d = text::DecodeRune(phrase.substr(i));
    if (text::uni::IsSpace(d.rune)) {
      if (start != std::string_view::npos) out.push_back(phrase.substr(start, i - start));
      start = std::string_view::npos;
    } else if (start == std::string_view::npos) {
      start = i;
    }
    i += d.width;
  }
  if (start != std::string_view::npos) out.push_back(phrase.substr(start));
  return out;
}

}  // namespace

std::vector<Token> SplitPhrase(std::string_view phrase) {
  bool newSentence = false;
  std::vector<Token> tokens;
  std::string prev;
  for (std::string_view f : fields(phrase, newSentence)) {
    const Split s = splitTrailing(f);
    if (!s.word.empty()) {
      tokens.push_back({std::string(s.word), prev, 1, newSentence});
      prev = std::string(s.word);
      newSentence = endsSentence(s.trail);
    } else if (!newSentence) {
      newSentence = endsSentence(s.trail);
    }
  }
  return tokens;
}

std::string Engine::Apply(std::string_view phrase) {
  bool newSentence = false;
  std::vector<std::string> out;
  std::string prev;
  // Whether the last element of out is the previous word's result alone,
  // with no punctuation after it and nothing after it in out.
  bool prevIsLast = false;
  for (std::string_view f : fields(phrase, newSentence)) {
    const Split s = splitTrailing(f);
    if (s.word.empty()) {
      out.emplace_back(f);
      prevIsLast = false;
      continue;
    }
    const Decision d = Check({std::string(s.word), prev, 1, newSentence});
    std::string result(s.word);
    if (d.Action == Action::Auto) {
      if (text::RuneLen(s.word) + 1 < d.Span) {
        // The fix replaces the previous word too (a half-space join). Only
        // when that word stands directly before, without punctuation between:
        // otherwise the join would swallow the punctuation or the wrong element.
        if (!out.empty() && prevIsLast) {
          out.pop_back();
          result = d.Fix;
        }
      } else {
        result = d.Fix;
      }
    }
    newSentence = endsSentence(s.trail);
    if (!result.empty()) {
      out.push_back(result + std::string(s.trail));
      prevIsLast = s.trail.empty();
    } else if (!s.trail.empty()) {
      // A removed doubled word leaves its punctuation on the word before it.
      if (out.empty()) {
        out.emplace_back(s.trail);
      } else {
        out.back().append(s.trail);
      }
      prevIsLast = false;
    }
    prev = std::string(s.word);
  }
  std::string joined;
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (i) joined.push_back(' ');
    joined += out[i];
  }
  return joined;
}

}  // namespace halvex::correct
