#include "dict/dict.hpp"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <thread>

namespace halvex::dict {

namespace {

constexpr std::size_t kMaxLine = 1 << 20;

// One complete line of list text: a CR before the LF is dropped and an empty
// line skipped; false when the line is longer than the list format allows.
template <typename Emit>
bool takeLine(std::string_view line, Emit& emit) {
  if (line.size() > kMaxLine) return false;
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (!line.empty()) emit(line);
  return true;
}

// Calls emit for every non-empty line of the decompressed text.
template <typename Emit>
Status readGzip(std::span<const unsigned char> gz, Emit&& emit) {
  z_stream zs{};
  // 16 + MAX_WBITS: a gzip wrapper is required, raw zlib data is refused.
  if (inflateInit2(&zs, 16 + MAX_WBITS) != Z_OK) return Fail("dict: cannot start the gzip decoder");
  struct Closer {
    z_stream* z;
    ~Closer() { inflateEnd(z); }
  } closer{&zs};

  zs.next_in = const_cast<unsigned char*>(gz.data());
  zs.avail_in = static_cast<uInt>(gz.size());

  // A line that runs past the end of a chunk is gathered here; lines wholly
  // inside a chunk are handed on from the chunk without a copy.
  std::string line;
  line.reserve(64 * 1024);
  std::vector<unsigned char> buf(256 * 1024);
  bool streamEnd = false;
  while (!streamEnd) {
    zs.next_out = buf.data();
    zs.avail_out = static_cast<uInt>(buf.size());
    const int rc = inflate(&zs, Z_NO_FLUSH);
    if (rc == Z_STREAM_END) {
      streamEnd = true;
    } else if (rc == Z_DATA_ERROR) {
      return Fail(std::string("dict: gzip: ") + (zs.msg ? zs.msg : "invalid data"));
    } else if (rc == Z_BUF_ERROR && zs.avail_in == 0) {
      return Fail("dict: gzip: unexpected end of data");
    } else if (rc != Z_OK && rc != Z_BUF_ERROR) {
      return Fail(std::string("dict: gzip: ") + (zs.msg ? zs.msg : "decoder failure"));
    }
    const std::size_t n = buf.size() - zs.avail_out;
    const char* p = reinterpret_cast<const char*>(buf.data());
    const char* end = p + n;
    while (p < end) {
      const char* nl = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
      if (nl == nullptr) {
        line.append(p, end);
        if (line.size() > kMaxLine) return Fail("dict: line too long");
        break;
      }
      bool ok;
      if (line.empty()) {
        ok = takeLine(std::string_view(p, static_cast<std::size_t>(nl - p)), emit);
      } else {
        line.append(p, nl);
        ok = takeLine(line, emit);
        line.clear();
      }
      if (!ok) return Fail("dict: line too long");
      p = nl + 1;
    }
  }
  if (!takeLine(line, emit)) return Fail("dict: line too long");
  return {};
}

Result<std::vector<std::string>> readLines(std::span<const unsigned char> gz) {
  std::vector<std::string> lines;
  auto st = readGzip(gz, [&](std::string_view l) { lines.emplace_back(l); });
  if (!st) return std::unexpected(st.error());
  return lines;
}

}  // namespace

bool RankMap::try_emplace(std::string_view word, std::int32_t rank) {
  const StringTable::Inserted in = words_.insert(word);
  if (!in.added) return false;
  ranks_.push_back(rank);
  return true;
}

RankMap BuildRank(const std::vector<std::string>& ranked) {
  RankMap m;
  m.reserve(ranked.size());
  std::int32_t pos = 0;
  for (const auto& w : ranked) {
    ++pos;
    m.try_emplace(w, pos);
  }
  m.shrink_to_fit();
  return m;
}

Result<std::vector<std::string>> ReadGzipLines(std::span<const unsigned char> gz) { return readLines(gz); }

namespace {
constexpr std::size_t kBlock = 1 << 20;
}

WordList& WordList::operator=(const WordList& other) {
  if (this == &other) return *this;
  clear();
  blocks_.clear();
  used_ = cap_ = 0;
  reserve(other.size());
  for (std::string_view w : other) push_back(w);
  return *this;
}

WordList& WordList::operator=(const std::vector<std::string>& words) {
  clear();
  blocks_.clear();
  used_ = cap_ = 0;
  reserve(words.size());
  for (const std::string& w : words) push_back(w);
  return *this;
}

std::string_view WordList::store(std::string_view word) {
  if (word.empty()) return {};
  if (blocks_.empty() || cap_ - used_ < word.size()) {
    cap_ = std::max(kBlock, word.size());
    blocks_.push_back(std::make_unique<char[]>(cap_));
    used_ = 0;
  }
  char* at = blocks_.back().get() + used_;
  std::memcpy(at, word.data(), word.size());
  used_ += word.size();
  return {at, word.size()};
}

void WordList::push_back(std::string_view word) { std::vector<std::string_view>::push_back(store(word)); }

void WordList::Adopt(std::unique_ptr<char[]> text, std::vector<std::string_view> words) {
  blocks_.push_back(std::move(text));
  cap_ = used_ = 0;  // the adopted block is full: the next word opens a new one
  if (empty()) {
    std::vector<std::string_view>::operator=(std::move(words));
  } else {
    insert(end(), words.begin(), words.end());
  }
}

Result<std::vector<std::string>> ReadList(std::string_view name) {
  auto bytes = EmbeddedFile(name);
  if (bytes.empty()) return Fail("dict: open " + std::string(name) + ": file does not exist");
  return readLines(bytes);
}

namespace {

// Decompresses a whole gzip member in one call into a buffer of the size its
// trailer announces, and splits it into lines that stay in that buffer. Any
// surprise (a size that does not match, damaged data, an over-long line)
// gives up and leaves `into` untouched; the streaming reader then reads the
// data again and reports the precise error.
bool readWhole(std::span<const unsigned char> gz, WordList& into) {
  if (gz.size() < 18) return false;
  const unsigned char* t = gz.data() + gz.size() - 4;
  const std::size_t isize = std::size_t(t[0]) | std::size_t(t[1]) << 8 | std::size_t(t[2]) << 16 | std::size_t(t[3]) << 24;
  if (isize == 0 || isize > (std::size_t(256) << 20)) return false;
  auto text = std::make_unique_for_overwrite<char[]>(isize);

  z_stream zs{};
  if (inflateInit2(&zs, 16 + MAX_WBITS) != Z_OK) return false;
  zs.next_in = const_cast<unsigned char*>(gz.data());
  zs.avail_in = static_cast<uInt>(gz.size());
  zs.next_out = reinterpret_cast<unsigned char*>(text.get());
  zs.avail_out = static_cast<uInt>(isize);
  const int rc = inflate(&zs, Z_FINISH);  // also checks the CRC at the end
  const bool whole = rc == Z_STREAM_END && zs.total_out == isize;
  inflateEnd(&zs);
  if (!whole) return false;

  const char* p = text.get();
  const char* end = p + isize;
  std::size_t lines = 0;
  for (const char* q = p; (q = static_cast<const char*>(std::memchr(q, '\n', static_cast<std::size_t>(end - q))));
       ++q) {
    ++lines;
  }
  std::vector<std::string_view> views;
  views.reserve(lines + 1);  // counted first: no spare capacity left in a list of 333,000 views
  auto keep = [&views](std::string_view l) { views.push_back(l); };
  while (p < end) {
    const char* nl = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
    const char* stop = nl ? nl : end;
    if (!takeLine(std::string_view(p, static_cast<std::size_t>(stop - p)), keep)) return false;
    p = nl ? nl + 1 : end;
  }
  into.Adopt(std::move(text), std::move(views));
  return true;
}

// Reads a valid-word list, sorted in byte order (as the lists are stored).
Status readInto(std::string_view name, WordList& into) {
  auto bytes = EmbeddedFile(name);
  if (bytes.empty()) return Fail("dict: open " + std::string(name) + ": file does not exist");
  if (auto st = ReadGzipWords(bytes, into); !st) return st;
  if (!std::is_sorted(into.begin(), into.end())) std::sort(into.begin(), into.end());
  return {};
}

}  // namespace

Status ReadGzipWords(std::span<const unsigned char> gz, WordList& into) {
  if (readWhole(gz, into)) return {};
  return readGzip(gz, [&](std::string_view l) { into.push_back(l); });
}

Status LoadInto(Dict& d, const std::function<void()>& meanwhile) {
  // The two valid-word lists are by far the largest; a second thread reads
  // them while this one reads the rest and runs `meanwhile`. Errors are
  // still reported in list order: the first list that fails decides.
  Status en, fa;
  auto readValid = [&d, &en, &fa] {
    fa = readInto("embedded/fa_valid.txt.gz", d.FaValid);
    en = readInto("embedded/en_valid.txt.gz", d.EnValid);
  };
  std::jthread worker;  // joined on every way out
  try {
    worker = std::jthread(readValid);
  } catch (...) {
    readValid();  // no thread to be had: read them here
  }

  Status rest;
  struct Slot {
    const char* name;
    std::vector<std::string>* into;
  };
  const Slot slots[] = {
      {"embedded/en_rank.txt.gz", &d.EnRanked},
      {"embedded/fa_rank.txt.gz", &d.FaRanked},
      {"embedded/names.txt.gz", &d.Names},
  };
  for (const Slot& s : slots) {
    auto lines = ReadList(s.name);
    if (!lines) {
      rest = std::unexpected(lines.error());
      break;
    }
    *s.into = std::move(*lines);
  }
  if (rest) {
    d.EnRank = BuildRank(d.EnRanked);
    d.FaRank = BuildRank(d.FaRanked);
    if (meanwhile) meanwhile();
  }
  if (worker.joinable()) worker.join();
  if (!en) return en;
  if (!fa) return fa;
  return rest;
}

Result<Dict> Load() {
  Dict d;
  if (auto st = LoadInto(d); !st) return std::unexpected(st.error());
  return d;
}

bool Dict::Known(text::Script script, std::string_view word) const {
  const WordList* list = nullptr;
  if (script == text::Script::Latin) {
    list = &EnValid;
  } else if (script == text::Script::Persian) {
    list = &FaValid;
  } else {
    return false;
  }
  auto it = std::lower_bound(list->begin(), list->end(), word);
  return it != list->end() && *it == word;
}

std::int32_t Dict::Rank(text::Script script, std::string_view word) const {
  const RankMap* m = nullptr;
  if (script == text::Script::Latin) {
    m = &EnRank;
  } else if (script == text::Script::Persian) {
    m = &FaRank;
  } else {
    return kUnranked;
  }
  return m->Rank(word);
}

const std::vector<std::string>& Dict::Ranked(text::Script script) const {
  return script == text::Script::Persian ? FaRanked : EnRanked;
}

std::size_t Dict::TotalWords() const {
  return EnValid.size() + FaValid.size() + EnRanked.size() + FaRanked.size() + Names.size();
}

}  // namespace halvex::dict
