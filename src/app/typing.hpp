// What the controller makes of typed text, decided without a desktop: the
// plan for each closed word or typing fault, and a model that types a whole
// text through the same word buffer and plans, so that the command-line tools
// show exactly what the tray application would leave on screen.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "capture/buffer.hpp"
#include "config/config.hpp"
#include "correct/correct.hpp"

namespace halvex::app {

enum class Move : std::uint8_t {
  Pass,     // nothing to do: the key reaches the program
  Fix,      // erase `erase` characters, type `text` and the delimiter; the key is swallowed
  Card,     // offer `items`; the key passes
  Tighten,  // a space before punctuation: erase the space and type the mark; the key is swallowed
  Swallow,  // a second space: the key never reaches the program
};

struct Plan {
  Move move = Move::Pass;
  bool suspect = false;            // a fix or card refused: the start of the word was not watched
  std::int64_t erase = 0;          // Fix: characters to erase; Card: what a chosen candidate erases
  std::string text;                // Fix: what to type before the delimiter
  std::vector<std::string> items;  // Card: the candidates, best first
};

// The engine's question for a closed word.
correct::Token TokenOf(const capture::Closed& c);

// What a closed word leads to, given the engine's decision d for it.
Plan PlanWord(const config::Config& c, bool watch, const capture::Closed& cl, const correct::Decision& d);

// What a delimiter that closed no word leads to (a space before punctuation,
// an extra space).
Plan PlanFault(const config::Config& c, bool watch, const capture::Closed& cl);

// Tells the buffer what the screen holds after a fix or a chosen candidate
// replaced the closed word: `erase` characters before the delimiter gave way
// to `typed`.
void NoteReplaced(capture::Buffer& b, const capture::Closed& cl, std::int64_t erase, std::string_view typed);

// One closed word of a typed text and the engine's decision on it.
struct TypedWord {
  capture::Closed closed;
  correct::Decision decision;
  std::int64_t nanos = 0;  // how long the engine took to decide
};

struct Typed {
  std::string screen;            // the text as it ends up on screen
  std::vector<TypedWord> words;  // every closed word, in order
};

// Types text into an empty field as the tray application sees it typed, with
// settings c and engine e: every character goes through the word buffer, and
// fixes and typing faults are carried out on the field. A leading "^" marks
// the start of a sentence and is not typed; the word open at the end of the
// text is closed there, as if a delimiter that types nothing followed it.
// Cards leave the text as it is.
Typed TypeText(correct::Engine& e, const config::Config& c, std::string_view text);

}  // namespace halvex::app
