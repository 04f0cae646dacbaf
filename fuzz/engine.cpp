// Check and typed text on arbitrary bytes, in every correction style.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "app/typing.hpp"
#include "config/config.hpp"
#include "correct/correct.hpp"
#include "dict/dict.hpp"

namespace {

using namespace halvex;

struct Engines {
  std::shared_ptr<correct::Engine> def, fluent, user;
};

Engines& engines() {
  static Engines e = [] {
    auto d = dict::Load();
    if (!d) std::abort();
    Engines out;
    out.def = correct::New(std::make_shared<const dict::Dict>(std::move(*d)), nullptr, nullptr, nullptr,
                           correct::DefaultTuning());
    out.fluent = out.def->WithTuning(nullptr, nullptr, correct::FluentTuning());
    const correct::Replacements custom = {{"Brb", "be right back"}, {"x\u200C", "\u200C"}, {"", "y"}};
    const correct::KeepWords keep = {"Teh", "\u0643\u062A\u0627\u0628", ""};
    // Odd but reachable settings: no candidates shown, a short deep probe
    // and every threshold at its loosest.
    correct::Tuning odd = correct::FluentTuning();
    odd.SuggestCount = 0;
    odd.DeepScanWords = 300;
    odd.AutoMinLen = 0;
    odd.MinLenSuggest = 0;
    odd.AutoMinCandidateLen = 0;
    out.user = out.def->WithTuning(&custom, &keep, odd);
    return out;
  }();
  return e;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  Engines& e = engines();
  const std::uint8_t flags = data[0];
  if (size > 160) return 0;  // long inputs add time, not paths
  const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  correct::Engine& eng = (flags & 3) == 0 ? *e.def : (flags & 3) == 1 ? *e.fluent : *e.user;

  // The bytes up to the first NUL are the previous word, the rest the word.
  const std::size_t cut = rest.find('\0');
  correct::Token t;
  if (cut == std::string_view::npos) {
    t.Text = std::string(rest);
  } else {
    t.Prev = std::string(rest.substr(0, cut));
    t.Text = std::string(rest.substr(cut + 1));
  }
  t.Gap = (flags >> 2) & 3;
  t.NewSentence = (flags & 16) != 0;
  const correct::Decision d = eng.Check(t);
  if (d.Action == correct::Action::Auto && d.Span < 0) std::abort();
  if (d.Candidates.size() > 3 && &eng != e.user.get()) std::abort();

  // The same bytes typed as text, the way the tools and the tray see them.
  static const config::Config settings = config::Defaults();
  (void)app::TypeText(eng, settings, rest);
  return 0;
}
