#include "config/config.hpp"

#include <tuple>
#include <utility>

#include "config/files.hpp"
#include "text/text.hpp"
#include "text/utf8.hpp"

namespace halvex::config {
namespace {

std::vector<std::string> defaultIgnoreList() {
  return {std::begin(kDefaultIgnore), std::end(kDefaultIgnore)};
}

std::string_view cutExe(std::string_view s) {
  if (s.size() >= 4 && s.substr(s.size() - 4) == ".exe") s.remove_suffix(4);
  return s;
}

// Each threshold beside the engine setting it becomes.
template <typename T>
struct EngineLink {
  T Thresholds::*own;
  T correct::Tuning::*engine;
};
// Spelled out for compilers without deduction for aggregates (clang 16).
template <typename T>
EngineLink(T Thresholds::*, T correct::Tuning::*) -> EngineLink<T>;

constexpr std::tuple kEngineLinks{
    EngineLink{&Thresholds::AutoMinLen, &correct::Tuning::AutoMinLen},
    EngineLink{&Thresholds::AutoMinGap, &correct::Tuning::AutoMinGap},
    EngineLink{&Thresholds::AutoMinCand, &correct::Tuning::AutoMinCandidateLen},
    EngineLink{&Thresholds::AutoMaxDist, &correct::Tuning::AutoMaxDist},
    EngineLink{&Thresholds::AutoDeepScan, &correct::Tuning::DeepScanWords},
    EngineLink{&Thresholds::AutoMaxRankEn, &correct::Tuning::AutoMaxRankEn},
    EngineLink{&Thresholds::AutoMaxRankFa, &correct::Tuning::AutoMaxRankFa},
};

Thresholds fromEngine(const correct::Tuning& e) {
  Thresholds t;
  std::apply([&](const auto&... link) { ((t.*link.own = e.*link.engine), ...); }, kEngineLinks);
  return t;
}

void toEngine(const Thresholds& t, correct::Tuning& e) {
  std::apply([&](const auto&... link) { ((e.*link.engine = t.*link.own), ...); }, kEngineLinks);
}

const Preset& balanced() { return Modes().at("balanced"); }

// ---- encoding ---------------------------------------------------------------

// Appends s as a JSON string: quotes, backslashes and control characters
// escaped, "<", ">" and "&" written as \u003c, \u003e and \u0026 so that the
// file can be pasted into a web page, U+2028 and U+2029 escaped, invalid UTF-8
// replaced by U+FFFD.
void appendString(std::string& out, std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.push_back('"');
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '<': out += "\\u003c"; break;
        case '>': out += "\\u003e"; break;
        case '&': out += "\\u0026"; break;
        default:
          if (c < 0x20 || c == 0x7F) {
            out += "\\u00";
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 0xF]);
          } else {
            out.push_back(static_cast<char>(c));
          }
      }
      ++i;
      continue;
    }
    const text::Decoded d = text::DecodeRune(s.substr(i));
    if (d.rune == text::kRuneError && d.width == 1) {
      out += "\\ufffd";
    } else if (d.rune == 0x2028 || d.rune == 0x2029) {
      out += d.rune == 0x2028 ? "\\u2028" : "\\u2029";
    } else {
      out.append(s.substr(i, d.width));
    }
    i += d.width;
  }
  out.push_back('"');
}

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
    appendString(out, s);
  }
  out += "\n  ]";
}

void appendValue(std::string& out, bool v) { out += v ? "true" : "false"; }
void appendValue(std::string& out, std::int64_t v) { out += std::to_string(v); }
void appendValue(std::string& out, std::int32_t v) { out += std::to_string(v); }
void appendValue(std::string& out, const std::string& v) { appendString(out, v); }
void appendValue(std::string& out, const std::vector<std::string>& v) { appendStringList(out, v); }

// The kept words are written as null while there are none.
void appendValue(std::string& out, const std::set<std::string>& v) {
  if (v.empty()) {
    out += "null";
  } else {
    appendStringList(out, v);
  }
}

void appendValue(std::string& out, const std::map<std::string, std::string>& v) {
  if (v.empty()) {
    out += "{}";
    return;
  }
  out += "{\n";
  bool first = true;
  for (const auto& [from, to] : v) {  // std::map: sorted keys
    if (!first) out += ",\n";
    first = false;
    out += "    ";
    appendString(out, from);
    out += ": ";
    appendString(out, to);
  }
  out += "\n  }";
}

}  // namespace

// ---- modes ----------------------------------------------------------------------

const std::map<std::string, Preset, std::less<>>& Modes() {
  static const std::map<std::string, Preset, std::less<>> kModes = {
      {"direct", {{2, 0, 3, 2, 8000, 60000, 60000}, false}},
      {"balanced", {{4, 110, 5, 1, 6000, 30000, 30000}, false}},
      {"careful", {{5, 200, 5, 1, 6000, 8000, 8000}, false}},
      // The fluent preset takes its thresholds from the engine's fluent settings.
      {"fluent", {fromEngine(correct::FluentTuning()), true}},
  };
  return kModes;
}

