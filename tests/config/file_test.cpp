// Reading, repairing and writing the settings file in a scratch folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "config/config.hpp"

namespace fs = std::filesystem;
using halvex::config::Config;
using halvex::config::Defaults;

namespace {

// A file that is missing or cannot be opened gives an empty string, the same as an empty file, so
// a comparison with non-empty text also proves that the file is there.
std::string slurp(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// Replaces the previous content. The stream closes when the function returns, so the text is on
// disk before the next call to Load or Save reads it.
void spit(const fs::path& p, const std::string& s) {
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f << s;
}

// Only the nine permission bits are kept. A missing path gives 0, which cannot pass for the 0700
// or 0600 that the tests expect.
unsigned modeOf(const fs::path& p) {
  struct stat st {};
  if (::stat(p.c_str(), &st) != 0) return 0;
  return st.st_mode & 0777;
}

class SettingsFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X's in place, so this has to be a writable array.
    // root_ takes its own copy of the path.
    char tmpl[] = "/tmp/halvex-config-XXXXXX";
    root_ = mkdtemp(tmpl);
  }
  void TearDown() override {
    std::error_code ec;
    // Deleting entries needs write and search rights on the folder that holds them. The error_code
    // overloads keep a failed cleanup from throwing out of the teardown.
    fs::permissions(root_, fs::perms::owner_all, ec);
    fs::remove_all(root_, ec);
  }
  fs::path root_;
};

// The whole file a first start writes.
const std::string kDefaultFile = R"({
  "version": 1,
  "require_admin": true,
  "enabled": true,
  "mode": "balanced",
  "auto_replace": true,
  "suggest": true,
  "fix_double_space": true,
  "tighten_punctuation": false,
  "capitalise_sentences": false,
  "capitalise_proper_nouns": false,
  "remove_doubled_words": false,
  "commit_best_guess": false,
  "persian_half_space": true,
  "capitalise_i": true,
  "typo_map": true,
  "log_diagnostics": false,
  "card_min_ms": 300,
  "auto_min_len": 4,
  "auto_min_candidate_len": 5,
  "auto_min_score_gap": 110,
  "auto_max_rank_en": 30000,
  "auto_max_rank_fa": 30000,
  "auto_max_distance": 1,
  "auto_deep_scan_words": 6000,
  "ignore_processes": [
    "mstsc.exe",
    "vmware.exe",
    "virtualboxvm.exe",
    "vncviewer.exe",
    "tightvncviewer.exe",
    "taskmgr.exe",
    "regedit.exe",
    "mmc.exe",
    "seclogon.exe",
    "logonui.exe",
    "1password.exe",
    "keepass.exe",
    "keepassxc.exe",
    "bitwarden.exe",
    "lastpass.exe",
    "dashlane.exe",
    "windowsterminal.exe",
    "wt.exe",
    "cmd.exe",
    "powershell.exe",
    "powershell_ise.exe",
    "pwsh.exe",
    "conhost.exe"
  ],
  "replacements": {},
  "never_correct": null,
  "welcome_pending": true
}
)";

TEST_F(SettingsFile, FirstStartCreatesFolderAndFullDefaultFile) {
  const fs::path dir = root_ / "deep" / "HalvexAutoCorrect";
  const auto loaded = halvex::config::Load(dir);
  ASSERT_TRUE(loaded.config.has_value());
  // The streamed message is evaluated only when the check fails, which is just when error holds a
  // value to dereference.
  EXPECT_FALSE(loaded.error.has_value()) << loaded.error->message();
  EXPECT_EQ(*loaded.config, Defaults());
  // Compared byte for byte, so key order, indentation, null for the empty never-correct set and
  // the final newline are all fixed. A new setting or a changed default needs the same change in
  // kDefaultFile.
  EXPECT_EQ(slurp(dir / "config.json"), kDefaultFile);
  EXPECT_EQ(modeOf(dir), 0700u);
  EXPECT_EQ(modeOf(root_ / "deep"), 0700u);
  EXPECT_EQ(modeOf(dir / "config.json"), 0600u);
  EXPECT_FALSE(fs::exists(dir / "config.json.tmp"));

  // Read back, the file gives the same record and is left as it was.
  const auto again = halvex::config::Load(dir);
  ASSERT_TRUE(again.config.has_value());
  EXPECT_EQ(*again.config, Defaults());
  EXPECT_EQ(slurp(dir / "config.json"), kDefaultFile);
}

