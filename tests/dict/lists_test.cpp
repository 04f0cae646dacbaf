// Properties of the five compiled-in word lists, checked on the bytes and on
// the entries the program actually carries.
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "dict/dict.hpp"
#include "text/utf8.hpp"

namespace halvex::dict {
namespace {

// Inflates one gzip member and returns the raw text, or fails the test.
std::string Inflate(std::span<const unsigned char> gz) {
  z_stream zs{};
  EXPECT_EQ(inflateInit2(&zs, 16 + MAX_WBITS), Z_OK);
  zs.next_in = const_cast<unsigned char*>(gz.data());
  zs.avail_in = static_cast<uInt>(gz.size());
  std::string out;
  std::vector<unsigned char> buf(1 << 16);
  int rc = Z_OK;
  while (rc == Z_OK) {
    zs.next_out = buf.data();
    zs.avail_out = static_cast<uInt>(buf.size());
    rc = inflate(&zs, Z_NO_FLUSH);
    out.append(reinterpret_cast<const char*>(buf.data()), buf.size() - zs.avail_out);
  }
  EXPECT_EQ(rc, Z_STREAM_END);
  EXPECT_EQ(zs.avail_in, 0u) << "bytes after the gzip member";
  inflateEnd(&zs);
  return out;
}

std::u32string Runes(std::string_view s) {
  std::u32string out;
  while (!s.empty()) {
    const auto d = text::DecodeRune(s);
    out.push_back(d.rune);
    s.remove_prefix(d.width);
  }
  return out;
}

constexpr char32_t kZwnj = 0x200C;
const std::u32string kPersianLetters =
    U"\u0621\u0622\u0624\u0626\u0627\u0628\u062A\u062B\u062C\u062D\u062E\u062F"
    U"\u0630\u0631\u0632\u0633\u0634\u0635\u0636\u0637\u0638\u0639\u063A\u0641"
    U"\u0642\u0644\u0645\u0646\u0647\u0648\u067E\u0686\u0698\u06A9\u06AF\u06CC";

bool LowerAZ(char32_t r) { return r >= U'a' && r <= U'z'; }

// Why an entry breaks its list's alphabet, or empty when it is fine.
using EntryRule = std::function<std::string(const std::u32string&)>;

std::string EnglishWord(const std::u32string& w) {
  return std::all_of(w.begin(), w.end(), LowerAZ) ? "" : "not only a-z";
}

std::string PersianWord(const std::u32string& w) {
  for (char32_t r : w) {
    if (r == 0x0643 || r == 0x064A) return "Arabic kaf or yeh";
    if (r != kZwnj && kPersianLetters.find(r) == std::u32string::npos) return "letter outside the alphabet";
  }
  if (w.front() == kZwnj || w.back() == kZwnj) return "joiner at an end";
  if (w.find(std::u32string{kZwnj, kZwnj}) != std::u32string::npos) return "doubled joiner";
  return "";
}

std::string Name(const std::u32string& w) {
  if (w.front() < U'A' || w.front() > U'Z') return "no leading capital";
  const std::u32string rest = w.substr(1);
  const auto apostrophes = std::count(rest.begin(), rest.end(), U'\'');
  if (apostrophes > 1 || rest.back() == U'\'') return "misplaced apostrophe";
  for (char32_t r : rest) {
    if (r != U'\'' && !LowerAZ(r)) return "not lower case after the capital";
  }
  return "";
}

struct ListFormat {
  const char* file;
  std::size_t minLen, maxLen;  // in code points
  bool sorted;                 // strictly ascending byte order (so also distinct)
  EntryRule rule;
};

const ListFormat kLists[] = {
    {"embedded/en_valid.txt.gz", 2, 24, true, EnglishWord},
    {"embedded/fa_valid.txt.gz", 2, 19, true, PersianWord},
    {"embedded/en_rank.txt.gz", 2, 18, false, EnglishWord},
    {"embedded/fa_rank.txt.gz", 2, 17, false, PersianWord},
    {"embedded/names.txt.gz", 3, 18, true, Name},
};

TEST(EmbeddedLists, RawTextIsCleanOneEntryPerLine) {
  for (const ListFormat& list : kLists) {
    SCOPED_TRACE(list.file);
    const auto gz = EmbeddedFile(list.file);
    ASSERT_FALSE(gz.empty());

    // Header: the list's own name and modification time 0 (reproducible builds).
    ASSERT_GT(gz.size(), 10u);
    EXPECT_EQ(gz[4] | gz[5] | gz[6] | gz[7], 0) << "modification time";
    ASSERT_TRUE(gz[3] & 0x08) << "no file name in the header";
    const std::string base = std::string(list.file).substr(std::strlen("embedded/"));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(gz.data() + 10)), base.substr(0, base.size() - 3));

    const std::string raw = Inflate(gz);
    ASSERT_FALSE(raw.empty());
    EXPECT_FALSE(raw.starts_with("\xEF\xBB\xBF")) << "byte-order mark";
    EXPECT_EQ(raw.find('\r'), std::string::npos) << "carriage return";
    EXPECT_EQ(raw.back(), '\n') << "last line without a line feed";
    EXPECT_NE(raw.front(), '\n') << "empty first line";
    EXPECT_EQ(raw.find("\n\n"), std::string::npos) << "empty line";
    for (char c : {' ', '\t', '\v', '\f'}) EXPECT_EQ(raw.find(c), std::string::npos) << "white space " << int(c);
    std::string_view rest = raw;
    while (!rest.empty()) {
      const auto d = text::DecodeRune(rest);
      ASSERT_FALSE(d.rune == text::kRuneError) << "invalid UTF-8 at byte " << raw.size() - rest.size();
      rest.remove_prefix(d.width);
    }
    // The loader sees exactly the lines of the text.
    auto lines = ReadList(list.file);
    ASSERT_TRUE(lines.has_value()) << lines.error().message();
    EXPECT_EQ(static_cast<std::size_t>(std::count(raw.begin(), raw.end(), '\n')), lines->size());
  }
}

