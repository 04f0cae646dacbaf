/*
 * Decides what a closed word or a typing fault leads to, and replays a whole text through those
 * decisions. TypeText feeds the buffer one code point at a time: a closed word goes to the engine
 * and then to PlanWord, while a delimiter that closed no word goes to PlanFault. The field stands
 * for the screen, and the buffer is told of each fix, tightened space or swallowed space so that
 * both keep describing the same text.
 */
#include "app/typing.hpp"

#include "text/text.hpp"
#include "text/utf8.hpp"

namespace halvex::app {

correct::Token TokenOf(const capture::Closed& c) {
  correct::Token t;
  t.Text = c.Word.Text;
  t.Prev = c.Word.Prev;
  t.Gap = c.Word.Gap;
  t.NewSentence = c.Word.NewSentence;
  return t;
}

Plan PlanWord(const config::Config& c, bool watch, const capture::Closed& cl, const correct::Decision& d) {
  Plan p;
  if (watch || d.Action == correct::Action::None) return p;
  if (cl.Suspect) {
    p.suspect = true;
    return p;
  }
  // What stood between the word and its delimiter is erased and typed again.
  const std::int64_t after = text::RuneLen(cl.After);
  if (d.Action == correct::Action::Auto) {
    if (d.Fix == d.Word) return p;
    if (c.AutoReplace) {
      p.move = Move::Fix;
      // The delimiter is not on screen yet, so it is not counted: with a Span of 3 and one
      // character in After, 4 are erased. The card below is chosen once the delimiter has passed,
      // hence its extra 1, making 5.
      p.erase = d.Span + after;
      p.text = d.Fix + cl.After;
      return p;
    }
    if (c.Suggest) {
      p.move = Move::Card;
      p.items = {d.Fix};
      p.erase = d.Span + after + 1;
    }
    return p;
  }
  if (d.Action == correct::Action::Suggest && c.Suggest && !d.Candidates.empty()) {
    p.move = Move::Card;
    p.items.reserve(d.Candidates.size());
    for (const auto& cand : d.Candidates) p.items.push_back(cand.Text);
    // Counts the word itself instead of Span: five characters with an empty After give 5 + 0 + 1 =
    // 6, the last being the delimiter.
    p.erase = text::RuneLen(d.Word) + after + 1;
  }
  return p;
}

Plan PlanFault(const config::Config& c, bool watch, const capture::Closed& cl) {
  Plan p;
  if (watch) return p;
  // Tightening wins when both faults are flagged; with its setting off, an extra space can still
  // be swallowed.
  if (cl.SpaceBeforePunct && c.TightenPunctuation) {
    p.move = Move::Tighten;
    p.erase = 1;
  } else if (cl.ExtraSpace && c.FixDoubleSpace) {
    p.move = Move::Swallow;
  }
  return p;
}

void NoteReplaced(capture::Buffer& b, const capture::Closed& cl, std::int64_t erase, std::string_view typed) {
  b.Replaced(cl, static_cast<int>(erase), text::ToRunes(typed));
}

namespace {

// The field: the text typed so far, as code points.
struct Field {
  std::u32string text;

  void Erase(std::int64_t n) {
    // Clamped to between 0 and the text's length: erasing 5 from a text of 3 removes 3. Unclamped,
    // the unsigned subtraction below would wrap to a huge size.
    const auto k = static_cast<std::size_t>(std::min<std::int64_t>(std::max<std::int64_t>(n, 0),
                                                                   static_cast<std::int64_t>(text.size())));
    text.resize(text.size() - k);
  }
  void Type(std::string_view s) { text += text::ToRunes(s); }
  void Type(char32_t r) {
    if (r != 0) text.push_back(r);
  }
};

}  // namespace

Typed TypeText(correct::Engine& e, const config::Config& c, std::string_view in) {
  Typed out;
  Field field;
  capture::Buffer buf;
  if (in.starts_with('^')) {
    in.remove_prefix(1);
    buf.pending = true;
  }

  // Carries out the plan for a closed word; true when the delimiter was typed
  // by the fix (it was swallowed and typed again).
  auto word = [&](const capture::Closed& cl, char32_t typedDelim) {
    const auto start = std::chrono::steady_clock::now();
    const correct::Decision d = e.Check(TokenOf(cl));
    const auto took = std::chrono::steady_clock::now() - start;
    out.words.push_back({cl, d, std::chrono::duration_cast<std::chrono::nanoseconds>(took).count()});
    const Plan p = PlanWord(c, false, cl, d);
    // Cards end here too, as does a fix that would erase more than EpisodeChars(); false tells the
    // caller to type the delimiter itself.
    if (p.move != Move::Fix || p.erase > buf.EpisodeChars()) return false;
    field.Erase(p.erase);
    field.Type(p.text);
    field.Type(typedDelim);
    // Reports the text without the delimiter, which the buffer already received through Feed.
    NoteReplaced(buf, cl, p.erase, p.text);
    return true;
  };

  for (char32_t r : text::Runes(in)) {
    const capture::Classified k = capture::Classify(r);
    // Fed before r reaches the field, so a plan's erase count applies to the text in front of the
    // delimiter.
    std::optional<capture::Closed> cl = buf.Feed(k);
    if (!cl) {
      field.Type(r);
      continue;
    }
    if (!cl->Word.Text.empty()) {
      if (!word(*cl, r)) field.Type(r);
      continue;
    }
    const Plan p = PlanFault(c, false, *cl);
    switch (p.move) {
      case Move::Tighten:
        field.Erase(p.erase);
        field.Type(r);
        buf.Tightened();
        break;
      case Move::Swallow:
        // The field needs no change because r was never typed, but the buffer has already taken it
        // in through Feed.
        buf.Swallowed();
        break;
      default:
        field.Type(r);
        break;
    }
  }
  // The 0 makes Type add nothing after a fix, and the result is ignored because no delimiter is
  // left to type.
  if (std::optional<capture::Closed> cl = buf.Flush()) word(*cl, 0);
  out.screen = text::FromRunes(field.text);
  return out;
}

}  // namespace halvex::app
