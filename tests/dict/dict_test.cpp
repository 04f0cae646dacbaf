// The dictionary loader: gzip line reading, errors, and the Dict lookups.
#include <zlib.h>

#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "dict/dict.hpp"

namespace halvex::dict {
namespace {

using Bytes = std::vector<unsigned char>;

// Compresses text as one gzip member.
Bytes Gzip(std::string_view text) {
  // Zeroing leaves the allocator fields null, which makes zlib use its own allocation functions.
  z_stream zs{};
  // Adding 16 to the window bits asks zlib for a gzip header and trailer instead of the zlib
  // wrapper.
  EXPECT_EQ(deflateInit2(&zs, Z_BEST_SPEED, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
  // The bound is taken after the stream is set up because it depends on the chosen wrapper. With
  // that much room a single Z_FINISH call completes the stream, so no output loop is needed.
  Bytes out(deflateBound(&zs, text.size()) + 64);
  // zlib declares its input pointer without const, but deflate only reads through it.
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  zs.avail_in = static_cast<uInt>(text.size());
  zs.next_out = out.data();
  zs.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&zs, Z_FINISH), Z_STREAM_END);
  // Cuts the buffer to the bytes really written. Spare bytes left at the end would follow the gzip
  // trailer as garbage.
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}

TEST(ReadGzipLines, SplitsLinesLikeTheListFormat) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> want;
  };
  const std::string big(300 * 1024, 'x');  // spans several decoder chunks
  // 1 << 20 is 1048576 bytes, the longest line accepted here. BrokenInputIsAnError has the other
  // side of the limit, one byte more.
  const std::string max(1 << 20, 'y');
  const Case cases[] = {
      {"plain", "alpha\nbeta\n", {"alpha", "beta"}},
      {"last line without LF", "alpha\nbeta", {"alpha", "beta"}},
      {"CRLF", "alpha\r\nbeta\r\n", {"alpha", "beta"}},
      {"CR-only and empty lines skipped", "\r\n\n\nalpha\n\r\n\nbeta\n\n", {"alpha", "beta"}},
      {"inner CR kept", "al\rpha\n", {"al\rpha"}},
      {"no trimming, no folding, repeats kept", " Alpha \nalpha\nalpha\n", {" Alpha ", "alpha", "alpha"}},
      {"UTF-8 unchanged", "کتاب\nمی\u200cشود\n", {"کتاب", "می\u200cشود"}},
      {"empty text", "", {}},
      {"long line", "a\n" + big + "\nb\n", {"a", big, "b"}},
      {"line of exactly 1 MiB", max + "\n", {max}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes gz = Gzip(c.text);
    auto got = ReadGzipLines(gz);
    ASSERT_TRUE(got.has_value()) << got.error().message();
    EXPECT_EQ(*got, c.want);

    // The word-list reader gives the same words, also after earlier ones.
    WordList words;
    // An entry put in beforehand shows that ReadGzipWords appends to the list and does not replace
    // what it holds.
    words.push_back("first");
    auto st = ReadGzipWords(gz, words);
    ASSERT_TRUE(st.has_value()) << st.error().message();
    std::vector<std::string> want = {"first"};
    want.insert(want.end(), c.want.begin(), c.want.end());
    EXPECT_EQ(std::vector<std::string>(words.begin(), words.end()), want);
    WordList copy = words;  // a copy owns its own text
    // Dropping the source list first means that a copy still pointing into the old text would be
    // caught by the next comparison.
    words = WordList();
    EXPECT_EQ(std::vector<std::string>(copy.begin(), copy.end()), want);
  }
}

// Each case damages one thing and leaves the rest as it was, and both readers have to refuse it
// with an error that starts with "dict: ".
TEST(ReadGzipLines, BrokenInputIsAnError) {
  const Bytes good = Gzip("alpha\nbeta\ngamma\n");
  Bytes badCrc = good;
  // A gzip member ends in eight bytes, four of CRC-32 and then four of uncompressed length, low
  // byte first. The offsets 8 and 4 from the end therefore hit the first byte of each, and XOR
  // with a nonzero value is certain to change it.
  badCrc[badCrc.size() - 8] ^= 0xFF;  // first byte of the CRC-32 trailer
  Bytes badLength = good;
  badLength[badLength.size() - 4] ^= 0x01;  // the uncompressed size in the trailer
  Bytes badData = Gzip(std::string(4000, 'q') + "\n" + std::string(4000, 'r'));
  // Starts past the 10-byte header and stops before the 8-byte trailer, so only compressed data is
  // damaged.
  for (std::size_t i = 12; i < badData.size() - 8; i += 3) badData[i] ^= 0x5A;
  const std::string notGzip = "alpha\nbeta\n";
  const Bytes plain(notGzip.begin(), notGzip.end());
  Bytes zlibOnly(64);  // zlib wrapper instead of gzip
  // Holds the buffer's capacity going into compress and the compressed size coming out, which the
  // resize below relies on.
  uLongf zlen = zlibOnly.size();
  ASSERT_EQ(compress(zlibOnly.data(), &zlen, reinterpret_cast<const Bytef*>(notGzip.data()), notGzip.size()), Z_OK);
  zlibOnly.resize(zlen);

  struct Case {
    const char* name;
    Bytes gz;
  };
  // Cutting 12 bytes removes the 8-byte trailer and the last 4 bytes of compressed data. The
  // header-only case keeps just the 10 fixed bytes, so it ends before any data.
  const Case cases[] = {
      {"not gzip at all", plain},
      {"zlib instead of gzip", zlibOnly},
      {"truncated", Bytes(good.begin(), good.end() - 12)},
      {"header only", Bytes(good.begin(), good.begin() + 10)},
      {"no bytes", Bytes{}},
      {"checksum mismatch", badCrc},
      {"damaged data", badData},
      {"line longer than 1 MiB", Gzip(std::string((1 << 20) + 1, 'z') + "\n")},
      {"length mismatch", badLength},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = ReadGzipLines(c.gz);
    ASSERT_FALSE(got.has_value());
    EXPECT_TRUE(got.error().message().starts_with("dict: ")) << got.error().message();
    WordList words;
    auto st = ReadGzipWords(c.gz, words);
    ASSERT_FALSE(st.has_value());
    EXPECT_TRUE(st.error().message().starts_with("dict: ")) << st.error().message();
  }
}

// The two lookups report a missing name differently: ReadList returns an error that holds the
// path, EmbeddedFile an empty result.
TEST(ReadList, MissingFileIsAnErrorNamingIt) {
  auto got = ReadList("embedded/nope.txt.gz");
  ASSERT_FALSE(got.has_value());
  EXPECT_TRUE(got.error().message().starts_with("dict: ")) << got.error().message();
  EXPECT_NE(got.error().message().find("embedded/nope.txt.gz"), std::string::npos) << got.error().message();
  EXPECT_TRUE(EmbeddedFile("en_valid.txt.gz").empty()) << "lists are found only under embedded/";
}

// Ranks count from 1 and follow positions in the list, not distinct words. The six entries hold
// four words, yet "d" has rank 6, so a rank can be larger than the map's size.
TEST(BuildRank, FirstOccurrenceKeepsItsPosition) {
  const std::vector<std::string> ranked = {"a", "b", "a", "c", "b", "d"};
  const RankMap m = BuildRank(ranked);
  EXPECT_EQ(m.size(), 4u);
  EXPECT_EQ(m.Rank("a"), 1);
  EXPECT_EQ(m.Rank("b"), 2);
  EXPECT_EQ(m.Rank("c"), 4);  // position counts the repeats before it
  EXPECT_EQ(m.Rank("d"), 6);
  EXPECT_EQ(m.Rank("e"), kUnranked);
}

// Loads the dictionary once for the whole suite, since unpacking the lists for each test would be
// repeated work.
class LoadedDict : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    auto d = Load();
    ASSERT_TRUE(d.has_value()) << d.error().message();
    // Kept behind a pointer so that it is built when the suite starts, not during static
    // initialisation, and can be freed when the suite ends.
    dict_ = new Dict(std::move(*d));
  }
  static void TearDownTestSuite() {
    delete dict_;
    dict_ = nullptr;
  }
  // Const, because the tests share one dictionary and a change made by one would show in the
  // others.
  static const Dict& D() { return *dict_; }

 private:
  static inline Dict* dict_ = nullptr;
};