// ---- the record ---------------------------------------------------------------

const Toggle* FindToggle(std::string_view key) {
  for (const Toggle& t : kToggles) {
    if (t.key == key) return &t;
  }
  return nullptr;
}

Config Defaults() {
  Config c;
  static_cast<Thresholds&>(c) = balanced();
  c.Version = 1;
  c.RequireAdmin = true;
  c.Enabled = true;
  c.Mode = "balanced";
  c.AutoReplace = true;
  c.Suggest = true;
  c.FixDoubleSpace = true;
  c.EnableHalfSpace = true;
  c.EnableCapitalI = true;
  c.EnableTypoMap = true;
  c.IgnoreProcesses = defaultIgnoreList();
  c.WelcomePending = true;
  c.CardMinMs = kCardMinMs;
  return c;
}

void Normalise(Config& c) {
  if (c.Mode.empty()) c.Mode = "balanced";
  const auto& modes = Modes();
  const Thresholds& fallback = balanced();
  if (auto it = modes.find(c.Mode); it != modes.end() && c.AutoMaxDist == 0) {
    c.AutoMaxDist = it->second.AutoMaxDist;
  }
  if (c.AutoMaxDist == 0) c.AutoMaxDist = fallback.AutoMaxDist;
  // The other thresholds must be positive; the balanced mode's value replaces
  // one that is not.
  auto positive = [&](auto Thresholds::*field) {
    if (c.*field <= 0) c.*field = fallback.*field;
  };
  positive(&Thresholds::AutoDeepScan);
  positive(&Thresholds::AutoMinLen);
  positive(&Thresholds::AutoMinGap);
  positive(&Thresholds::AutoMinCand);
  positive(&Thresholds::AutoMaxRankEn);
  positive(&Thresholds::AutoMaxRankFa);
  // A file from before the card waited (no key) or with a value below 1
  // gets the default wait.
  if (c.CardMinMs <= 0) c.CardMinMs = kCardMinMs;
}

bool Config::SetMode(std::string_view name) {
  const auto& modes = Modes();
  const auto it = modes.find(name);
  if (it == modes.end()) return false;
  const Preset& p = it->second;
  // The switches only "fluent" turns on have no box of their own in the menu
  // or the settings window: leaving "fluent" for another mode turns them off
  // again, or the other mode would keep fluent's rewrites with no way back.
  auto fluentSwitches = [this](bool on) {
    TightenPunctuation = on;
    CapitaliseSentences = on;
    CapitaliseProper = on;
    RemoveDoubles = on;
    CommitBest = on;
  };
  const auto was = modes.find(Mode);
  if (was != modes.end() && was->second.Fluent && !p.Fluent) fluentSwitches(false);
  Mode = std::string(name);
  static_cast<Thresholds&>(*this) = p;
  if (p.Fluent) {
    fluentSwitches(true);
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

correct::Tuning Config::EngineTuning() const {
  // What the settings file does not cover keeps the engine's default.
  correct::Tuning e = correct::DefaultTuning();
  toEngine(*this, e);
  e.MinLenSuggest = AutoMinLen > 4 ? AutoMinLen - 1 : 3;
  e.CapitaliseSentences = CapitaliseSentences;
  e.CapitaliseProper = CapitaliseProper;
  e.RemoveDoubles = RemoveDoubles;
  e.CommitBest = CommitBest;
  e.EnableJoin = EnableHalfSpace;
  e.EnableTypoMap = EnableTypoMap;
  e.EnableCapital = EnableCapitalI;
  return e;
}

// ---- the file -------------------------------------------------------------------

std::string Encode(const Config& c) {
  std::string out = "{\n";
  bool first = true;
  for (const Setting& s : kSettings) {
    if (!first) out += ",\n";
    first = false;
    out += "  ";
    appendString(out, s.key);
    out += ": ";
    std::visit([&](auto field) { appendValue(out, c.*field); }, s.field);
  }
  out += "\n}\n";
  return out;
}

Result<std::filesystem::path> Dir() {
  auto base = files::UserConfigDir();
  if (!base) return std::unexpected(base.error());
  return *base / std::string(kFolderName);
}

Result<std::filesystem::path> Path() {
  auto dir = Dir();
  if (!dir) return std::unexpected(dir.error());
  return *dir / std::string(kFileName);
}

Status Config::Save(const std::filesystem::path& dir) const {
  if (auto st = files::MakeDirs(dir); !st) return st;
  // A config.json that is a symbolic link keeps pointing where the user put
  // it: the new text replaces the file at the link's end, not the link.
  auto target = files::FollowLinks(dir / std::string(kFileName));
  if (!target) return std::unexpected(target.error());
  std::filesystem::path tmp = *target;
  tmp += ".tmp";
  if (auto st = files::WritePrivate(tmp, Encode(*this)); !st) return st;
  return files::Replace(tmp, *target);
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
  auto data = files::Read(file, notFound);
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
