// The settings file "config.json", the correction modes and the derivation of
// the engine's settings from the user's.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/error.hpp"
#include "correct/tuning.hpp"

namespace halvex::config {

// Name of the settings folder and of the file inside it.
inline constexpr std::string_view kFolderName = "HalvexAutoCorrect";
inline constexpr std::string_view kFileName = "config.json";

// Programs that are never inspected or typed into, unless the user edits the list.
inline constexpr std::string_view kDefaultIgnore[] = {
    "mstsc.exe",      "vmware.exe",         "virtualboxvm.exe", "vncviewer.exe",
    "tightvncviewer.exe", "taskmgr.exe",    "regedit.exe",      "mmc.exe",
    "seclogon.exe",   "logonui.exe",        "1password.exe",    "keepass.exe",
    "keepassxc.exe",  "bitwarden.exe",      "lastpass.exe",     "dashlane.exe",
    "windowsterminal.exe", "wt.exe",        "cmd.exe",          "powershell.exe",
    "powershell_ise.exe", "pwsh.exe",       "conhost.exe",
};

// The thresholds of silent fixes, named once: a mode sets them, the settings
// file may tune them, and the engine receives them.
struct Thresholds {
  std::int64_t AutoMinLen = 0;     // shortest typed word fixed silently
  std::int64_t AutoMinGap = 0;     // score lead over the runner-up
  std::int64_t AutoMinCand = 0;    // shortest candidate that may replace a longer word
  std::int64_t AutoMaxDist = 0;    // largest distance fixed silently
  std::int64_t AutoDeepScan = 0;   // most frequent words scanned by the deep probe
  std::int32_t AutoMaxRankEn = 0;  // worst English rank applied silently
  std::int32_t AutoMaxRankFa = 0;  // worst Persian rank applied silently

  bool operator==(const Thresholds&) const = default;
};

// One correction mode: its thresholds, and whether choosing it also turns on
// the fluent switches.
struct Preset : Thresholds {
  bool Fluent = false;

  bool operator==(const Preset&) const = default;
};

// The modes by name: "direct", "balanced", "careful", "fluent".
const std::map<std::string, Preset, std::less<>>& Modes();

// How long, by default, the card is on screen before a key chooses on it:
// keys typed sooner were typed before a person could have read it.
inline constexpr std::int64_t kCardMinMs = 300;

// The user's settings. A value-initialised record is the zero record (every
// flag false, every number 0, every list empty); Defaults() gives the defaults.
struct Config : Thresholds {
  std::int64_t Version = 0;
  bool RequireAdmin = false;
  bool Enabled = false;
  std::string Mode;
  bool AutoReplace = false;
  bool Suggest = false;
  bool FixDoubleSpace = false;
  bool TightenPunctuation = false;
  bool CapitaliseSentences = false;
  bool CapitaliseProper = false;
  bool RemoveDoubles = false;
  bool CommitBest = false;
  bool EnableHalfSpace = false;
  bool EnableCapitalI = false;
  bool EnableTypoMap = false;
  bool LogDiagnostics = false;
  std::int64_t CardMinMs = 0;  // milliseconds the card is on screen before it takes a key
  std::vector<std::string> IgnoreProcesses;
  std::set<std::string> NeverCorrect;  // lower-cased words
  std::map<std::string, std::string> Replacements;
  // The first-start notification is still to be shown. A new settings file
  // starts with it set; a file without the key (from before the notification
  // existed) never shows it.
  bool WelcomePending = false;

  bool operator==(const Config&) const = default;

  // Writes the record to Path() through "config.json.tmp", flushed to the
  // disk, and a rename. When config.json is a symbolic link, the file it
  // points to is replaced and the link stays.
  Status Save() const;
  // The same into an explicit settings folder (created when missing).
  Status Save(const std::filesystem::path& dir) const;

  // Applies a mode by its exact name; false (and no change) for an unknown name.
  bool SetMode(std::string_view name);

  // True when the program with this process name must be left alone; an
  // empty name counts as ignored. Letter case and one ".exe" suffix on either
  // side do not matter.
  bool Ignored(std::string_view process) const;
  // Appends the lower-cased name unless an entry equals it ignoring case.
  bool AddIgnore(std::string_view process);
  // Drops every entry equal to the name ignoring case; true when one was dropped.
  bool RemoveIgnore(std::string_view process);

  bool IsNeverCorrect(std::string_view word) const;
  void AddNeverCorrect(std::string_view word);

