// What the settings window edits, without the window: the record being
// edited, its lists as the window shows them, and every edit checked first.
// An edit that fails leaves the record as it was and says why, in words meant
// for the line beside the field; one that succeeds changes the record, which
// the window then hands on to be applied and saved.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "config/config.hpp"

namespace halvex::tray {

// Longest accepted entries, in code points.
inline constexpr std::size_t kMaxWordLen = 48;
inline constexpr std::size_t kMaxReplacementLen = 200;
inline constexpr std::size_t kMaxProgramLen = 120;

// The message for an input, empty when it is fine. The input is taken
// without the white space around it.
std::string CheckWord(std::string_view word);
std::string CheckReplacement(std::string_view typed, std::string_view replacement);
std::string CheckProgram(std::string_view name);

// The text reads right to left (Persian): the lists show it so.
bool RightToLeft(std::string_view text);
// One replacement as the list shows it: "typed → replacement", the arrow
// turned for a Persian word, which reads from the right.
std::string ReplacementLine(std::string_view typed, std::string_view replacement);

class SettingsModel {
 public:
  explicit SettingsModel(config::Config c) : rec_(std::move(c)) {}

  // The record with every edit so far: what is applied and saved.
  const config::Config& Record() const { return rec_; }
  // Starts again from another record (the settings changed elsewhere).
  void Reset(config::Config c) { rec_ = std::move(c); }

  // The lists as the window shows them: the exceptions and the replacements
  // in sorted order, the excluded programs in the file's.
  std::vector<std::string> Exceptions() const;
  std::vector<std::pair<std::string, std::string>> Replacements() const;
  const std::vector<std::string>& Excluded() const { return rec_.IgnoreProcesses; }

  // Each returns the message for bad input (nothing changed), or "".
  std::string AddException(std::string_view word);
  std::string RemoveException(std::string_view word);
  std::string AddReplacement(std::string_view typed, std::string_view replacement);
  // Replaces the entry for oldTyped by typed -> replacement.
  std::string EditReplacement(std::string_view oldTyped, std::string_view typed, std::string_view replacement);
  std::string RemoveReplacement(std::string_view typed);
  std::string AddExcluded(std::string_view name);
  std::string RemoveExcluded(std::string_view name);

  // The mode by its name (config::Modes); false for an unknown one.
  bool SetMode(std::string_view name) { return rec_.SetMode(name); }
  // An on/off setting of config::kToggles; false for another key.
  bool SetToggle(std::string_view key, bool on);
  bool Toggle(std::string_view key) const;

 private:
  config::Config rec_;
};

}  // namespace halvex::tray