TEST_F(SettingsFile, DefaultFolderFollowsTheUserConfigurationFolder) {
  const char* old = std::getenv("XDG_CONFIG_HOME");
  // The value is copied because the setenv below may invalidate the pointer that getenv returned.
  const std::string saved = old ? old : "";
  setenv("XDG_CONFIG_HOME", root_.c_str(), 1);
  const auto dir = halvex::config::Dir();
  const fs::path path = halvex::config::Path().value_or(fs::path());
  const auto loaded = halvex::config::Load();
  // A failed Load has no record to save, so a default Status stands in. The ASSERT on
  // loaded.config further down then reports the failure.
  const auto saveAgain = loaded.config ? loaded.config->Save() : halvex::Status{};
  // The variable is put back before the first ASSERT, because a failing ASSERT returns at once and
  // would leave later tests pointing at a deleted scratch folder.
  if (old) {
    setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
  } else {
    unsetenv("XDG_CONFIG_HOME");
  }
  ASSERT_TRUE(dir.has_value());
  EXPECT_EQ(*dir, root_ / "HalvexAutoCorrect");
  EXPECT_EQ(path, root_ / "HalvexAutoCorrect" / "config.json");
  ASSERT_TRUE(loaded.config.has_value());
  EXPECT_FALSE(loaded.error.has_value());
  EXPECT_TRUE(saveAgain.has_value());
  EXPECT_EQ(slurp(path), kDefaultFile);
}

TEST_F(SettingsFile, UnreadableOrUndecodableFileGivesNoRecord) {
  const fs::path dir = root_ / "HalvexAutoCorrect";
  fs::create_directories(dir);
  // The text breaks off after the comma, so it is not complete JSON. Load must report that instead
  // of treating it as a first start, which would write the defaults over the user's file.
  spit(dir / "config.json", "{\"mode\": \"careful\",");
  auto loaded = halvex::config::Load(dir);
  EXPECT_FALSE(loaded.config.has_value());
  ASSERT_TRUE(loaded.error.has_value());
  EXPECT_EQ(slurp(dir / "config.json"), "{\"mode\": \"careful\",");  // not overwritten

  // This is well-formed JSON with a string where a boolean belongs. The wrong type fails the whole
  // load; the field does not quietly fall back to its default.
  spit(dir / "config.json", "{\"enabled\": \"yes\"}");
  loaded = halvex::config::Load(dir);
  EXPECT_FALSE(loaded.config.has_value());
  EXPECT_TRUE(loaded.error.has_value());

  // A folder where the file should be is a read error, not a first start.
  fs::remove(dir / "config.json");
  fs::create_directory(dir / "config.json");
  loaded = halvex::config::Load(dir);
  EXPECT_FALSE(loaded.config.has_value());
  EXPECT_TRUE(loaded.error.has_value());
}

// A record with every field away from its default.
Config everyField() {
  Config c;
  c.Version = 7;
  c.RequireAdmin = false;
  c.Enabled = false;
  c.Mode = "careful";
  c.AutoReplace = false;
  c.Suggest = false;
  c.FixDoubleSpace = false;
  c.TightenPunctuation = true;
  c.CapitaliseSentences = true;
  c.CapitaliseProper = true;
  c.RemoveDoubles = true;
  c.CommitBest = true;
  c.EnableHalfSpace = false;
  c.EnableCapitalI = false;
  c.EnableTypoMap = false;
  c.LogDiagnostics = true;
  c.AutoMinLen = 6;
  c.AutoMinCand = 7;
  c.AutoMinGap = 250;
  // The largest 32-bit signed value. AutoDeepScan below goes past it with 9000000000, so a field
  // or parser narrowed to 32 bits would fail the round trip.
  c.AutoMaxRankEn = 2147483647;
  c.AutoMaxRankFa = 1234;
  // A negative distance has to come back as -3: saving and loading do not clamp numbers to a
  // sensible range.
  c.AutoMaxDist = -3;
  c.AutoDeepScan = 9000000000;
  c.CardMinMs = 450;
  // Mixed case must survive the file, and the quotes and the backslash must be escaped on writing
  // and restored on reading.
  c.IgnoreProcesses = {"notepad.exe", "Code.exe", "a \"quoted\" \\ name"};
  c.NeverCorrect = {"tehran", "\u0645\u06cc\u200c\u0631\u0648\u0645", "line\nbreak"};
  c.Replacements = {{"teh", "the"}, {"<b>", "a & b > c"}, {"\u062e\u0627\u0647\u0645", "\u062e\u0648\u0627\u0647\u0645"}};
  return c;
}

TEST_F(SettingsFile, RoundTripKeepsEveryField) {
  const fs::path dir = root_ / "HalvexAutoCorrect";
  const Config c = everyField();
  ASSERT_TRUE(c.Save(dir).has_value());
  const auto loaded = halvex::config::Load(dir);
  ASSERT_TRUE(loaded.config.has_value()) << loaded.error->message();
  EXPECT_FALSE(loaded.error.has_value());
  EXPECT_EQ(*loaded.config, c);
  EXPECT_EQ(modeOf(dir / "config.json"), 0600u);
}