// Known does no folding or trimming of its own, and a script value without a list answers false
// instead of falling back to English.
TEST_F(LoadedDict, KnownIsAnExactLookupInTheScriptsList) {
  struct Case {
    text::Script script;
    const char* word;
    bool want;
  };
  const Case cases[] = {
      {text::Script::Latin, "hello", true},
      {text::Script::Latin, "Hello", false},  // the lists are lower case; callers pass keys
      {text::Script::Latin, "hello ", false},
      {text::Script::Latin, "", false},
      {text::Script::Latin, "کتاب", false},
      {text::Script::Persian, "کتاب", true},
      {text::Script::Persian, "hello", false},
      {text::Script::None, "hello", false},
      {text::Script::None, "کتاب", false},
      {static_cast<text::Script>(3), "hello", false},
      {static_cast<text::Script>(255), "hello", false},
  };
  for (const Case& c : cases) EXPECT_EQ(D().Known(c.script, c.word), c.want) << static_cast<int>(c.script) << " " << c.word;

  // The first and last entries of both lists are found (edges of the search).
  for (const auto* list : {&D().EnValid, &D().FaValid}) {
    // The loop runs over addresses, so comparing them tells which list this is and which script to
    // ask for.
    const text::Script script = list == &D().EnValid ? text::Script::Latin : text::Script::Persian;
    EXPECT_TRUE(D().Known(script, list->front()));
    EXPECT_TRUE(D().Known(script, list->back()));
    // The last entry with a "z" added sorts after it, so this lookup has to end past the last
    // entry without a match.
    EXPECT_FALSE(D().Known(script, std::string(list->back()) + "z"));
  }
}

