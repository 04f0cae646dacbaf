// Building the engine's tables from a dictionary: the image the build
// compiles into the program (tools/image), and the tables of any other
// dictionary at run time.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "base/output.hpp"
#include "correct/image_layout.hpp"
#include "correct/internal.hpp"
#include "fa/fa.hpp"
#include "text/text.hpp"

namespace halvex::correct {

using namespace image;

namespace {

class Writer {
 public:
  Writer() : out_(kDataAt), dir_(SectionCount) {}

  template <typename T>
  void Put(std::uint32_t section, std::span<const T> a) {
    out_.resize((out_.size() + kAlign - 1) / kAlign * kAlign);
    dir_[section] = {out_.size(), a.size_bytes()};
    const auto* p = reinterpret_cast<const std::byte*>(a.data());
    out_.insert(out_.end(), p, p + a.size_bytes());
  }
  template <typename T>
  void Put(std::uint32_t section, const std::vector<T>& a) {
    Put(section, std::span<const T>(a));
  }
  void Put(std::uint32_t section, std::string_view s) { Put(section, std::span<const char>(s.data(), s.size())); }

  std::vector<std::byte> Finish() {
    out_.resize((out_.size() + kAlign - 1) / kAlign * kAlign);
    Header h{};
    std::memcpy(h.magic, kMagic, sizeof kMagic);
    h.version = kVersion;
    h.sections = SectionCount;
    h.bytes = out_.size();
    std::memcpy(out_.data(), &h, sizeof h);
    std::memcpy(out_.data() + kDirAt, dir_.data(), dir_.size() * sizeof(Extent));
    return std::move(out_);
  }

 private:
  std::vector<std::byte> out_;
  std::vector<Extent> dir_;
};

// A list packed as offsets and text, built for writing.
struct Packed {
  std::vector<std::uint32_t> off;
  std::string text;