TEST_F(SettingsFile, SavedTextEscapesAndSortsAndListsTheSet) {
  Config c = Defaults();
  c.IgnoreProcesses.clear();
  c.Replacements = {{"zz", "last"}, {"a<b", "x&y>z"}, {"mm", "\"q\"\\"}};
  c.NeverCorrect = {"beta", "alpha"};
  const std::string text = halvex::config::Encode(c);
  EXPECT_NE(text.find("  \"ignore_processes\": [],\n"), std::string::npos);
  EXPECT_NE(text.find("  \"replacements\": {\n"
                      "    \"a\\u003cb\": \"x\\u0026y\\u003ez\",\n"
                      "    \"mm\": \"\\\"q\\\"\\\\\",\n"
                      "    \"zz\": \"last\"\n"
                      "  },\n"),
            std::string::npos)
      << text;
  const auto tail =
      std::string("  \"never_correct\": [\n    \"alpha\",\n    \"beta\"\n  ],\n  \"welcome_pending\": true\n}\n");
  // Without this check a text shorter than the tail would make the unsigned subtraction below wrap
  // round, and substr would throw.
  ASSERT_GE(text.size(), tail.size());
  EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
  EXPECT_EQ(text.find_first_of("<>&"), std::string::npos);
}

TEST_F(SettingsFile, FailedWriteLeavesOldFile) {
  const fs::path dir = root_ / "HalvexAutoCorrect";
  fs::create_directories(dir);
  spit(dir / "config.json", "old");
  // A folder under the temporary name blocks opening it for writing even for root, which
  // permission bits would not do. Save must give up before it touches config.json.
  fs::create_directory(dir / "config.json.tmp");  // the temporary file cannot be created
  EXPECT_FALSE(Defaults().Save(dir).has_value());
  EXPECT_EQ(slurp(dir / "config.json"), "old");
}

TEST_F(SettingsFile, FailedReplaceRemovesTheTemporaryFile) {
  // A folder stands where the file goes: the rename fails, the folder may still lose the new text.
  const fs::path dir = root_ / "HalvexAutoCorrect";
  fs::create_directories(dir / "config.json");
  spit(dir / "config.json" / "keep", "x");
  const halvex::Status st = Defaults().Save(dir);
  ASSERT_FALSE(st.has_value());
  // The message shows which step failed: the temporary file was written, and only moving it over
  // the folder was refused.
  EXPECT_NE(st.error().message().find("rename "), std::string::npos) << st.error().message();
  EXPECT_FALSE(fs::exists(dir / "config.json.tmp"));
  EXPECT_EQ(slurp(dir / "config.json" / "keep"), "x");
}