TEST_F(LoadedDict, RankIsThePositionInTheRankingList) {
  // 268435456 is 2 to the power 28. It fits in the 32-bit rank and sorts behind the real positions
  // in the lists.
  EXPECT_EQ(kUnranked, 268435456);
  for (text::Script script : {text::Script::Latin, text::Script::Persian}) {
    const auto& ranked = D().Ranked(script);
    ASSERT_FALSE(ranked.empty());
    EXPECT_EQ(D().Rank(script, ranked.front()), 1);
    // Holds only while the last word does not also occur earlier, because a repeated word keeps
    // its first position.
    EXPECT_EQ(D().Rank(script, ranked.back()), static_cast<std::int32_t>(ranked.size()));
    // The index counts from 0 and the rank from 1: in a list of 5 words, index 2 has rank 3.
    EXPECT_EQ(D().Rank(script, ranked[ranked.size() / 2]), static_cast<std::int32_t>(ranked.size() / 2 + 1));
  }
  // Comparing addresses shows that Ranked hands out the stored list itself, not a copy. It falls
  // back to English for None, whereas Rank gives kUnranked for that script, as checked below.
  EXPECT_EQ(&D().Ranked(text::Script::Persian), &D().FaRanked);
  EXPECT_EQ(&D().Ranked(text::Script::Latin), &D().EnRanked);
  EXPECT_EQ(&D().Ranked(text::Script::None), &D().EnRanked);

  // Valid but unranked, unknown, wrong script, other script value.
  std::string validUnranked;
  // Looks for a fitting word in the loaded lists, so the test does not depend on one particular
  // word staying unranked.
  for (std::string_view w : D().EnValid) {
    if (!D().EnRank.contains(w)) {
      validUnranked = std::string(w);
      break;
    }
  }
  // Without this, an empty string would be looked up below and pass as merely unknown.
  ASSERT_FALSE(validUnranked.empty());
  EXPECT_EQ(D().Rank(text::Script::Latin, validUnranked), kUnranked) << validUnranked;
  EXPECT_EQ(D().Rank(text::Script::Latin, "zapxqw"), kUnranked);
  EXPECT_EQ(D().Rank(text::Script::Persian, D().EnRanked.front()), kUnranked);
  EXPECT_EQ(D().Rank(text::Script::None, D().EnRanked.front()), kUnranked);
  EXPECT_EQ(D().Rank(static_cast<text::Script>(7), D().EnRanked.front()), kUnranked);
}

// Reads each list again through ReadList and compares it with what Load stored.
TEST_F(LoadedDict, HoldsTheFiveListsAsRead) {
  struct Case {
    const char* file;
    std::vector<std::string> list;
  };
  // The two valid lists are WordLists and the other three are string vectors, so these are
  // converted to allow one comparison for all five.
  auto strings = [](const WordList& l) { return std::vector<std::string>(l.begin(), l.end()); };
  const Case cases[] = {
      {"embedded/en_valid.txt.gz", strings(D().EnValid)}, {"embedded/fa_valid.txt.gz", strings(D().FaValid)},
      {"embedded/en_rank.txt.gz", D().EnRanked}, {"embedded/fa_rank.txt.gz", D().FaRanked},
      {"embedded/names.txt.gz", D().Names},
  };
  std::size_t total = 0;
  for (const Case& c : cases) {
    auto lines = ReadList(c.file);
    ASSERT_TRUE(lines.has_value()) << lines.error().message();
    // Compared inside EXPECT_TRUE because EXPECT_EQ would try to print the lists themselves on a
    // mismatch.
    EXPECT_TRUE(*lines == c.list) << c.file;  // ranking and names keep file order
    total += lines->size();
  }
  // The total counts entries, so a word that stands in several lists is counted once for each.
  EXPECT_EQ(D().TotalWords(), total);
  // BuildRank drops repeats, so equal sizes mean that the English ranking list has none.
  EXPECT_EQ(D().EnRank.size(), D().EnRanked.size());
}

}  // namespace
}  // namespace halvex::dict
