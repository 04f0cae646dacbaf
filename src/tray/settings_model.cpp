/*
 * Checks what the user enters in the settings and edits the record that the model holds. The
 * checks and the list edits answer with a message for the user, or an empty string for success,
 * and the first rule broken decides the message. An addition or edit is checked, normalised and
 * compared with what is there before rec_ changes, so a refusal leaves the record as it was.
 * Changes stay in rec_; nothing here saves them.
 */
#include "tray/settings_model.hpp"

#include <algorithm>
#include <cstdio>

#include "text/text.hpp"
#include "text/utf8.hpp"

namespace halvex::tray {

namespace {

std::string inQuotes(std::string_view s) { return "\u201C" + std::string(s) + "\u201D"; }

std::string codePoint(char32_t r) {
  char buf[16];
  // Pads to at least four digits: a Tab gives U+0009, while 0x1F600 gives U+1F600.
  std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(r));
  return buf;
}

// A character the keyboard cannot send as text: control characters (Tab and
// line breaks among them), broken UTF-8 and its replacement mark, and the
// code points that are not characters.
bool untypable(char32_t r) {
  if (r == text::kRuneError) return true;
  if (r < 0x20 || (r >= 0x7F && r < 0xA0)) return true;
  if (r >= 0xD800 && r <= 0xDFFF) return true;
  // The mask drops the lowest bit and the plane, so the last two code points of each plane match:
  // 0x1FFFF & 0xFFFE is 0xFFFE.
  if ((r >= 0xFDD0 && r <= 0xFDEF) || (r & 0xFFFE) == 0xFFFE) return true;
  return false;
}

// The message for a character that cannot be typed, "" when there is none.
std::string untypableIn(std::string_view s) {
  while (!s.empty()) {
    const text::Decoded d = text::DecodeRune(s);
    if (untypable(d.rune)) return "It contains a character that cannot be typed (" + codePoint(d.rune) + ").";
    s.remove_prefix(d.width);
  }
  return {};
}

bool hasSpace(std::string_view s) {
  for (const char32_t r : text::Runes(s)) {
    // The range stops at U+200A on purpose for Persian: the half-space, U+200C, lies just beyond
    // it and may stand inside a word.
    if (r == ' ' || r == 0xA0 || r == 0x3000 || (r >= 0x2000 && r <= 0x200A) || r == 0x202F || r == 0x205F) {
      return true;
    }
  }
  return false;
}

std::size_t length(std::string_view s) { return static_cast<std::size_t>(text::RuneLen(s)); }

}  // namespace

// The order of the tests picks the most helpful message. A Tab inside the word is reported as
// untypable and a space as a second word, before the general test for word characters could catch
// either.
std::string CheckWord(std::string_view word) {
  word = text::TrimSpace(word);
  if (word.empty()) return "Type a word first.";
  if (std::string m = untypableIn(word); !m.empty()) return m;
  if (hasSpace(word)) return "One word only: a word cannot contain spaces.";
  if (length(word) > kMaxWordLen) return "Too long: a word has at most " + std::to_string(kMaxWordLen) + " letters.";
  for (const char32_t r : text::Runes(word)) {
    if (!text::IsWordChar(r)) {
      return "Only letters, digits, an apostrophe or a half-space make a word: " + inQuotes(text::FromRunes({&r, 1})) +
             " ends one.";
    }
  }
  // Digits and apostrophes pass the loop above, so an entry such as 2024 gets this far and is
  // refused here.
  if (text::ScriptOf(word) == text::Script::None) return "A word needs at least one English or Persian letter.";
  return {};
}

// The typed side must be a valid word, but the replacement may contain spaces, so one word can
// expand into several.
std::string CheckReplacement(std::string_view typed, std::string_view replacement) {
  if (std::string m = CheckWord(typed); !m.empty()) return m;
  typed = text::TrimSpace(typed);
  replacement = text::TrimSpace(replacement);
  if (replacement.empty()) return "Type what " + inQuotes(typed) + " should become.";
  if (std::string m = untypableIn(replacement); !m.empty()) return m;
  if (length(replacement) > kMaxReplacementLen) {
    return "Too long: a replacement has at most " + std::to_string(kMaxReplacementLen) + " characters.";
  }
  // Both sides are trimmed and then compared exactly, so a change of case alone is allowed:
  // english may become English.
  if (replacement == typed) return "The replacement is the same as the word.";
  // The corrector only puts a word of the same script in place of a word.
  if (text::ScriptOf(replacement) != text::ScriptOf(typed)) {
    return text::ScriptOf(typed) == text::Script::Persian
               ? "A Persian word is replaced by Persian text."
               : "An English word is replaced by English text.";
  }
  return {};
}

std::string CheckProgram(std::string_view name) {
  name = text::TrimSpace(name);
  if (name.empty()) return "Type a program's file name, such as notepad.exe.";
  if (std::string m = untypableIn(name); !m.empty()) return m;
  if (name.find_first_of("\\/:*?\"<>|") != std::string_view::npos) {
    return "The file name alone, without a folder, such as notepad.exe.";
  }
  if (length(name) > kMaxProgramLen) {
    return "Too long: a program's name has at most " + std::to_string(kMaxProgramLen) + " characters.";
  }
  // These pass the character test but name no program.
  if (name == "." || name == ".." || name == ".exe") return "Type a program's file name, such as notepad.exe.";
  return {};
}