TEST_F(SettingsFile, FailedRenameLeavesOldFileAndTheTemporaryFile) {
  // The folder refuses new names, so the rename fails while the existing
  // temporary file can still be rewritten. Root ignores folder permissions,
  // so as root the save runs in a child without privileges.
  const fs::path dir = root_ / "HalvexAutoCorrect";
  fs::create_directories(dir);
  spit(dir / "config.json", "old");
  // Writing to an existing file needs rights on the file, while creating one needs rights on its
  // folder. The file must therefore exist before the folder is locked.
  spit(dir / "config.json.tmp", "");
  // All bits except execute leave 0666, so the child, which is no longer the owner, can still
  // write the file.
  fs::permissions(dir / "config.json.tmp", fs::perms::all & ~(fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec));
  // mkdtemp made the folder 0700. The added execute bits let the child pass through it to reach
  // dir.
  fs::permissions(root_, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  // This gives 0555: names in the folder can be listed and opened, but not added, renamed or
  // removed.
  fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                           fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
  bool saved = true;
  if (geteuid() == 0) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // The group goes first, because after setuid the process no longer has the right to change
      // it. Exit code 3 keeps this failure apart from a failed save, which is 1.
      if (setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
      // _exit ends the child without running the test framework's or the parent's exit handlers a
      // second time.
      _exit(Defaults().Save(dir).has_value() ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_NE(WEXITSTATUS(status), 3) << "could not drop privileges";
    saved = WEXITSTATUS(status) == 0;
  } else {
    saved = Defaults().Save(dir).has_value();
  }
  // Write access returns before the checks, since TearDown restores only root_ and could not empty
  // this folder otherwise.
  fs::permissions(dir, fs::perms::owner_all);
  EXPECT_FALSE(saved);
  EXPECT_EQ(slurp(dir / "config.json"), "old");
  // The new text stays behind in full, because removing the temporary file needs the same folder
  // rights that the rename lacked.
  EXPECT_EQ(slurp(dir / "config.json.tmp"), kDefaultFile);
}

TEST_F(SettingsFile, WithoutConfigurationFolderNothingIsReadOrWritten) {
  // No settings folder: the program runs on the defaults, and a config.json
  // in whatever folder it was started from is neither read nor written.
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  const char* home = std::getenv("HOME");
  const std::string savedXdg = xdg ? xdg : "", savedHome = home ? home : "";
  const fs::path cwd = fs::current_path();
  fs::current_path(root_);
  unsetenv("XDG_CONFIG_HOME");
  unsetenv("HOME");
  const auto dir = halvex::config::Dir();
  const auto path = halvex::config::Path();
  const auto st = Defaults().Save();
  const auto loaded = halvex::config::Load();
  // Recorded before the next line puts a config.json here, which would otherwise look like
  // something Save or Load had written.
  const bool wroteHere = fs::exists(root_ / "config.json") || fs::exists(root_ / "config.json.tmp");
  spit(root_ / "config.json", R"({"mode": "careful"})");
  const auto fromCwd = halvex::config::Load();
  // Environment and working folder are restored before any check can return early. The working
  // folder must also leave root_, which TearDown deletes.
  if (xdg) setenv("XDG_CONFIG_HOME", savedXdg.c_str(), 1);
  if (home) setenv("HOME", savedHome.c_str(), 1);
  fs::current_path(cwd);

  EXPECT_FALSE(dir.has_value());
  EXPECT_FALSE(path.has_value());
  EXPECT_FALSE(st.has_value());
  EXPECT_FALSE(wroteHere);
  for (const auto* l : {&loaded, &fromCwd}) {
    EXPECT_FALSE(l->config.has_value());
    ASSERT_TRUE(l->error.has_value());
    // rfind with position 0 can match only at the very start, so this tests the prefix and leaves
    // the rest of the message open.
    EXPECT_EQ(l->error->message().rfind("no settings folder: ", 0), 0u) << l->error->message();
  }
}

TEST_F(SettingsFile, LeadingByteOrderMarkIsSkipped) {
  const fs::path dir = root_ / "HalvexAutoCorrect";
  fs::create_directories(dir);
  spit(dir / "config.json", "\xEF\xBB\xBF{\"mode\": \"careful\", \"replacements\": {\"teh\": \"the\"}}");
  const auto loaded = halvex::config::Load(dir);
  ASSERT_TRUE(loaded.config.has_value()) << loaded.error->message();
  EXPECT_EQ(loaded.config->Mode, "careful");
  EXPECT_EQ(loaded.config->Replacements.at("teh"), "the");
  // Only one mark at the very start is skipped.
  EXPECT_FALSE(halvex::config::Decode("\xEF\xBB\xBF\xEF\xBB\xBF{}").has_value());
  EXPECT_FALSE(halvex::config::Decode(" \xEF\xBB\xBF{}").has_value());
}

TEST_F(SettingsFile, SaveWritesThroughASymbolicLink) {
  // config.json may be a link into a synced folder; a save must keep the link.
  const fs::path dir = root_ / "HalvexAutoCorrect";
  const fs::path synced = root_ / "synced";
  fs::create_directories(dir);
  fs::create_directories(synced);
  struct Case {
    const char* name;
    fs::path link;    // what config.json points to
    fs::path target;  // the file that must receive the text
    bool exists;      // the target is there before the save
  } cases[] = {
      {"absolute link", synced / "a.json", synced / "a.json", true},
      {"relative link", fs::path("..") / "synced" / "b.json", synced / "b.json", true},
      {"link to a file not yet there", synced / "c.json", synced / "c.json", false},
  };
  Config c = Defaults();
  c.Replacements = {{"teh", "the"}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // remove deletes the link of the previous round, not the file it points to. In the first round
    // there is nothing to delete.
    fs::remove(dir / "config.json");
    if (k.exists) spit(k.target, "{}");
    fs::create_symlink(k.link, dir / "config.json");
    // A plain rename onto config.json would replace the link with a regular file, so Save has to
    // find the target and write there, even if the target does not exist yet.
    ASSERT_TRUE(c.Save(dir).has_value());
    EXPECT_TRUE(fs::is_symlink(dir / "config.json"));
    // The link text must be unchanged, so a relative link stays relative. It is resolved from dir:
    // ../synced/b.json leads to root_/synced/b.json.
    EXPECT_EQ(fs::read_symlink(dir / "config.json"), k.link);
    EXPECT_EQ(slurp(k.target), halvex::config::Encode(c));
    EXPECT_FALSE(fs::exists(dir / "config.json.tmp"));
    const auto loaded = halvex::config::Load(dir);
    ASSERT_TRUE(loaded.config.has_value());
    EXPECT_EQ(*loaded.config, c);
  }
}

}  // namespace
