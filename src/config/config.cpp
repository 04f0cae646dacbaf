#include "config/config.hpp"

#include <algorithm>
#include <charconv>
#include <limits>
#include <utility>

#include "config/files.hpp"
#include "config/json.hpp"
#include "text/text.hpp"
#include "text/utf8.hpp"

namespace halvex::config {
namespace {

using json::Value;
using Kind = json::Value::Kind;

constexpr std::int64_t kDefaultMaxDist = 1;
constexpr std::int64_t kDefaultDeepScan = 6000;
constexpr std::int64_t kDefaultMinLen = 4;
constexpr std::int64_t kDefaultMinGap = 110;
constexpr std::int64_t kDefaultMinCand = 5;
constexpr std::int32_t kDefaultRank = 30000;

std::vector<std::string> defaultIgnoreList() {
  return {std::begin(kDefaultIgnore), std::end(kDefaultIgnore)};
}

std::string_view cutExe(std::string_view s) {
  if (s.size() >= 4 && s.substr(s.size() - 4) == ".exe") s.remove_suffix(4);
  return s;
}

// ---- decoding ---------------------------------------------------------------

// What a key of the file holds.
enum class Type { Bool, Int64, Int32, String, StringList, StringMap };

// The fields of the file in their written order; "never_correct" comes last.
struct Field {
  std::string_view key;
  Type type;
};

constexpr Field kFields[] = {
    {"version", Type::Int64},
    {"require_admin", Type::Bool},
    {"enabled", Type::Bool},
    {"mode", Type::String},
    {"auto_replace", Type::Bool},
    {"suggest", Type::Bool},
    {"fix_double_space", Type::Bool},
    {"tighten_punctuation", Type::Bool},
    {"capitalise_sentences", Type::Bool},
    {"capitalise_proper_nouns", Type::Bool},
    {"remove_doubled_words", Type::Bool},
    {"commit_best_guess", Type::Bool},
    {"persian_half_space", Type::Bool},
    {"capitalise_i", Type::Bool},
    {"typo_map", Type::Bool},
    {"log_diagnostics", Type::Bool},
    {"auto_min_len", Type::Int64},
    {"auto_min_candidate_len", Type::Int64},
    {"auto_min_score_gap", Type::Int64},
    {"auto_max_rank_en", Type::Int32},
    {"auto_max_rank_fa", Type::Int32},
    {"auto_max_distance", Type::Int64},
    {"auto_deep_scan_words", Type::Int64},
    {"ignore_processes", Type::StringList},
    {"replacements", Type::StringMap},
    {"never_correct", Type::StringList},
};

// The record as the file holds it, before the repairs.
struct OnDisk {
  Config cfg;
  bool haveIgnore = false;        // "ignore_processes" given and not null
  bool haveReplacements = false;  // "replacements" given and not null
  std::vector<std::string> neverCorrect;
};

// Folds a key's code point for the loose key match: ASCII letters to lower
// case, and the two non-ASCII letters whose case partner is ASCII (KELVIN SIGN,
// LATIN SMALL LETTER LONG S) to that letter.
char32_t foldKeyRune(char32_t r) {
  if (r >= 'A' && r <= 'Z') return r + ('a' - 'A');
  if (r == 0x212A) return 'k';
  if (r == 0x17F) return 's';
  return r;
}

bool keyMatchesLoosely(std::string_view key, std::string_view name) {
  std::size_t i = 0, j = 0;
  while (i < key.size() && j < name.size()) {
    const text::Decoded d = text::DecodeRune(key.substr(i));
    if (foldKeyRune(d.rune) != static_cast<unsigned char>(name[j])) return false;
    i += d.width;
    ++j;
  }
  return i == key.size() && j == name.size();
}

const Field* findField(std::string_view key) {
  for (const Field& f : kFields) {
    if (f.key == key) return &f;
  }
  for (const Field& f : kFields) {
    if (keyMatchesLoosely(key, f.key)) return &f;
  }
  return nullptr;
}

std::string_view kindName(Kind k) {
  switch (k) {
    case Kind::Null: return "null";
    case Kind::Bool: return "boolean";
    case Kind::Number: return "number";
    case Kind::String: return "string";
    case Kind::Array: return "array";
    case Kind::Object: return "object";
  }
  return "value";
}

std::unexpected<Error> typeError(std::string_view key, const Value& v, std::string_view want) {
  std::string got(kindName(v.kind));
  if (v.kind == Kind::Number) got += " " + v.text;
  return Fail("json: cannot use " + got + " as the " + std::string(want) + " of \"" +
              std::string(key) + "\"");
}

template <typename Int>
Status decodeInt(std::string_view key, const Value& v, Int& out, std::string_view want) {
  if (v.kind == Kind::Null) {
    out = 0;
    return {};
  }
  if (v.kind != Kind::Number) return typeError(key, v, want);
  const std::string& s = v.text;
  Int n{};
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
  if (ec != std::errc() || end != s.data() + s.size()) return typeError(key, v, want);
  out = n;
  return {};
}

Status decodeStringList(std::string_view key, const Value& v, std::vector<std::string>& out) {
  out.clear();
  if (v.kind != Kind::Array) return typeError(key, v, "list of strings");
  out.reserve(v.items.size());
  for (const Value& item : v.items) {
    if (item.kind == Kind::Null) {
      out.emplace_back();
    } else if (item.kind == Kind::String) {
      out.push_back(item.text);
    } else {
      return typeError(key, item, "list of strings");
    }
  }
  return {};
}

Status decodeField(const Field& f, const Value& v, OnDisk& d) {
  Config& c = d.cfg;
  const std::string_view k = f.key;
  switch (f.type) {
    case Type::Bool: {
      bool b = false;
      if (v.kind == Kind::Bool) {
        b = v.boolean;
      } else if (v.kind != Kind::Null) {
        return typeError(k, v, "boolean");
      }
      bool* target = k == "require_admin"             ? &c.RequireAdmin
                     : k == "enabled"                 ? &c.Enabled
                     : k == "auto_replace"            ? &c.AutoReplace
                     : k == "suggest"                 ? &c.Suggest
                     : k == "fix_double_space"        ? &c.FixDoubleSpace
                     : k == "tighten_punctuation"     ? &c.TightenPunctuation
                     : k == "capitalise_sentences"    ? &c.CapitaliseSentences
                     : k == "capitalise_proper_nouns" ? &c.CapitaliseProper
                     : k == "remove_doubled_words"    ? &c.RemoveDoubles
                     : k == "commit_best_guess"       ? &c.CommitBest
                     : k == "persian_half_space"      ? &c.EnableHalfSpace
                     : k == "capitalise_i"            ? &c.EnableCapitalI
                     : k == "typo_map"                ? &c.EnableTypoMap
                                                      : &c.LogDiagnostics;
      *target = b;
      return {};
    }
    case Type::Int64: {
      std::int64_t* target = k == "version"                  ? &c.Version
                             : k == "auto_min_len"           ? &c.AutoMinLen
                             : k == "auto_min_candidate_len" ? &c.AutoMinCand
                             : k == "auto_min_score_gap"     ? &c.AutoMinGap
                             : k == "auto_max_distance"      ? &c.AutoMaxDist
                                                             : &c.AutoDeepScan;
      return decodeInt(k, v, *target, "64-bit integer");
    }
    case Type::Int32:
      return decodeInt(k, v, k == "auto_max_rank_en" ? c.AutoMaxRankEn : c.AutoMaxRankFa,
                       "32-bit integer");
    case Type::String:
      if (v.kind == Kind::Null) {
        c.Mode.clear();
      } else if (v.kind == Kind::String) {
        c.Mode = v.text;
      } else {
        return typeError(k, v, "string");
      }
      return {};
    case Type::StringList:
      if (k == "ignore_processes") {
        d.haveIgnore = v.kind != Kind::Null;
        if (!d.haveIgnore) {
          c.IgnoreProcesses.clear();
          return {};
        }
        return decodeStringList(k, v, c.IgnoreProcesses);
      }
      if (v.kind == Kind::Null) {
        d.neverCorrect.clear();
        return {};
      }
      return decodeStringList(k, v, d.neverCorrect);
    case Type::StringMap: {
      c.Replacements.clear();
      d.haveReplacements = v.kind != Kind::Null;
      if (!d.haveReplacements) return {};
      if (v.kind != Kind::Object) return typeError(k, v, "map of strings");
      for (std::size_t i = 0; i < v.items.size(); ++i) {
        const Value& item = v.items[i];
        if (item.kind != Kind::String && item.kind != Kind::Null) {
          return typeError(k, item, "map of strings");
        }
        c.Replacements.insert_or_assign(v.keys[i], item.text);
      }
      return {};
    }
  }
  return {};
}

Result<OnDisk> decodeOnDisk(std::string_view text) {
  auto doc = json::Parse(text);
  if (!doc) return std::unexpected(doc.error());
  OnDisk d;
  if (doc->kind == Kind::Null) return d;
  if (doc->kind != Kind::Object) {
    return Fail("json: cannot use " + std::string(kindName(doc->kind)) + " as the settings record");
  }
  for (std::size_t i = 0; i < doc->items.size(); ++i) {
    const Field* f = findField(doc->keys[i]);
    if (f == nullptr) continue;
    if (auto st = decodeField(*f, doc->items[i], d); !st) return std::unexpected(st.error());
  }
  return d;
}

// ---- encoding ---------------------------------------------------------------

void appendStringList(std::string& out, const auto& list) {
  if (list.empty()) {
    out += "[]";
    return;
  }
  out += "[\n";
  bool first = true;
  for (const std::string& s : list) {
    if (!first) out += ",\n";
    first = false;
    out += "    ";
    json::AppendString(out, s);
  }
  out += "\n  ]";
}

}  // namespace

// ---- modes ----------------------------------------------------------------------

const std::map<std::string, Preset, std::less<>>& Modes() {
  static const std::map<std::string, Preset, std::less<>> modes = [] {
    // The fluent preset takes its thresholds from the engine's fluent settings.
    const correct::Config f = correct::FluentConfig();
    Preset fluent;
    fluent.AutoMinLen = f.AutoMinLen;
    fluent.AutoMinGap = f.AutoMinGap;
    fluent.AutoMinCand = f.AutoMinCandidateLen;
    fluent.AutoMaxDist = f.AutoMaxDist;
    fluent.Fluent = true;
    fluent.AutoDeepScan = f.DeepScanWords;
    fluent.AutoMaxRankEn = f.AutoMaxRankEn;
    fluent.AutoMaxRankFa = f.AutoMaxRankFa;
    return std::map<std::string, Preset, std::less<>>{
        {"direct", Preset{2, 0, 3, 2, false, 8000, 60000, 60000}},
        {"balanced", Preset{4, 110, 5, 1, false, 6000, 30000, 30000}},
        {"careful", Preset{5, 200, 5, 1, false, 6000, 8000, 8000}},
        {"fluent", fluent},
    };
  }();
  return modes;
}

// ---- the record ---------------------------------------------------------------

Config Defaults() {
  Config c;
  c.Version = 1;
  c.RequireAdmin = true;
  c.Enabled = true;
  c.Mode = "balanced";
  c.AutoReplace = true;
  c.Suggest = true;
  c.FixDoubleSpace = true;
  c.TightenPunctuation = false;
  c.CapitaliseSentences = false;
  c.CapitaliseProper = false;
  c.RemoveDoubles = false;
  c.CommitBest = false;
  c.EnableHalfSpace = true;
  c.EnableCapitalI = true;
  c.EnableTypoMap = true;
  c.LogDiagnostics = false;
  c.AutoMinLen = kDefaultMinLen;
  c.AutoMinCand = kDefaultMinCand;
  c.AutoMinGap = kDefaultMinGap;
  c.AutoMaxRankEn = kDefaultRank;
  c.AutoMaxRankFa = kDefaultRank;
  c.AutoMaxDist = kDefaultMaxDist;
  c.AutoDeepScan = kDefaultDeepScan;
  c.IgnoreProcesses = defaultIgnoreList();
  return c;
}

void normalise(Config& c) {
  if (c.Mode.empty()) c.Mode = "balanced";
  const auto& modes = Modes();
  if (auto it = modes.find(c.Mode); it != modes.end() && c.AutoMaxDist == 0) {
    c.AutoMaxDist = it->second.AutoMaxDist;
  }
  if (c.AutoMaxDist == 0) c.AutoMaxDist = kDefaultMaxDist;
  if (c.AutoDeepScan <= 0) c.AutoDeepScan = kDefaultDeepScan;
  if (c.AutoMinLen <= 0) c.AutoMinLen = kDefaultMinLen;
  if (c.AutoMinGap <= 0) c.AutoMinGap = kDefaultMinGap;
  if (c.AutoMinCand <= 0) c.AutoMinCand = kDefaultMinCand;
  if (c.AutoMaxRankEn <= 0) c.AutoMaxRankEn = kDefaultRank;
  if (c.AutoMaxRankFa <= 0) c.AutoMaxRankFa = kDefaultRank;
}

bool Config::SetMode(std::string_view name) {
  const auto& modes = Modes();
  const auto it = modes.find(name);
  if (it == modes.end()) return false;
  const Preset& p = it->second;
  Mode = std::string(name);
  AutoMinLen = p.AutoMinLen;
  AutoMinGap = p.AutoMinGap;
  AutoMinCand = p.AutoMinCand;
  AutoMaxDist = p.AutoMaxDist;
  AutoMaxRankEn = p.AutoMaxRankEn;
  AutoMaxRankFa = p.AutoMaxRankFa;
  AutoDeepScan = p.AutoDeepScan;
  if (p.Fluent) {
    TightenPunctuation = true;
    CapitaliseSentences = true;
    CapitaliseProper = true;
    RemoveDoubles = true;
    CommitBest = true;
    AutoReplace = true;
  }
  return true;
}

bool Config::Ignored(std::string_view process) const {
  const std::string lower = text::ToLower(process);
  if (lower.empty()) return true;
  const std::string_view name = cutExe(lower);
  for (const std::string& entry : IgnoreProcesses) {
    const std::string e = text::ToLower(entry);
    if (cutExe(e) == name) return true;
  }
  return false;
}

bool Config::AddIgnore(std::string_view process) {
  std::string lower = text::ToLower(process);
  for (const std::string& entry : IgnoreProcesses) {
    if (text::ToLower(entry) == lower) return false;
  }
  IgnoreProcesses.push_back(std::move(lower));
  return true;
}

bool Config::RemoveIgnore(std::string_view process) {
  const std::string lower = text::ToLower(process);
  const auto before = IgnoreProcesses.size();
  std::erase_if(IgnoreProcesses, [&](const std::string& e) { return text::ToLower(e) == lower; });
  return IgnoreProcesses.size() != before;
}

bool Config::IsNeverCorrect(std::string_view word) const {
  return NeverCorrect.contains(text::ToLower(word));
}

void Config::AddNeverCorrect(std::string_view word) { NeverCorrect.insert(text::ToLower(word)); }

correct::Config Config::EngineConfig() const {
  correct::Config e = correct::DefaultConfig();
  e.AutoMaxDist = AutoMaxDist;
  e.SearchMaxDist = 2;
  e.AutoMinLen = AutoMinLen;
  e.AutoMinGap = AutoMinGap;
  e.AutoMaxRankEn = AutoMaxRankEn;
  e.AutoMaxRankFa = AutoMaxRankFa;
  e.MinLenSuggest = AutoMinLen > 4 ? AutoMinLen - 1 : 3;
  e.AutoMinCandidateLen = AutoMinCand;
  e.SuggestCount = 3;
  e.CapitaliseSentences = CapitaliseSentences;
  e.CapitaliseProper = CapitaliseProper;
  e.RemoveDoubles = RemoveDoubles;
  e.CommitBest = CommitBest;
  e.DeepScanWords = AutoDeepScan;
  e.EnableJoin = EnableHalfSpace;
  e.EnableTypoMap = EnableTypoMap;
  e.EnableCapital = EnableCapitalI;
  return e;
}

// ---- the file -------------------------------------------------------------------

Result<Config> Decode(std::string_view json) {
  // Windows editors start a UTF-8 file with a byte-order mark.
  if (json.starts_with("\xEF\xBB\xBF")) json.remove_prefix(3);
  auto d = decodeOnDisk(json);
  if (!d) return std::unexpected(d.error());
  Config c = std::move(d->cfg);
  for (const std::string& w : d->neverCorrect) c.NeverCorrect.insert(text::ToLower(w));
  if (!d->haveReplacements) c.Replacements.clear();
  if (!d->haveIgnore) c.IgnoreProcesses = defaultIgnoreList();
  normalise(c);
  return c;
}

std::string Encode(const Config& c) {
  std::string out = "{\n";
  auto key = [&](std::string_view k) {
    out += "  ";
    json::AppendString(out, k);
    out += ": ";
  };
  auto boolean = [&](std::string_view k, bool v) {
    key(k);
    out += v ? "true" : "false";
    out += ",\n";
  };
  auto integer = [&](std::string_view k, std::int64_t v) {
    key(k);
    out += std::to_string(v);
    out += ",\n";
  };
  integer("version", c.Version);
  boolean("require_admin", c.RequireAdmin);
  boolean("enabled", c.Enabled);
  key("mode");
  json::AppendString(out, c.Mode);
  out += ",\n";
  boolean("auto_replace", c.AutoReplace);
  boolean("suggest", c.Suggest);
  boolean("fix_double_space", c.FixDoubleSpace);
  boolean("tighten_punctuation", c.TightenPunctuation);
  boolean("capitalise_sentences", c.CapitaliseSentences);
  boolean("capitalise_proper_nouns", c.CapitaliseProper);
  boolean("remove_doubled_words", c.RemoveDoubles);
  boolean("commit_best_guess", c.CommitBest);
  boolean("persian_half_space", c.EnableHalfSpace);
  boolean("capitalise_i", c.EnableCapitalI);
  boolean("typo_map", c.EnableTypoMap);
  boolean("log_diagnostics", c.LogDiagnostics);
  integer("auto_min_len", c.AutoMinLen);
  integer("auto_min_candidate_len", c.AutoMinCand);
  integer("auto_min_score_gap", c.AutoMinGap);
  integer("auto_max_rank_en", c.AutoMaxRankEn);
  integer("auto_max_rank_fa", c.AutoMaxRankFa);
  integer("auto_max_distance", c.AutoMaxDist);
  integer("auto_deep_scan_words", c.AutoDeepScan);
  key("ignore_processes");
  appendStringList(out, c.IgnoreProcesses);
  out += ",\n";
  key("replacements");
  if (c.Replacements.empty()) {
    out += "{}";
  } else {
    out += "{\n";
    bool first = true;
    for (const auto& [from, to] : c.Replacements) {  // std::map: sorted keys
      if (!first) out += ",\n";
      first = false;
      out += "    ";
      json::AppendString(out, from);
      out += ": ";
      json::AppendString(out, to);
    }
    out += "\n  }";
  }
  out += ",\n";
  key("never_correct");
  if (c.NeverCorrect.empty()) {
    out += "null";
  } else {
    appendStringList(out, c.NeverCorrect);
  }
  out += "\n}\n";
  return out;
}

Result<std::filesystem::path> Dir() {
  auto base = files::userConfigDir();
  if (!base) return std::unexpected(base.error());
  return *base / std::string(kFolderName);
}

Result<std::filesystem::path> Path() {
  auto dir = Dir();
  if (!dir) return std::unexpected(dir.error());
  return *dir / std::string(kFileName);
}

Status Config::Save(const std::filesystem::path& dir) const {
  if (auto st = files::makeDirs(dir); !st) return st;
  // A config.json that is a symbolic link keeps pointing where the user put
  // it: the new text replaces the file at the link's end, not the link.
  auto target = files::followLinks(dir / std::string(kFileName));
  if (!target) return std::unexpected(target.error());
  std::filesystem::path tmp = *target;
  tmp += ".tmp";
  if (auto st = files::writePrivate(tmp, Encode(*this)); !st) return st;
  return files::replace(tmp, *target);
}

Status Config::Save() const {
  auto dir = Dir();
  if (!dir) return std::unexpected(dir.error());
  return Save(*dir);
}

namespace {

template <typename SaveFn>
Loaded loadFile(const std::filesystem::path& file, SaveFn saveDefaults) {
  Loaded out;
  bool notFound = false;
  auto data = files::read(file, notFound);
  if (!data) {
    if (notFound) {
      Config def = Defaults();
      if (auto st = saveDefaults(def); !st) out.error = st.error();
      out.config = std::move(def);
    } else {
      out.error = data.error();
    }
    return out;
  }
  auto cfg = Decode(*data);
  if (!cfg) {
    out.error = cfg.error();
  } else {
    out.config = std::move(*cfg);
  }
  return out;
}

}  // namespace

Loaded Load() {
  // Without a settings folder there is no file to read: a config.json of
  // whatever folder the program was started from is not the user's.
  auto dir = Dir();
  if (!dir) {
    Loaded out;
    out.error = Error::Wrap("no settings folder: ", dir.error());
    return out;
  }
  return Load(*dir);
}

Loaded Load(const std::filesystem::path& dir) {
  return loadFile(dir / std::string(kFileName), [&](const Config& c) { return c.Save(dir); });
}

}  // namespace halvex::config