bool RightToLeft(std::string_view s) { return text::ScriptOf(s) == text::Script::Persian; }

std::string ReplacementLine(std::string_view typed, std::string_view replacement) {
  // A Persian line is read from right to left, so the left arrow still leads from the typed word
  // to its replacement.
  return std::string(typed) + (RightToLeft(typed) ? " \u2190 " : " \u2192 ") + std::string(replacement);
}

std::vector<std::string> SettingsModel::Exceptions() const { return {rec_.NeverCorrect.begin(), rec_.NeverCorrect.end()}; }

std::vector<std::pair<std::string, std::string>> SettingsModel::Replacements() const {
  return {rec_.Replacements.begin(), rec_.Replacements.end()};
}

std::string SettingsModel::AddException(std::string_view word) {
  if (std::string m = CheckWord(word); !m.empty()) return m;
  // Storing the key makes Teh and teh one entry, and the message shows the word in its stored
  // form.
  const std::string key = text::LookupKey(text::TrimSpace(word));
  if (rec_.NeverCorrect.contains(key)) return inQuotes(key) + " is already on the list.";
  rec_.NeverCorrect.insert(key);
  return {};
}

std::string SettingsModel::RemoveException(std::string_view word) {
  // The word is matched as it stands, without trimming or folding, so callers pass the text that
  // Exceptions() gave them.
  if (rec_.NeverCorrect.erase(std::string(word)) == 0) return inQuotes(word) + " is not on the list.";
  return {};
}

std::string SettingsModel::AddReplacement(std::string_view typed, std::string_view replacement) {
  if (std::string m = CheckReplacement(typed, replacement); !m.empty()) return m;
  // The corrector looks a word up by its key: lower case, Persian letters folded.
  const std::string key = text::LookupKey(text::TrimSpace(typed));
  // Tested beforehand because emplace would silently keep the old replacement. Only the typed side
  // is turned into a key; the replacement keeps its case.
  if (rec_.Replacements.contains(key)) return inQuotes(key) + " already has a replacement: edit that one.";
  rec_.Replacements.emplace(key, std::string(text::TrimSpace(replacement)));
  return {};
}

std::string SettingsModel::EditReplacement(std::string_view oldTyped, std::string_view typed,
                                           std::string_view replacement) {
  // oldTyped has to be the stored key, exactly as Replacements() lists it.
  const auto old = rec_.Replacements.find(std::string(oldTyped));
  if (old == rec_.Replacements.end()) return inQuotes(oldTyped) + " has no replacement.";
  if (std::string m = CheckReplacement(typed, replacement); !m.empty()) return m;
  const std::string key = text::LookupKey(text::TrimSpace(typed));
  // Keeping the same key is fine, as when teh → the becomes teh → ten. Renaming teh to hte is
  // refused if hte has an entry of its own, which would otherwise be overwritten.
  if (key != old->first && rec_.Replacements.contains(key)) {
    return inQuotes(key) + " already has a replacement: edit that one.";
  }
  // All checks are done by now, so the old entry is not lost to a refusal. replacement is still
  // read after the erase and must not be a view into that entry.
  rec_.Replacements.erase(old);
  rec_.Replacements.insert_or_assign(key, std::string(text::TrimSpace(replacement)));
  return {};
}

std::string SettingsModel::RemoveReplacement(std::string_view typed) {
  if (rec_.Replacements.erase(std::string(typed)) == 0) return inQuotes(typed) + " has no replacement.";
  return {};
}

std::string SettingsModel::AddExcluded(std::string_view name) {
  if (std::string m = CheckProgram(name); !m.empty()) return m;
  name = text::TrimSpace(name);
  // notepad and notepad.exe name the same program.
  std::string file = text::ToLower(name);
  // Only a name without a dot is completed: Notepad becomes notepad.exe, while my.tool stays as it
  // is. This comes before the duplicate test so that both spellings are recognised as one program.
  if (file.find('.') == std::string::npos) file += ".exe";
  if (rec_.Ignored(file)) return inQuotes(file) + " is already excluded.";
  rec_.AddIgnore(file);
  return {};
}

std::string SettingsModel::RemoveExcluded(std::string_view name) {
  if (!rec_.RemoveIgnore(name)) return inQuotes(name) + " is not excluded.";
  return {};
}

bool SettingsModel::SetToggle(std::string_view key, bool on) {
  const config::Toggle* t = config::FindToggle(key);
  if (t == nullptr) return false;
  // field is a pointer to a member, so the table row chooses which bool of the record is set. An
  // unknown key changes nothing and gives false.
  rec_.*(t->field) = on;
  return true;
}

bool SettingsModel::Toggle(std::string_view key) const {
  const config::Toggle* t = config::FindToggle(key);
  // An unknown key reads as off, the same answer as for a switch that is off.
  return t != nullptr && rec_.*(t->field);
}

}  // namespace halvex::tray