  // The engine's settings derived from this record.
  correct::Tuning EngineTuning() const;
};

// The field of the record that holds one key of the settings file.
using Field = std::variant<bool Config::*, std::int64_t Config::*, std::int32_t Config::*, std::string Config::*,
                           std::vector<std::string> Config::*, std::set<std::string> Config::*,
                           std::map<std::string, std::string> Config::*>;

// How the tray menu shows a setting as a checkbox; a setting without a title
// has none.
struct Checkbox {
  std::string_view title;    // the menu item
  std::string_view tooltip;  // its tooltip
  bool engine = false;       // flipping it rebuilds the engine's settings
};

// One key of the settings file: one row says everything about a setting.
struct Setting {
  std::string_view key;
  Field field;
  Checkbox box = {};  // a checkbox of the tray menu when box.title is not empty
};

// Every key of the settings file, in the order the file is written; the
// checkboxes appear in the tray menu in the same order. Decoding, encoding,
// the tray's checkboxes and the controller's ToggleField all work from this
// table: a new setting is one row here and the code that reads it.
inline constexpr Setting kSettings[] = {
    {"version", &Config::Version},
    {"require_admin", &Config::RequireAdmin},
    {"enabled", &Config::Enabled, {"Enabled", "Turn every correction off without quitting the app"}},
    {"mode", &Config::Mode},
    {"auto_replace", &Config::AutoReplace,
     {"Auto-replace clear typos", "Rewrite high-confidence typos the moment the word ends"}},
    {"suggest", &Config::Suggest,
     {"Suggest ambiguous fixes",
      "Show a candidate card beside the caret; Tab or Enter accepts, up/down move, 1-3 pick. "
      "Esc dismisses and teaches the app to leave that word alone from now on"}},
    {"fix_double_space", &Config::FixDoubleSpace,
     {"Remove double spaces", "Swallow a second space typed straight after the first"}},
    {"tighten_punctuation", &Config::TightenPunctuation},
    {"capitalise_sentences", &Config::CapitaliseSentences},
    {"capitalise_proper_nouns", &Config::CapitaliseProper},
    {"remove_doubled_words", &Config::RemoveDoubles},
    {"commit_best_guess", &Config::CommitBest},
    {"persian_half_space", &Config::EnableHalfSpace,
     {"Persian half-space (\u0646\u06cc\u0645\u200c\u0641\u0627\u0635\u0644\u0647)",
      "Join \u0645\u06cc \u0634\u0648\u062f into \u0645\u06cc\u200c\u0634\u0648\u062f and "
      "\u06a9\u062a\u0627\u0628 \u0647\u0627 into \u06a9\u062a\u0627\u0628\u200c\u0647\u0627",
      true}},
    {"capitalise_i", &Config::EnableCapitalI, {"Capitalise I", "Turns a lone \"i\" into \"I\"", true}},
    {"typo_map", &Config::EnableTypoMap,
     {"Known typo list", "Apply the curated typo map, which also overrides dictionary words such as dont", true}},
    {"log_diagnostics", &Config::LogDiagnostics,
     {"Write diagnostics log", "Record every decision to autocorrect.log for tuning"}},
    {"card_min_ms", &Config::CardMinMs},
    {"auto_min_len", &Config::AutoMinLen},
    {"auto_min_candidate_len", &Config::AutoMinCand},
    {"auto_min_score_gap", &Config::AutoMinGap},
    {"auto_max_rank_en", &Config::AutoMaxRankEn},
    {"auto_max_rank_fa", &Config::AutoMaxRankFa},
    {"auto_max_distance", &Config::AutoMaxDist},
    {"auto_deep_scan_words", &Config::AutoDeepScan},
    {"ignore_processes", &Config::IgnoreProcesses},
    {"replacements", &Config::Replacements},
    {"never_correct", &Config::NeverCorrect},
    {"welcome_pending", &Config::WelcomePending},
};

// A setting the tray menu shows as a checkbox.
struct Toggle {
  std::string_view key;
  bool Config::*field = nullptr;
  Checkbox box;
};

// The checkbox settings of kSettings, in its order (which is the menu's).
inline constexpr auto kToggles = [] {
  constexpr std::size_t kCount = std::ranges::count_if(kSettings, [](const Setting& s) { return !s.box.title.empty(); });
  std::array<Toggle, kCount> out{};
  std::size_t k = 0;
  for (const Setting& s : kSettings) {
    if (!s.box.title.empty()) out[k++] = {s.key, std::get<bool Config::*>(s.field), s.box};
  }
  return out;
}();

// The checkbox setting with exactly this key; null for any other key.
const Toggle* FindToggle(std::string_view key);

// A new record with the default settings and its own copy of the default
// ignore list.
Config Defaults();

// Repairs missing or impossible thresholds of a record read from the file.
void Normalise(Config& c);

// The settings folder: the user's configuration folder joined with
// "HalvexAutoCorrect" (%APPDATA% on Windows, $XDG_CONFIG_HOME or ~/.config
// elsewhere).
Result<std::filesystem::path> Dir();
// Dir() joined with "config.json"; Dir()'s error when there is no
// configuration folder (never a config.json of the current folder).
Result<std::filesystem::path> Path();

// What Load gives back. Either a record, possibly with an error beside it (the
// defaults of a first start whose save failed), or no record and an error.
struct Loaded {
  std::optional<Config> config;
  std::optional<Error> error;
};

// Reads, decodes and repairs the settings file at Path(). A missing file
// yields the defaults, which are saved at once. Without a settings folder:
// no record and the error (the caller runs on the defaults). A leading UTF-8
// byte-order mark is skipped.
Loaded Load();
// The same for the settings folder dir.
Loaded Load(const std::filesystem::path& dir);

// Decodes the JSON text of a settings file and repairs the record, as Load
// does after reading the file.
Result<Config> Decode(std::string_view json);

// The text Save writes for a record.
std::string Encode(const Config& c);

}  // namespace halvex::config