  template <typename List>
  explicit Packed(const List& words) {
    off.reserve(words.size() + 1);
    for (std::string_view w : words) {
      off.push_back(static_cast<std::uint32_t>(text.size()));
      text += w;
    }
    off.push_back(static_cast<std::uint32_t>(text.size()));
  }
  PackedList View() const { return {off, text}; }
  void Write(Writer& w, std::uint32_t offSection, std::uint32_t textSection) const {
    w.Put(offSection, off);
    w.Put(textSection, std::string_view(text));
  }
};

void putTable(Writer& w, std::uint32_t first, const StringTable& t) {
  const StringTable::Parts& p = t.Arrays();
  w.Put(first, p.arena);
  w.Put(first + 1, p.off);
  w.Put(first + 2, p.len);
  w.Put(first + 3, p.slots);
}

std::size_t slotsFor(std::size_t n) {
  std::size_t cap = 16;
  while (cap < 2 * n) cap <<= 1;
  return cap;
}

// The rank table of a ranking list: open addressing by StringTable::Hash,
// each slot 0 or the position + 1 of a word's first occurrence, which is the
// word's rank. Checks that the dictionary ranks every word that way.
Result<std::vector<std::uint32_t>> rankSlots(const dict::Dict& d, text::Script script, const PackedList& ranked) {
  std::size_t distinct = 0;
  std::vector<std::uint32_t> slots(slotsFor(ranked.size()), 0);
  const std::size_t mask = slots.size() - 1;
  for (std::size_t i = 0; i < ranked.size(); ++i) {
    const std::string_view w = ranked[i];
    if (w.size() > 0xFFFF) continue;  // the rank maps keep no such word
    std::size_t s = StringTable::Hash(w) & mask;
    while (slots[s] != 0 && ranked[slots[s] - 1] != w) s = (s + 1) & mask;
    if (slots[s] != 0) continue;  // a repeat keeps the first rank
    const std::int32_t want = d.Rank(script, w);
    if (want != static_cast<std::int32_t>(i + 1)) {
      return Fail("engine tables: the rank of \"" + std::string(w) + "\" is not its first position in the ranking list");
    }
    slots[s] = static_cast<std::uint32_t>(i + 1);
    ++distinct;
  }
  const std::size_t mapped = script == text::Script::Persian ? d.FaRank.size() : d.EnRank.size();
  if (mapped != distinct) return Fail("engine tables: a ranked word is missing from the ranking list");
  return slots;
}

}  // namespace

// Defined here with the rest of the building, so that a program that only
// reads its tables does not link the word lists.
void Index::SetRanks(const dict::Dict& d, text::Script script) {
  const std::size_t n = size();
  const double total = static_cast<double>(n) + 1.0;
  for (std::size_t i = 0; i < n; ++i) {
    WordInfo& in = info_[i];
    in.rank = d.Rank(script, Word(static_cast<std::int32_t>(i)));
    in.base = static_cast<std::int32_t>(FrequencyBase(in.rank, total));
  }
  refresh();
}

Result<std::vector<std::byte>> BuildImage(const dict::Dict& d) {
  Writer w;
  std::vector<std::uint64_t> meta(MetaCount, 0);
  const text::Script scripts[2] = {text::Script::Latin, text::Script::Persian};
  for (std::uint32_t k = 0; k < 2; ++k) {
    const text::Script script = scripts[k];
    const std::uint32_t base = k * PerScript;
    const dict::WordList& valid = script == text::Script::Persian ? d.FaValid : d.EnValid;
    if (!std::is_sorted(valid.begin(), valid.end())) return Fail("engine tables: a valid-word list is not sorted");
    const Packed validList(valid);
    validList.Write(w, base + ValidOff, base + ValidText);
    const std::vector<std::string>& rankedWords = d.Ranked(script);
    const Packed ranked(rankedWords);
    ranked.Write(w, base + RankedOff, base + RankedText);
    const PackedList both[2] = {validList.View(), ranked.View()};
    w.Put(base + KnownFilter, WordFilter::Build(both));
    auto slots = rankSlots(d, script, ranked.View());
    if (!slots) return std::unexpected(slots.error());
    w.Put(base + RankSlots, *slots);

    Index ix(rankedWords);
    ix.SetRanks(d, script);
    const Index::Parts& p = ix.Arrays();
    w.Put(base + IdxEntries, p.entries);
    w.Put(base + IdxPool, p.pool);
    w.Put(base + IdxInfo, p.info);
    meta[IdxSlots + k] = p.slots;

    const DeepIndex::Built deep = DeepIndex::Build(ranked.View());
    w.Put(base + DeepEntries, deep.entries);
    w.Put(base + DeepWords, deep.words);
    meta[DeepSlots + k] = deep.slots;
    meta[DeepCovered + k] = deep.covered;
  }
  Packed(d.Names).Write(w, NamesOff, NamesText);
  putTable(w, StemArena, fa::Stems(d.FaRanked));

  // The gazetteer: lower-case names to the name as written; a later spelling
  // of the same name wins.
  StringTable keys(d.Names.size());
  std::vector<std::string_view> names;
  names.reserve(d.Names.size());
  for (const std::string& n : d.Names) {
    if (n.empty()) continue;
    const StringTable::Inserted in = keys.insert(text::ToLower(n));
    if (in.entry == StringTable::kAbsent) continue;
    if (in.added) {
      names.push_back(n);
    } else {
      names[static_cast<std::size_t>(in.entry)] = n;
    }
  }
  keys.shrink_to_fit();
  putTable(w, GazArena, keys);
  Packed(names).Write(w, GazNamesOff, GazNamesText);

  meta[TotalWordCount] = d.TotalWords();
  w.Put(MetaSection, meta);
  return w.Finish();
}

std::shared_ptr<Engine> New(std::shared_ptr<const dict::Dict> d, std::shared_ptr<Keyboard> kb,
                            const Replacements* custom, const KeepWords* keep, const Tuning& cfg) {
  // The tables of the last dictionary, kept while engines use them.
  static std::mutex mu;
  static std::weak_ptr<const dict::Dict> lastDict;
  static std::weak_ptr<const Tables> lastTables;
  std::shared_ptr<const Tables> t;
  {
    std::lock_guard lock(mu);
    const bool same = !lastDict.owner_before(d) && !d.owner_before(lastDict) && !lastDict.expired();
    if (same) t = lastTables.lock();
  }
  if (!t) {
    auto image = BuildImage(*d);
    if (!image) {
      WriteErrLine(image.error().message());
      std::abort();  // a dictionary that breaks the tables' assumptions is a programming error
    }
    auto bytes = std::make_shared<const std::vector<std::byte>>(std::move(*image));
    auto opened = Tables::Open(*bytes, bytes);
    if (!opened) {
      WriteErrLine(opened.error().message());
      std::abort();
    }
    t = std::move(*opened);
    std::lock_guard lock(mu);
    lastDict = d;
    lastTables = t;
  }
  return NewOnTables(std::move(t), std::move(kb), custom, keep, cfg);
}

}  // namespace halvex::correct
