// The settings window's logic without the window: what each input is told,
// and what an edit leaves in the record that is saved.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/config.hpp"
#include "tray/settings_model.hpp"

namespace {

using halvex::config::Config;
using halvex::config::Defaults;
using halvex::tray::SettingsModel;

// One text and the exact message expected for it, shared by the word and program tests.
// Replacements need two texts and so have their own struct.
struct Input {
  std::string in;
  std::string message;  // "" when accepted
};

// Blanks at the ends are trimmed before anything else is judged, so blanks alone count as no word,
// while a space inside, even a no-break one, is refused. A line feed inside is reported as a
// character that cannot be typed, not as a space.
TEST(SettingsInput, Words) {
  // The byte 0xff is not valid UTF-8 and is reported as U+FFFD. The literal with \x01 is split
  // because the c after it would otherwise be read as another hex digit. 48 letters pass and 49 do
  // not.
  const std::vector<Input> cases = {
      {"Tehran", ""},
      {"  Tehran\t", ""},
      {"don't", ""},
      {"\u0645\u06cc\u200c\u0634\u0648\u062f", ""},  // a Persian word with its half-space
      {"", "Type a word first."},
      {" \t ", "Type a word first."},
      {"New York", "One word only: a word cannot contain spaces."},
      {"a\u00a0b", "One word only: a word cannot contain spaces."},
      {"well-known", "Only letters, digits, an apostrophe or a half-space make a word: \u201C-\u201D ends one."},
      {"1234", "A word needs at least one English or Persian letter."},
      {"ab\x01" "c", "It contains a character that cannot be typed (U+0001)."},
      {"ab\nc", "It contains a character that cannot be typed (U+000A)."},
      {"ab\xff", "It contains a character that cannot be typed (U+FFFD)."},
      {std::string(48, 'a'), ""},
      {std::string(49, 'a'), "Too long: a word has at most 48 letters."},
  };
  for (const Input& c : cases) EXPECT_EQ(halvex::tray::CheckWord(c.in), c.message) << c.in;
}

// The typed word is checked as well as its replacement: with an empty word the answer is about the
// word, although the replacement is fine.
TEST(SettingsInput, Replacements) {
  struct Case {
    std::string typed, replacement, message;
  };
  // Both sides must be in the same script. Digits alone do not count as English text, so brb to
  // 1234 is refused with the same message as Persian text would be.
  const std::vector<Case> cases = {
      {"brb", "be right back", ""},
      {"teh", " the ", ""},
      {"\u0645\u06cc\u0634\u0647", "\u0645\u06cc\u200c\u0634\u0647", ""},
      {"", "x", "Type a word first."},
      {"brb", "  ", "Type what \u201Cbrb\u201D should become."},
      {"teh", "teh", "The replacement is the same as the word."},
      {"brb", "be\tright", "It contains a character that cannot be typed (U+0009)."},
      {"brb", std::string(201, 'x'), "Too long: a replacement has at most 200 characters."},
      {"brb", "\u0628\u0631\u0645", "An English word is replaced by English text."},
      {"\u0628\u0631\u0645", "brb", "A Persian word is replaced by Persian text."},
      {"brb", "1234", "An English word is replaced by English text."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(halvex::tray::CheckReplacement(c.typed, c.replacement), c.message) << c.typed << " -> " << c.replacement;
  }
}

// A bare .exe has no name in front of it and gets the same answer as empty input. Both kinds of
// slash mark a folder, and 121 characters is one over the limit.
TEST(SettingsInput, Programs) {
  const std::vector<Input> cases = {
      {"notepad.exe", ""},
      {" Code.exe ", ""},
      {"", "Type a program's file name, such as notepad.exe."},
      {".exe", "Type a program's file name, such as notepad.exe."},
      {"C:\\Windows\\notepad.exe", "The file name alone, without a folder, such as notepad.exe."},
      {"a/b.exe", "The file name alone, without a folder, such as notepad.exe."},
      {"x\x7f.exe", "It contains a character that cannot be typed (U+007F)."},
      {std::string(121, 'p'), "Too long: a program's name has at most 120 characters."},
  };
  for (const Input& c : cases) EXPECT_EQ(halvex::tray::CheckProgram(c.in), c.message) << c.in;
}

// Runs accepted edits, then refused ones, on a single model. The later calls depend on the
// earlier: cmd.exe can be refused as not excluded only because it was removed before.
TEST(SettingsModel, ListEditsAndWhatIsSaved) {
  Config start = Defaults();
  start.NeverCorrect = {"tehran"};
  start.Replacements = {{"brb", "be right back"}};
  start.IgnoreProcesses = {"cmd.exe", "keepass.exe"};
  SettingsModel m(start);

  // Accepted edits, keyed the way the corrector looks words up.
  EXPECT_EQ(m.AddException("  Isfahan "), "");
  // The key is stored in lower case, which is why the edit below finds it as omw.
  EXPECT_EQ(m.AddReplacement("OMW", "on my way"), "");
  // The key stays the same and only the text changes, so the entry must not be refused as a
  // duplicate of itself.
  EXPECT_EQ(m.EditReplacement("brb", "brb", "be right back!"), "");
  // Changes the key too: omw goes and otw takes its place.
  EXPECT_EQ(m.EditReplacement("omw", "otw", "on the way"), "");
  // Stored as notepad.exe, in lower case and with the extension added, so the full name is refused
  // later as already excluded.
  EXPECT_EQ(m.AddExcluded("Notepad"), "");
  EXPECT_EQ(m.RemoveExcluded("cmd.exe"), "");
  EXPECT_EQ(m.RemoveException("tehran"), "");

  // Refused edits change nothing.
  const Config before = m.Record();
  // The calls run in order while this list is being built, so every refused edit has been tried
  // before the record is compared with before. The messages quote the stored form: ISFAHAN is
  // answered with isfahan.
  const std::vector<std::pair<std::string, std::string>> refused = {
      {m.AddException("ISFAHAN"), "\u201Cisfahan\u201D is already on the list."},
      {m.AddException(""), "Type a word first."},
      {m.RemoveException("nowhere"), "\u201Cnowhere\u201D is not on the list."},
      {m.AddReplacement("Brb", "x"), "\u201Cbrb\u201D already has a replacement: edit that one."},
      {m.EditReplacement("otw", "brb", "x"), "\u201Cbrb\u201D already has a replacement: edit that one."},
      {m.EditReplacement("otw", "otw", "otw"), "The replacement is the same as the word."},
      {m.EditReplacement("gone", "gone", "x"), "\u201Cgone\u201D has no replacement."},
      {m.RemoveReplacement("gone"), "\u201Cgone\u201D has no replacement."},
      {m.AddExcluded("notepad.exe"), "\u201Cnotepad.exe\u201D is already excluded."},
      {m.AddExcluded("KEEPASS"), "\u201Ckeepass.exe\u201D is already excluded."},
      {m.RemoveExcluded("cmd.exe"), "\u201Ccmd.exe\u201D is not excluded."},
  };
  for (const auto& [got, want] : refused) EXPECT_EQ(got, want);
  // Catches an edit that fails halfway, such as renaming otw to the taken brb and losing otw on
  // the way.
  EXPECT_EQ(m.Record(), before);

  // Built from start, so the comparison also shows that settings the edits did not touch kept
  // their values.
  Config want = start;
  want.NeverCorrect = {"isfahan"};
  want.Replacements = {{"brb", "be right back!"}, {"otw", "on the way"}};
  want.IgnoreProcesses = {"keepass.exe", "notepad.exe"};
  EXPECT_EQ(m.Record(), want);
  EXPECT_EQ(m.Exceptions(), (std::vector<std::string>{"isfahan"}));
  EXPECT_EQ(m.Replacements().front(), (std::pair<std::string, std::string>{"brb", "be right back!"}));

  // What is saved reads back as the same record.
  auto decoded = halvex::config::Decode(halvex::config::Encode(m.Record()));
  // Stops the test here when decoding failed, since there would be no record to dereference below.
  ASSERT_TRUE(decoded) << decoded.error().message();
  EXPECT_EQ(*decoded, m.Record());
}

TEST(SettingsModel, PersianWordsAreFoldedAndReadRightToLeft) {
  SettingsModel m(Defaults());
  // Arabic yeh and kaf fold to the Persian letters the corrector looks up.
  EXPECT_EQ(m.AddException("\u064a\u0643"), "");
  EXPECT_EQ(m.Exceptions(), (std::vector<std::string>{"\u06cc\u06a9"}));
  // The duplicate check compares folded forms, so the word typed with Persian letters meets the
  // one entered with Arabic letters.
  EXPECT_EQ(m.AddException("\u06cc\u06a9"), "\u201C\u06cc\u06a9\u201D is already on the list.");
  EXPECT_TRUE(halvex::tray::RightToLeft("\u06cc\u06a9"));
  EXPECT_FALSE(halvex::tray::RightToLeft("brb"));
  // Digits have no direction of their own and count as left to right.
  EXPECT_FALSE(halvex::tray::RightToLeft("123"));
  EXPECT_EQ(halvex::tray::ReplacementLine("brb", "be right back"), "brb \u2192 be right back");
  // For a Persian word the arrow is turned to the left, while the string keeps its order: typed
  // word, arrow, replacement.
  EXPECT_EQ(halvex::tray::ReplacementLine("\u06a9\u062a\u0628", "\u06a9\u062a\u0627\u0628"),
            "\u06a9\u062a\u0628 \u2190 \u06a9\u062a\u0627\u0628");
}

// Both setters return whether they accepted the request, and a refused one leaves the record as it
// was. Mode names must match in case, so Careful fails and careful stays.
TEST(SettingsModel, ModeAndToggles) {
  SettingsModel m(Defaults());
  EXPECT_TRUE(m.SetMode("careful"));
  EXPECT_FALSE(m.SetMode("Careful"));
  EXPECT_EQ(m.Record().Mode, "careful");
  // True means that the name is known, not that the setting is now on: here it has just been
  // turned off.
  EXPECT_TRUE(m.SetToggle("suggest", false));
  EXPECT_FALSE(m.Toggle("suggest"));
  EXPECT_FALSE(m.Record().Suggest);
  EXPECT_FALSE(m.SetToggle("require_admin", false));  // not an on/off setting of the menu
  EXPECT_TRUE(m.Record().RequireAdmin);
}

}  // namespace
