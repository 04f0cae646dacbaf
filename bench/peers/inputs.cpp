/*
 * Turns files into checker input in two ways: lists of misspellings become items that carry the
 * word that was meant, and running text becomes items that carry the word before and the start of
 * a sentence. Both read the whole file first and hand a read error to the caller. Prose is
 * gathered line by line into a paragraph, which a walker cuts at white space and then into words.
 * The walker keeps context from one chunk to the next and resets it at each paragraph, so chunks
 * must be walked in text order.
 */
#include "inputs.hpp"

#include <fstream>
#include <sstream>
#include <unordered_set>

#include "text/fmt.hpp"
#include "text/text.hpp"
#include "text/unicode.hpp"
#include "text/utf8.hpp"

namespace halvex::peers {

namespace {

// An empty file is not an error: inserting its empty buffer sets the failure flag of s, not the
// bad flag of in, so an empty string comes back.
Result<std::string> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return Fail(fmt::format("cannot read {}", text::Quoted(path)));
  std::ostringstream s;
  s << in.rdbuf();
  if (in.bad()) return Fail(fmt::format("cannot read {}", text::Quoted(path)));
  return s.str();
}

// The pieces are views into s and are valid only while its buffer is unchanged. Runs of white
// space give no empty pieces.
std::vector<std::string_view> splitSpace(std::string_view s) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\r' || s[i] == '\n')) ++i;
    const std::size_t start = i;
    while (i < s.size() && !(s[i] == ' ' || s[i] == '\t' || s[i] == '\r' || s[i] == '\n')) ++i;
    if (i > start) out.push_back(s.substr(start, i - start));
  }
  return out;
}

bool technical(char32_t c) {
  static constexpr std::u32string_view kSymbols = U"#$%&*+/<=>@\\^_`|~";
  return kSymbols.find(c) != std::u32string_view::npos || text::uni::IsDigit(c);
}

bool endsSentence(char32_t c) { return c == U'.' || c == U'!' || c == U'?' || c == 0x2026; }

// Walks the chunks of one paragraph, carrying the context between words.
class proseWalker {
 public:
  // Both references must outlive the walker.
  proseWalker(const std::string& group, std::vector<Item>& out) : group_(group), out_(out) {}

  void paragraph(std::string_view para) {
    pending_ = true;
    prev_.clear();
    prevEndsWord_ = false;
    for (std::string_view chunk : splitSpace(para)) this->chunk(chunk);
  }

 private:
  void chunk(std::string_view c) {
    const std::u32string rs = text::ToRunes(c);
    bool skip = false;
    for (char32_t r : rs) skip = skip || technical(r);
    if (skip) {
      prev_.clear();
      prevEndsWord_ = false;
      // A skipped chunk breaks the link between words, but its last character still counts: after
      // "v2." the next word starts a sentence, after "v2" it does not.
      pending_ = endsSentence(rs.back());
      return;
    }
    std::u32string run;
    bool first = true;       // no word closed yet in this chunk
    bool leading = true;     // nothing but letters seen since the chunk began
    bool runLeading = true;  // the open run began at the chunk's first character
    bool lastWasWord = false;
    // Emits the open run without its outer apostrophes. A run of nothing but apostrophes emits no
    // item and leaves the context as it was.
    auto close = [&]() {
      std::size_t b = 0, e = run.size();
      while (b < e && run[b] == U'\'') ++b;
      while (e > b && run[e - 1] == U'\'') --e;
      const bool trimmedFront = b > 0;
      const std::u32string word = run.substr(b, e - b);
      run.clear();
      if (word.empty()) return false;
      Item it;
      it.group = group_;
      it.tok.Text = text::FromRunes(word);
      if (first) {
        // The link across white space needs letters on both sides of it: in "one two" the second
        // word gets Prev "one", but in "one, two" or "one 'two" Prev stays empty.
        if (runLeading && !trimmedFront && prevEndsWord_) {
          it.tok.Prev = prev_;
          it.tok.Gap = 1;
        }
      } else {
        it.tok.Prev = prev_;
        it.tok.Gap = 0;
      }
      it.tok.NewSentence = pending_;
      it.target = it.tok.Text;
      pending_ = false;
      prev_ = it.tok.Text;
      first = false;
      out_.push_back(std::move(it));
      return true;
    };
    for (char32_t r : rs) {
      if (r == 0x2019) r = U'\'';
      if (text::uni::IsLetter(r) || r == U'\'') {
        if (run.empty()) runLeading = leading;
        run.push_back(r);
        lastWasWord = r != U'\'';
        continue;
      }
      leading = false;
      lastWasWord = false;
      if (!run.empty()) close();
      if (endsSentence(r)) pending_ = true;
    }
    const bool endsWord = lastWasWord;
    if (!run.empty()) close();
    prevEndsWord_ = endsWord && !first;
    // A chunk without any word, such as a lone dash, also cuts the link to the word before it.
    if (first) prev_.clear();
  }

  const std::string& group_;
  std::vector<Item>& out_;
  std::string prev_;
  bool prevEndsWord_ = false;
  bool pending_ = true;
};

}  // namespace

Result<std::vector<Item>> ReadMisspellings(const std::string& path, const std::string& group) {
  auto body = readFile(path);
  if (!body) return std::unexpected(body.error());
  std::vector<Item> items;
  std::istringstream in(*body);
  std::string line;
  int n = 0;
  while (std::getline(in, line)) {
    // Blank lines are counted too, so that the number in an error message matches the file.
    ++n;
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos) {
      if (splitSpace(line).empty()) continue;
      return Fail(fmt::format("{}:{}: no colon", path, n));
    }
    const auto head = splitSpace(std::string_view(line).substr(0, colon));
    if (head.size() != 1) return Fail(fmt::format("{}:{}: expected one right word before the colon", path, n));
    const std::string target(head.front());
    for (std::string_view miss : splitSpace(std::string_view(line).substr(colon + 1))) {
      Item it;
      it.group = group;
      it.tok.Text = std::string(miss);
      it.target = target;
      // An entry that repeats the right word stays in the list but is not marked as a typo.
      it.typo = miss != target;
      items.push_back(std::move(it));
    }
  }
  return items;
}

std::vector<Item> Targets(const std::vector<Item>& typos, const std::string& group) {
  std::vector<Item> out;
  std::unordered_set<std::string> seen;
  for (const Item& t : typos) {
    if (!seen.insert(t.target).second) continue;
    Item it;
    it.group = group;
    it.tok.Text = t.target;
    it.target = t.target;
    out.push_back(std::move(it));
  }
  return out;
}

std::vector<Item> TokeniseProse(std::string_view text, const std::string& group) {
  std::vector<Item> out;
  proseWalker walk(group, out);
  std::string para;
  std::size_t i = 0;
  auto flush = [&]() {
    if (!para.empty()) walk.paragraph(para);
    para.clear();
  };
  // The bound includes size(): a final line break gives one last empty line, which flushes, and i
  // then becomes size() + 1 and ends the loop.
  while (i <= text.size()) {
    std::size_t nl = text.find('\n', i);
    if (nl == std::string_view::npos) nl = text.size();
    const std::string_view line = text.substr(i, nl - i);
    if (splitSpace(line).empty()) {
      flush();
    } else {
      para.append(line);
      para.push_back('\n');
    }
    i = nl + 1;
  }
  flush();
  return out;
}

Result<std::vector<Item>> ReadProse(const std::string& path, const std::string& group) {
  auto body = readFile(path);
  if (!body) return std::unexpected(body.error());
  return TokeniseProse(*body, group);
}

}  // namespace halvex::peers