TEST(EmbeddedLists, EntriesFollowTheirAlphabetLengthAndOrder) {
  for (const ListFormat& list : kLists) {
    SCOPED_TRACE(list.file);
    auto lines = ReadList(list.file);
    ASSERT_TRUE(lines.has_value()) << lines.error().message();
    ASSERT_FALSE(lines->empty());
    std::set<std::string_view> seen;
    int bad = 0;
    for (std::size_t i = 0; i < lines->size() && bad < 10; ++i) {
      const std::string& w = (*lines)[i];
      const std::u32string r = Runes(w);
      std::string why;
      if (r.size() < list.minLen || r.size() > list.maxLen) {
        why = "length " + std::to_string(r.size());
      } else {
        why = list.rule(r);
      }
      if (why.empty() && !seen.insert(w).second) why = "repeated";
      if (why.empty() && list.sorted && i > 0 && !((*lines)[i - 1] < w)) why = "out of byte order";
      if (!why.empty()) {
        ADD_FAILURE() << "line " << i + 1 << " \"" << w << "\": " << why;
        ++bad;
      }
    }
  }
}

// The lists work together: everything the engine proposes or capitalises is
// also recognised as a word, and typed names are found by their lower-case key.
TEST(EmbeddedLists, ListsAgreeWithEachOther) {
  auto d = Load();
  ASSERT_TRUE(d.has_value()) << d.error().message();
  for (const std::string& w : d->EnRanked) {
    ASSERT_TRUE(d->Known(text::Script::Latin, w)) << "ranked but not valid: " << w;
  }
  for (const std::string& n : d->Names) {
    if (n.find('\'') != std::string::npos) continue;
    std::string key = n;
    key[0] = static_cast<char>(key[0] - 'A' + 'a');
    ASSERT_TRUE(d->Known(text::Script::Latin, key)) << "name not known by its key: " << n;
  }
}

// Words whose status decides real corrections: typos must stay unknown, common
// and technical-looking real words must be known, and everyday words must not
// be taken for names.
TEST(EmbeddedLists, KnownAndUnknownWords) {
  auto d = Load();
  ASSERT_TRUE(d.has_value()) << d.error().message();
  struct Case {
    text::Script script;
    const char* word;
    bool known;
  };
  const Case cases[] = {
      {text::Script::Latin, "hello", true},      {text::Script::Latin, "receive", true},
      {text::Script::Latin, "colour", true},     {text::Script::Latin, "color", true},
      {text::Script::Latin, "opus", true},       {text::Script::Latin, "claude", true},
      {text::Script::Latin, "tehran", true},     {text::Script::Latin, "dial", true},
      {text::Script::Latin, "hellow", false},    {text::Script::Latin, "helo", false},
      {text::Script::Latin, "modle", false},     {text::Script::Latin, "becaus", false},
      {text::Script::Latin, "definitelyy", false}, {text::Script::Latin, "comming", false},
      {text::Script::Latin, "wrod", false},      {text::Script::Latin, "yuo", false},
      {text::Script::Latin, "adress", false},    {text::Script::Latin, "recieve", false},
      {text::Script::Latin, "i", false},         {text::Script::Latin, "a", false},
      // Slips that are also acronyms in lower case ("LSAT", "AWS", "THC").
      {text::Script::Latin, "lsat", false},      {text::Script::Latin, "aws", false},
      {text::Script::Latin, "thc", false},
      {text::Script::Persian, "کتاب", true},     {text::Script::Persian, "مکتب", true},
      {text::Script::Persian, "كتاب", false},  // Arabic kaf: only the Persian form is stored
      {text::Script::Persian, "کیمی", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(d->Known(c.script, c.word), c.known) << c.word;
  }

  const auto name = [&](std::string_view n) {
    return std::binary_search(d->Names.begin(), d->Names.end(), n,
                              [](std::string_view a, std::string_view b) { return a < b; });
  };
  for (const char* n : {"Claude", "Tehran", "Shiraz", "Xi'an"}) EXPECT_TRUE(name(n)) << n;
  for (const char* n : {"Fox", "Pan", "Dial", "Friend", "Cant", "I'm", "I've"}) EXPECT_FALSE(name(n)) << n;

  // Name and abbreviation forms and rare short words stay known but are never
  // offered as fixes ("annt" must not become "ann", nor "juse" "jus"); everyday
  // and colloquial words keep their rank.
  for (const char* w : {"ann", "charlie", "york", "mon", "jus", "der"}) {
    EXPECT_TRUE(d->Known(text::Script::Latin, w)) << w;
    EXPECT_EQ(d->Rank(text::Script::Latin, w), kUnranked) << w;
  }
  for (const char* w : {"aunt", "just", "bob", "cellphone", "okay"}) {
    EXPECT_NE(d->Rank(text::Script::Latin, w), kUnranked) << w;
  }

  // Frequency order: the most common words lead their lists.
  EXPECT_LT(d->Rank(text::Script::Latin, "the"), 10);
  EXPECT_LT(d->Rank(text::Script::Latin, "the"), d->Rank(text::Script::Latin, "hello"));
  EXPECT_LT(d->Rank(text::Script::Latin, "hello"), d->Rank(text::Script::Latin, "yellow"));
  EXPECT_LT(d->Rank(text::Script::Persian, "که"), 10);
  EXPECT_LT(d->Rank(text::Script::Persian, "این"), 20);  // folded from its Arabic-yeh spelling too
}

}  // namespace
}  // namespace halvex::dict
