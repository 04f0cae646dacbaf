// The built-in word tables: technical words that are never corrected, the
// table of common misspellings and the vowel pairs.
#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "correct/internal.hpp"

namespace halvex::correct {

namespace {

// Matched as whole keys and exactly, so each form needs its own entry: "repo" and "repos" are both
// listed, as are "config" and "configs". Write entries in lower case like the rest. Some are
// everyday words too, such as "fish", "render" and "railway", and IsTechnical answers yes for them
// whatever the context.
constexpr std::string_view kTechnicalWords[] = {
    "http", "https", "ftp", "sftp", "ssh", "smtp", "imap", "pop",
    "tcp", "udp", "ip", "ipv", "dns", "dhcp", "vpn", "lan",
    "wan", "html", "xhtml", "xml", "json", "yaml", "yml", "css",
    "scss", "js", "ts", "jsx", "tsx", "py", "rb", "sh",
    "ps", "sql", "nosql", "csv", "tsv", "pdf", "png", "jpg",
    "jpeg", "gif", "bmp", "svg", "webp", "mp3", "mp4", "wav",
    "avi", "mkv", "exe", "dll", "sys", "tmp", "bak", "utf",
    "ascii", "guid", "uuid", "url", "uri", "api", "sdk", "ide",
    "vm", "cpu", "gpu", "ram", "ssd", "hdd", "bios", "uefi",
    "cmd", "bash", "zsh", "fish", "localhost", "stdlib", "getter", "setter",
    "enum", "struct", "func", "null", "nil", "nan", "bool", "str",
    "int", "ptr", "ref", "tmpdir", "repo", "repos", "dev", "prod",
    "staging", "env", "config", "configs", "params", "param", "args", "argv",
    "stdin", "stdout", "stderr", "regex", "glob", "cron", "webhook", "webhooks",
    "jwt", "oauth", "csrf", "xss", "sqli", "readme", "codebase", "filename",
    "cmdline", "endpoint", "endpoints", "cronjob", "websocket", "websockets", "monorepo", "dotnet",
    "netcore", "nodejs", "deno", "dto", "dao", "mvc", "cli", "gui",
    "ttl", "qps", "rpm", "sla", "containerd", "sysv", "toml", "saml",
    "capex", "opex", "grep", "chmod", "gzip", "zlib", "lzma", "lerna",
    "yarn", "npmrc", "jest", "preact", "docusaurus", "bashrc", "zshrc", "vimrc",
    "htaccess", "gpg", "apt", "dnf", "apk", "nuget", "choco", "winget",
    "brew", "curl", "wget", "tar", "unzip", "chown", "chgrp", "sudo",
    "pkill", "lsof", "netstat", "ifconfig", "systemctl", "journalctl", "dockerfile", "makefile",
    "procfile", "heroku", "vercel", "netlify", "cloudflare", "supabase", "planetscale", "railway",
    "render", "flyctl", "fastly", "datadog", "newrelic", "sentry", "pagerduty", "openobserve",
    "clickhouse", "timescale", "cockroach", "yugabyte", "questdb",
};
constexpr std::pair<std::string_view, std::string_view> kTypoMap[] = {
    {"dont", "don't"}, {"cant", "can't"}, {"wont", "won't"}, {"isnt", "isn't"},
    {"arent", "aren't"}, {"wasnt", "wasn't"}, {"werent", "weren't"}, {"didnt", "didn't"},
    {"doesnt", "doesn't"}, {"didn", "didn't"}, {"havent", "haven't"}, {"hasnt", "hasn't"},
    {"hadnt", "hadn't"}, {"wouldnt", "wouldn't"}, {"couldnt", "couldn't"}, {"shouldnt", "shouldn't"},
    {"mustnt", "mustn't"}, {"mightnt", "mightn't"}, {"thats", "that's"}, {"whats", "what's"},
    {"theres", "there's"}, {"heres", "here's"}, {"lets", "let's"}, {"im", "I'm"},
    {"ive", "I've"}, {"couldve", "could've"}, {"shouldve", "should've"}, {"wouldve", "would've"},
    {"mustve", "must've"}, {"tommorow", "tomorrow"}, {"tommorrow", "tomorrow"}, {"tommorowo", "tomorrow"},
    {"neccessary", "necessary"}, {"necessery", "necessary"}, {"neccesary", "necessary"}, {"accomodate", "accommodate"},
    {"acommodate", "accommodate"}, {"accomodation", "accommodation"}, {"embarass", "embarrass"}, {"embarased", "embarrassed"},
    {"embarressing", "embarrassing"}, {"existance", "existence"}, {"appologize", "apologize"}, {"appologise", "apologise"},
    {"defenition", "definition"}, {"definately", "definitely"}, {"definatly", "definitely"}, {"defenitely", "definitely"},
    {"governer", "governor"}, {"goverment", "government"}, {"govermental", "governmental"}, {"gaurantee", "guarantee"},
    {"garantee", "guarantee"}, {"guarante", "guarantee"}, {"harasment", "harassment"}, {"harrass", "harass"},
    {"harrassed", "harassed"}, {"independant", "independent"}, {"occurence", "occurrence"}, {"occurences", "occurrences"},
    {"occured", "occurred"}, {"priviledge", "privilege"}, {"priviledged", "privileged"}, {"refered", "referred"},
    {"prefered", "preferred"}, {"recomend", "recommend"}, {"reccomend", "recommend"}, {"recomended", "recommended"},
    {"tendancies", "tendencies"}, {"untill", "until"}, {"writting", "writing"}, {"yeild", "yield"},
    {"sincerly", "sincerely"}, {"concious", "conscious"}, {"conciousness", "consciousness"}, {"curiousity", "curiosity"},
    {"exagerate", "exaggerate"}, {"exellent", "excellent"}, {"exprience", "experience"}, {"experiance", "experience"},
    {"foriegn", "foreign"}, {"hipocrite", "hypocrite"}, {"inconvinient", "inconvenient"}, {"inferiour", "inferior"},
    {"intrest", "interest"}, {"intresting", "interesting"}, {"mischevious", "mischievous"}, {"paralel", "parallel"},
    {"paralelly", "parallelly"}, {"peice", "piece"}, {"persue", "pursue"}, {"persued", "pursued"},
    {"posession", "possession"}, {"prominant", "prominent"}, {"questionaire", "questionnaire"}, {"religous", "religious"},
    {"rythm", "rhythm"}, {"rythmic", "rhythmic"}, {"similiar", "similar"}, {"similiarity", "similarity"},
    {"suceed", "succeed"}, {"suceeded", "succeeded"}, {"succesful", "successful"}, {"suprise", "surprise"},
    {"supressed", "suppressed"}, {"superseeded", "superseded"}, {"tendencie", "tendency"}, {"toogle", "toggle"},
    {"truley", "truly"}, {"ubiqutous", "ubiquitous"}, {"vaccum", "vacuum"}, {"valuble", "valuable"},
    {"visiter", "visitor"}, {"alot", "a lot"}, {"teh", "the"}, {"yuo", "you"},
    {"nad", "and"}, {"wich", "which"}, {"whcih", "which"}, {"adn", "and"},
    {"taht", "that"}, {"tihs", "this"}, {"htis", "this"}, {"waht", "what"},
    {"liek", "like"}, {"jsut", "just"}, {"alos", "also"}, {"amke", "make"},
    {"abot", "about"}, {"thier", "their"}, {"recieve", "receive"}, {"recieved", "received"},
    {"recieving", "receiving"}, {"acheive", "achieve"}, {"acheived", "achieved"}, {"beleive", "believe"},
    {"beleived", "believed"}, {"freind", "friend"}, {"freinds", "friends"}, {"wierd", "weird"},
    {"seperate", "separate"}, {"seperated", "separated"}, {"seperation", "separation"}, {"calender", "calendar"},
    {"adress", "address"}, {"adresses", "addresses"}, {"comited", "committed"}, {"comitter", "committee"},
    {"enviroment", "environment"}, {"enviromental", "environmental"}, {"lenght", "length"}, {"strenght", "strength"},
    {"manaement", "management"}, {"peole", "people"}, {"poeple", "people"}, {"realy", "really"},
    {"smoe", "some"}, {"smae", "same"}, {"teah", "teach"}, {"tne", "the"},
    {"wehn", "when"}, {"wiull", "will"}, {"wrod", "word"}, {"wrk", "work"},
    {"yera", "year"}, {"atatchment", "attachment"}, {"attachement", "attachment"}, {"dependancies", "dependencies"},
    {"dependancy", "dependency"}, {"usefull", "useful"}, {"lauched", "launched"}, {"perfomance", "performance"},
    {"oncall", "on call"}, {"lilek", "like"}, {"recieevd", "received"}, {"theere", "there"},
    {"woder", "wonder"}, {"kubernets", "kubernetes"}, {"kubernete", "kubernetes"}, {"ngnix", "nginx"},
    {"sqllite", "sqlite"}, {"you'r", "your"}, {"they'r", "they're"}, {"we'r", "we're"},
    {"i'v", "I've"}, {"خاهم", "خواهم"}, {"خاست", "خواست"}, {"مزکور", "مذکور"},
    // Days and months, which the ranked words leave out as names: misspelt,
    // they have no candidate to offer, and are written with their capital.
    {"febuary", "February"}, {"feburary", "February"}, {"febraury", "February"}, {"feberary", "February"},
    {"febrary", "February"}, {"februrary", "February"}, {"wendesday", "Wednesday"}, {"wensday", "Wednesday"},
    {"wednsday", "Wednesday"}, {"wedensday", "Wednesday"}, {"wednesay", "Wednesday"}, {"wednessday", "Wednesday"},
    {"thrusday", "Thursday"}, {"thurday", "Thursday"}, {"thursady", "Thursday"}, {"thrursday", "Thursday"},
    {"firday", "Friday"}, {"fridya", "Friday"}, {"friady", "Friday"}, {"frday", "Friday"}, {"fryday", "Friday"},
    {"satruday", "Saturday"}, {"saterday", "Saturday"}, {"saturady", "Saturday"}, {"satuday", "Saturday"},
    {"saturdy", "Saturday"}, {"tusday", "Tuesday"}, {"teusday", "Tuesday"}, {"tuseday", "Tuesday"},
    {"tuesay", "Tuesday"}, {"monady", "Monday"}, {"mondya", "Monday"}, {"sundya", "Sunday"}, {"snuday", "Sunday"},
    {"janaury", "January"}, {"januray", "January"}, {"janurary", "January"}, {"janury", "January"},
    {"jaunary", "January"}, {"apirl", "April"}, {"aprli", "April"}, {"septmber", "September"},
    {"setpember", "September"}, {"septemeber", "September"}, {"ocotber", "October"}, {"octobor", "October"},
    {"octber", "October"}, {"novmber", "November"}, {"novemeber", "November"}, {"novemebr", "November"},
    {"decmber", "December"}, {"decemeber", "December"}, {"dicember", "December"},
};

// Unordered letter pairs that are easily swapped for each other, stored as
// (smaller, larger).
constexpr std::pair<char32_t, char32_t> kVowelPairs[] = {
    {'a', 'e'}, {'e', 'i'}, {'i', 'o'}, {'o', 'u'}, {'u', 'y'}, {'i', 'y'},
    {'a', 'i'}, {'a', 'o'}, {'e', 'o'}, {'i', 'u'}, {'e', 'u'}, {'a', 'u'},
};

// Built once, on first use, from the same array as technicalSet, so a word added to the array
// reaches both. The lambda tells the filter which part of an entry is the key; here the entry is
// the key itself.
const KeyFilter& technicalFilter() {
  static const KeyFilter kFilter(kTechnicalWords, [](std::string_view k) { return k; });
  return kFilter;
}

// Only the misspelling, the first half of each row, goes into the filter. Adding the corrections
// would not change any answer, since the table is searched by misspelling, but would let more
// words through to the slower lookup.
const KeyFilter& typoFilter() {
  static const KeyFilter kFilter(kTypoMap, [](const auto& entry) { return entry.first; });
  return kFilter;
}

// The set holds views and not copies. That works because the words are string literals, which last
// for the whole program. A word listed twice would simply be stored once.
const std::unordered_set<std::string_view>& technicalSet() {
  static const std::unordered_set<std::string_view> kSet(std::begin(kTechnicalWords), std::end(kTechnicalWords));
  return kSet;
}

// The corrections are stored as std::string because TypoFix hands out a pointer to one. The keys
// remain views into the constant array. As the map is filled once and then only read, those
// pointers stay valid between calls.
const std::unordered_map<std::string_view, std::string>& typoTable() {
  static const std::unordered_map<std::string_view, std::string> kTable = [] {
    std::unordered_map<std::string_view, std::string> t;
    // Reserving room for all the rows up front avoids rehashing while the table fills.
    t.reserve(std::size(kTypoMap));
    // If the same misspelling appeared in two rows, emplace would keep the first and ignore the
    // later one, so changing a correction means editing its existing row and not adding another
    // below.
    for (const auto& [k, v] : kTypoMap) t.emplace(k, std::string(v));
    return t;
  }();
  return kTable;
}

}  // namespace

// The filter runs first and the && stops there for a key it rejects, so such words never reach the
// hash set. A key that passes may still be absent, which is why the set has the last word. The
// filter must hold every technical word, or a listed one would be reported as not technical.
bool IsTechnical(std::string_view key) { return technicalFilter().MayHave(key) && technicalSet().contains(key); }

// Returns the correction for a misspelled key, or null when the table has none, so callers must
// test the pointer before using it. The string belongs to the static table: it must not be freed,
// and it can be read later without a copy. The key has to be in the same form as the rows, so
// "Teh" with a capital finds nothing while "teh" gives "the".
const std::string* TypoFix(std::string_view key) {
  // Most typed words are not in the table, so this early exit also means the map is not even built
  // until some key passes the filter.
  if (!typoFilter().MayHave(key)) return nullptr;
  const auto& m = typoTable();
  auto it = m.find(key);
  return it == m.end() ? nullptr : &it->second;
}

// Engine::SubstitutionOK uses this to accept one vowel typed for another even when their keys are
// far apart, such as a and o. Only lower-case Latin letters are listed, so a capital on either
// side gives false. The letter y pairs with i and u but not with a, e or o. Two equal letters also
// give false, because no pair repeats a letter; SubstitutionOK deals with equality before it asks.
bool IsVowelPair(char32_t a, char32_t b) {
  // Sorting the two letters lets each pair be stored once: both (i, e) and (e, i) become (e, i),
  // which is in the list. A new pair must be written with its smaller code point first, or this
  // search could never match it.
  const std::pair<char32_t, char32_t> p{std::min(a, b), std::max(a, b)};
  // A plain scan is enough for a dozen pairs, and the order of the list does not affect the
  // result.
  return std::find(std::begin(kVowelPairs), std::end(kVowelPairs), p) != std::end(kVowelPairs);
}

}  // namespace halvex::correct
