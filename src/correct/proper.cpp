// Proper forms of words: names of languages, places, months, days and people,
// brands with their own capitals, acronyms, and the gazetteer of proper names
// filled from the dictionary.
#include <mutex>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>

#include "base/strtable.hpp"
#include "correct/internal.hpp"
#include "text/text.hpp"

namespace halvex::correct {

namespace {

// Each maps to the key with its first letter in upper case. The last entry is
// one more common Persian given name.
constexpr std::string_view kProperNameKeys[] = {
    "english", "persian", "farsi", "arabic", "turkish", "german", "french", "spanish",
    "italian", "russian", "chinese", "japanese", "korean", "hindi", "urdu", "hebrew",
    "portuguese", "dutch", "swedish", "greek", "latin", "kurdish", "azerbaijani", "armenian",
    "thai", "vietnamese", "iranian", "afghan", "indian", "pakistani", "european", "american",
    "british", "canadian", "mexican", "iran", "iraq", "afghanistan", "pakistan", "india",
    "china", "japan", "korea", "europe", "asia", "africa", "antarctica", "america",
    "england", "germany", "france", "spain", "italy", "russia", "canada", "mexico",
    "brazil", "egypt", "israel", "turkiye", "sweden", "norway", "poland", "portugal",
    "greece", "london", "paris", "berlin", "moscow", "madrid", "rome", "tokyo",
    "beijing", "delhi", "mumbai", "cairo", "dubai", "toronto", "sydney", "istanbul",
    "ankara", "tehran", "shiraz", "isfahan", "tabriz", "mashhad", "karaj", "rasht",
    "yazd", "atlantic", "pacific", "texas", "california", "january", "february", "april",
    "june", "july", "september", "october", "november", "december", "monday", "tuesday",
    "wednesday", "thursday", "friday", "saturday", "sunday", "god", "bible", "quran",
    "islam", "christian", "christmas", "muslim", "ramadan", "nowruz", "ali", "reza",
    "muhammad", "hassan", "hossein", "mohsen", "amir", "omid", "sina", "arash",
    "kaveh", "ramin", "farhad", "siavash", "rostam", "sohrab", "sara", "sarah",
    "fatemeh", "zahra", "maryam", "elham", "leila", "leyla", "nadia", "parisa",
    "shirin", "kiana", "nika", "mahsa", "yasmin", "daniel", "joshua", "matthew",
    "emily", "emma", "olivia", "sophia", "noah", "ava", "mia", "hannah",
    "jessica", "jennifer", "robert", "michael", "andrew", "james", "john", "david",
    "susan", "mr", "mrs", "ms", "dr", "mehdi",
};
// These names are spelled out in full because the first-letter rule cannot give forms such as
// "iPhone", "GitHub" or "NVIDIA". The left side must be written the way callers pass a key, in
// lower case here, because the match is exact.
constexpr std::pair<std::string_view, std::string_view> kBrandNames[] = {
    {"google", "Google"}, {"gmail", "Gmail"}, {"youtube", "YouTube"},
    {"microsoft", "Microsoft"}, {"android", "Android"}, {"iphone", "iPhone"},
    {"ipad", "iPad"}, {"macbook", "MacBook"}, {"instagram", "Instagram"},
    {"telegram", "Telegram"}, {"whatsapp", "WhatsApp"}, {"twitter", "Twitter"},
    {"facebook", "Facebook"}, {"netflix", "Netflix"}, {"paypal", "PayPal"},
    {"spotify", "Spotify"}, {"linkedin", "LinkedIn"}, {"tiktok", "TikTok"},
    {"samsung", "Samsung"}, {"xiaomi", "Xiaomi"}, {"nvidia", "NVIDIA"},
    {"tesla", "Tesla"}, {"disney", "Disney"}, {"marvel", "Marvel"},
    {"linux", "Linux"}, {"unix", "Unix"}, {"python", "Python"},
    {"javascript", "JavaScript"}, {"typescript", "TypeScript"}, {"golang", "Golang"},
    {"github", "GitHub"}, {"gitlab", "GitLab"}, {"stackoverflow", "StackOverflow"},
    {"photoshop", "Photoshop"}, {"illustrator", "Illustrator"}, {"vscode", "VSCode"},
    {"halvex", "Halvex"}, {"nginx", "Nginx"}, {"postgres", "Postgres"},
    {"postgresql", "PostgreSQL"}, {"mysql", "MySQL"}, {"mariadb", "MariaDB"},
    {"mongodb", "MongoDB"}, {"redis", "Redis"}, {"sqlite", "SQLite"},
    {"elasticsearch", "Elasticsearch"}, {"kafka", "Kafka"}, {"rabbitmq", "RabbitMQ"},
    {"kubernetes", "Kubernetes"}, {"docker", "Docker"}, {"terraform", "Terraform"},
    {"ansible", "Ansible"}, {"jenkins", "Jenkins"}, {"prometheus", "Prometheus"},
    {"grafana", "Grafana"}, {"clickhouse", "ClickHouse"}, {"blender", "Blender"},
    {"godot", "Godot"}, {"unity", "Unity"},
};

// Two keys may share one value: both "ok" and "okay" become "OK", so the second is rewritten to a
// shorter word and not just capitalised.
constexpr std::pair<std::string_view, std::string_view> kAcronyms[] = {
    {"ok", "OK"},   {"okay", "OK"}, {"tv", "TV"},     {"pdf", "PDF"},   {"url", "URL"},
    {"id", "ID"},   {"nasa", "NASA"}, {"fbi", "FBI"}, {"cia", "CIA"},   {"xml", "XML"},
    {"html", "HTML"}, {"json", "JSON"}, {"sql", "SQL"}, {"nato", "NATO"}, {"sci", "SCI"},
};

using Table = std::unordered_map<std::string_view, std::string>;

// Keys stay views into the string literals of the constant arrays, which live as long as the
// program, so the map never holds a dangling key. Rows built from temporary strings would break
// that. If two rows had the same key, emplace would keep the earlier one.
Table makeTable(std::span<const std::pair<std::string_view, std::string_view>> rows) {
  Table t;
  t.reserve(rows.size());
  for (const auto& [k, v] : rows) t.emplace(k, std::string(v));
  return t;
}

// Built on first use and never changed afterwards. C++ runs the initialiser of a local static once
// even when several threads arrive together, so no lock is needed here.
const Table& properTable() {
  static const Table kTable = [] {
    Table m;
    m.reserve(std::size(kProperNameKeys));
    for (std::string_view k : kProperNameKeys) {
      std::string v(k);
      // Plain ASCII arithmetic: for "english", 'e' is 101, and 101 - 97 + 65 gives 69, which is
      // 'E'. It holds only for a non-empty key that starts with a to z, so a new entry must start
      // that way too.
      v[0] = static_cast<char>(v[0] - 'a' + 'A');
      m.emplace(k, std::move(v));
    }
    return m;
  }();
  return kTable;
}

const Table& brandTable() {
  static const Table kTable = makeTable(kBrandNames);
  return kTable;
}

const Table& acronymTable() {
  static const Table kTable = makeTable(kAcronyms);
  return kTable;
}

// Every key of the three tables above passes; most words do not.
const KeyFilter& tableFilter() {
  // The filter reads the same arrays as the tables, so a new row is covered without further work.
  // A new table needs its own loop here, or ProperFixFor would skip its keys before looking them
  // up.
  static const KeyFilter kFilter = [] {
    KeyFilter f;
    for (std::string_view k : kProperNameKeys) f.Add(k);
    for (const auto& row : kBrandNames) f.Add(row.first);
    for (const auto& row : kAcronyms) f.Add(row.first);
    return f;
  }();
  return kFilter;
}

// The pointer refers to a string inside a static table that is not modified after it is built, so
// callers may keep it without copying. Null means the key has no entry.
const std::string* lookup(const Table& t, std::string_view key) {
  auto it = t.find(key);
  return it == t.end() ? nullptr : &it->second;
}

}  // namespace

// These three go straight to their table without the filter, so they give the right answer when
// called on their own.
const std::string* ProperName(std::string_view key) { return lookup(properTable(), key); }
const std::string* BrandName(std::string_view key) { return lookup(brandTable(), key); }
const std::string* Acronym(std::string_view key) { return lookup(acronymTable(), key); }

// Returns the proper form of a key, or an empty string when there is none. The fixed tables come
// before the gazetteer, so their spelling wins when both know the key.
std::string Engine::ProperFixFor(std::string_view key) const {
  // A pass only says the key may be present, so the three lookups still decide. When all of them
  // miss, control falls through to the gazetteer just as it does for a key the filter rejects.
  if (tableFilter().MayHave(key)) {
    if (const std::string* v = ProperName(key)) return *v;
    if (const std::string* v = BrandName(key)) return *v;
    if (const std::string* v = Acronym(key)) return *v;
  }
  if (const std::string_view v = t_->GazetteerName(key); !v.empty()) {
    // A gazetteer name may also be an everyday word. Ranks up to 300 count as such and get no
    // proper form: rank 300 returns empty, rank 301 returns the name. Unranked is tested
    // separately, so the result does not depend on how that constant compares with 300.
    const std::int32_t r = t_->Rank(text::Script::Latin, key);
    if (r == dict::kUnranked || r > 300) return std::string(v);
  }
  return {};
}

}  // namespace halvex::correct
