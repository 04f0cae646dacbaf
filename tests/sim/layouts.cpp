/*
 * Builds each simulated keyboard layout once, on first request, and answers lookups from the
 * result. layoutTable picks a builder by handle; the builder starts from a blank table or from
 * another layout's, then overwrites keys and adds dead keys, compositions or AltGr characters as
 * the layout needs. The reverse map is filled only after that, so it reflects the final keys, and
 * the finished table stays constant and shared by later callers. The scan code functions work
 * apart from these tables, on virtual key codes alone.
 */
#include "layouts.hpp"

#include <string_view>

namespace halvex::sim {

namespace {

// Replaces both columns of a key, so a layout derived from another can call this again for the
// keys that differ. The text is copied into the table, which lets callers pass views of temporary
// strings. The dead flag keeps its value and has to be set separately.
void set(LayoutTable& t, std::uint32_t vk, std::u32string_view plain, std::u32string_view shifted) {
  t.keys[vk][0].chars = plain;
  t.keys[vk][1].chars = shifted;
}

// Keys every layout shares: space and the control keys that type a control character.
void common(LayoutTable& t) {
  set(t, win::kVkSpace, U" ", U" ");
  set(t, win::kVkBack, U"\b", U"\b");
  set(t, win::kVkTab, U"\t", U"\t");
  set(t, win::kVkReturn, U"\r", U"\r");
  set(t, win::kVkEscape, U"\x1b", U"\x1b");
  // The numeric keypad with Num Lock on: the same digits as the top row.
  const std::u32string_view pad = U"0123456789";
  // Keypad codes rise in digit order, so i = 7 puts the digit 7 on 0x67, in both columns.
  for (std::size_t i = 0; i < pad.size(); ++i) {
    set(t, static_cast<std::uint32_t>(0x60 + i), pad.substr(i, 1), pad.substr(i, 1));
  }
  set(t, 0x6E, U".", U".");
}

// A key's AltGr characters: alone and with Shift (empty for none).
void altGr(LayoutTable& t, std::uint32_t vk, std::u32string_view plain, std::u32string_view shifted = {}) {
  t.altGr[vk][0].chars = plain;
  t.altGr[vk][1].chars = shifted;
  // One AltGr character is enough to give the whole layout AltGr, and a layout copied from this
  // one inherits the flag.
  t.hasAltGr = true;
}

// Fills the character-to-key map. emplace keeps an existing entry, so the loop order is the
// priority when several keys type a character: unshifted before Shift, lower key codes first,
// AltGr last. In Persian, ئ is on both Shift+S and plain M, and M wins with 0x004D. Dead keys are
// entered too, under their accent, so the caller has to look at the dead flag itself.
void buildScan(LayoutTable& t) {
  for (int state = 0; state < 2; ++state) {
    for (int vk = 0; vk < 256; ++vk) {
      for (char32_t c : t.keys[vk][state].chars) {
        // On the US layout a gives 0x0041 and A gives 0x0141.
        t.scan.emplace(c, static_cast<std::uint16_t>((state << 8) | vk));
      }
    }
  }
  // The AltGr states (Ctrl+Alt, 6, and with Shift, 7) after the plain ones.
  for (int state = 0; state < 2; ++state) {
    for (int vk = 0; vk < 256; ++vk) {
      for (char32_t c : t.altGr[vk][state].chars) {
        // The German € on AltGr+E becomes 0x0645; a character on Shift+AltGr gets 7 in the high
        // byte.
        t.scan.emplace(c, static_cast<std::uint16_t>(((6 + state) << 8) | vk));
      }
    }
  }
}

LayoutTable us() {
  LayoutTable t;
  common(t);
  for (char32_t c = U'a'; c <= U'z'; ++c) {
    // A letter's virtual key code equals its capital's character code, so up serves as both: for a
    // (0x61) it is 0x41.
    const char32_t up = c - U'a' + U'A';
    set(t, static_cast<std::uint32_t>(up), std::u32string(1, c), std::u32string(1, up));
    t.caps[up] = true;
  }
  // The two strings pair up by position, so they must stay equally long: index 1 puts 2 and @ on
  // key 0x32.
  const std::u32string_view digits = U"1234567890", shifted = U"!@#$%^&*()";
  for (std::size_t i = 0; i < digits.size(); ++i) {
    set(t, static_cast<std::uint32_t>(digits[i]), digits.substr(i, 1), shifted.substr(i, 1));
  }
  set(t, 0xBA, U";", U":");
  set(t, 0xBB, U"=", U"+");
  set(t, 0xBC, U",", U"<");
  set(t, 0xBD, U"-", U"_");
  set(t, 0xBE, U".", U">");
  set(t, 0xBF, U"/", U"?");
  set(t, 0xC0, U"`", U"~");
  set(t, 0xDB, U"[", U"{");
  set(t, 0xDC, U"\\", U"|");
  set(t, 0xDD, U"]", U"}");
  set(t, 0xDE, U"'", U"\"");
  return t;
}

// Extends the US table, whose reverse map is still empty at this point. Composed letters do not
// enter that map; é is found there only because AltGr+E types it directly.
LayoutTable usIntl() {
  LayoutTable t = us();
  // The key's character stays in place and becomes the accent, so these calls must follow the ones
  // that set the characters.
  auto dead = [&](std::uint32_t vk, int state) { t.keys[vk][state].dead = true; };
  dead(0xDE, 0);  // '
  dead(0xDE, 1);  // "
  dead(0xC0, 0);  // `
  dead(0xC0, 1);  // ~
  dead(0x36, 1);  // ^
  auto add = [&](char32_t accent, std::u32string_view bases, std::u32string_view made) {
    for (std::size_t i = 0; i < bases.size(); ++i) {
      // The accent is widened to 64 bits before the shift, since shifting a 32-bit value by 32 is
      // undefined. For ' (0x27) and a (0x61) the key is 0x2700000061. Each made character must be
      // a single code point, or the positions in the two strings drift apart.
      t.compose[(static_cast<std::uint64_t>(accent) << 32) | bases[i]] = made[i];
    }
    // An accent followed by a space yields the accent itself, which is how a dead key's own
    // character can be typed.
    t.compose[(static_cast<std::uint64_t>(accent) << 32) | U' '] = accent;
  };
  add(U'\'', U"aeiouycAEIOUYC", U"áéíóúýçÁÉÍÓÚÝÇ");
  add(U'`', U"aeiouAEIOU", U"àèìòùÀÈÌÒÙ");
  add(U'^', U"aeiouAEIOU", U"âêîôûÂÊÎÔÛ");
  add(U'~', U"anoANO", U"ãñõÃÑÕ");
  add(U'"', U"aeiouyAEIOU", U"äëïöüÿÄËÏÖÜ");
  // AltGr, as the system's US-International layout has it.
  altGr(t, '1', U"¡", U"¹");
  altGr(t, '2', U"²");
  altGr(t, '3', U"³");
  altGr(t, '4', U"¤", U"£");
  altGr(t, '5', U"€");
  altGr(t, '6', U"¼");
  altGr(t, '7', U"½");
  altGr(t, '8', U"¾");
  altGr(t, '9', U"‘");
  altGr(t, '0', U"’");
  altGr(t, 0xBD, U"¥");
  altGr(t, 0xBB, U"×", U"÷");
  altGr(t, 'Q', U"ä", U"Ä");
  altGr(t, 'W', U"å", U"Å");
  altGr(t, 'E', U"é", U"É");
  altGr(t, 'R', U"®");
  altGr(t, 'T', U"þ", U"Þ");
  altGr(t, 'Y', U"ü", U"Ü");
  altGr(t, 'U', U"ú", U"Ú");
  altGr(t, 'I', U"í", U"Í");
  altGr(t, 'O', U"ó", U"Ó");
  altGr(t, 'P', U"ö", U"Ö");
  altGr(t, 0xDB, U"«");
  altGr(t, 0xDD, U"»");
  altGr(t, 0xDC, U"¬", U"¦");
  altGr(t, 'A', U"á", U"Á");
  altGr(t, 'S', U"ß", U"§");
  altGr(t, 'D', U"ð", U"Ð");
  altGr(t, 'L', U"ø", U"Ø");
  altGr(t, 0xBA, U"¶", U"°");
  altGr(t, 0xDE, U"´", U"¨");
  altGr(t, 'Z', U"æ", U"Æ");
  altGr(t, 'C', U"©", U"¢");
  altGr(t, 'N', U"ñ", U"Ñ");
  altGr(t, 'M', U"µ");
  altGr(t, 0xBC, U"ç", U"Ç");
  altGr(t, 0xBF, U"¿");
  return t;
}

// German (QWERTZ): umlauts on their own keys, ^ and the acute accent as dead
// keys, @ € { [ ] } \\ ~ | µ on AltGr.
LayoutTable german() {
  // Starting from US keeps the remaining letters and their Caps Lock flags; Y and Z swap
  // characters, but both are letters, so their flags stay right.
  LayoutTable t = us();
  set(t, 'Y', U"z", U"Z");
  set(t, 'Z', U"y", U"Y");
  const std::u32string_view digits = U"1234567890", shifted = U"!\"§$%&/()=";
  for (std::size_t i = 0; i < digits.size(); ++i) {
    set(t, static_cast<std::uint32_t>(digits[i]), digits.substr(i, 1), shifted.substr(i, 1));
  }
  set(t, 0xBA, U"ü", U"Ü");
  set(t, 0xC0, U"ö", U"Ö");
  set(t, 0xDE, U"ä", U"Ä");
  set(t, 0xDB, U"ß", U"?");
  set(t, 0xBB, U"+", U"*");
  set(t, 0xBF, U"#", U"'");
  set(t, 0xBC, U",", U";");
  set(t, 0xBE, U".", U":");
  set(t, 0xBD, U"-", U"_");
  set(t, 0xE2, U"<", U">");
  set(t, 0xDC, U"^", U"°");
  set(t, 0xDD, U"´", U"`");
  // Only the unshifted side is dead here: Shift on this key types ° directly, while both sides of
  // the next key are accents.
  t.keys[0xDC][0].dead = true;
  t.keys[0xDD][0].dead = true;
  t.keys[0xDD][1].dead = true;
  // The umlaut keys hold case pairs, so Caps Lock must invert them. The ß key is left out because
  // its Shift side is a question mark.
  t.caps[0xBA] = t.caps[0xC0] = t.caps[0xDE] = true;
  // Naming std::pair in the first element fixes the element type for the plain braces after it.
  for (auto [base, made] : {std::pair{U'e', U'é'}, {U'a', U'á'}, {U'E', U'É'}, {U' ', U'´'}}) {
    t.compose[(static_cast<std::uint64_t>(U'´') << 32) | base] = made;
  }
  for (auto [base, made] : {std::pair{U'e', U'è'}, {U'a', U'à'}, {U' ', U'`'}}) {
    t.compose[(static_cast<std::uint64_t>(U'`') << 32) | base] = made;
  }
  for (auto [base, made] : {std::pair{U'e', U'ê'}, {U'a', U'â'}, {U' ', U'^'}}) {
    t.compose[(static_cast<std::uint64_t>(U'^') << 32) | base] = made;
  }
  altGr(t, 'Q', U"@");
  altGr(t, 'E', U"€");
  altGr(t, 'M', U"µ");
  altGr(t, '2', U"²");
  altGr(t, '3', U"³");
  altGr(t, '7', U"{");
  altGr(t, '8', U"[");
  altGr(t, '9', U"]");
  altGr(t, '0', U"}");
  altGr(t, 0xDB, U"\\");
  altGr(t, 0xBB, U"~");
  altGr(t, 0xE2, U"|");
  return t;
}

// Polish (programmers): the US keys, the Polish letters and € on AltGr.
LayoutTable polishProgrammers() {
  LayoutTable t = us();
  // The three strings run in parallel: index 7 puts ź and Ź on X.
  const std::u32string_view keys = U"ACELNOSXZ", small = U"ąćęłńóśźż", capital = U"ĄĆĘŁŃÓŚŹŻ";
  for (std::size_t i = 0; i < keys.size(); ++i) {
    altGr(t, static_cast<std::uint32_t>(keys[i]), small.substr(i, 1), capital.substr(i, 1));
  }
  altGr(t, 'U', U"€");
  return t;
}

// The Persian layout: Persian letters on the letter keys, Persian digits,
// no key for the zero-width non-joiner.
LayoutTable persian() {
  // Starts blank rather than from US, so no key has a Caps Lock flag and column follows Shift
  // alone.
  LayoutTable t;
  common(t);
  // The keypad keeps the ASCII digits from common, so ۱ maps back to 0x0031 and 1 to 0x0061.
  const std::u32string_view digits = U"۱۲۳۴۵۶۷۸۹۰", shifted = U"!٬٫﷼٪×،*)(";
  const std::u32string_view dvk = U"1234567890";
  for (std::size_t i = 0; i < dvk.size(); ++i) {
    set(t, static_cast<std::uint32_t>(dvk[i]), digits.substr(i, 1), shifted.substr(i, 1));
  }
  set(t, 0xBD, U"-", U"_");
  set(t, 0xBB, U"=", U"+");
  // Top row.
  set(t, 'Q', U"ض", U"\u0652");
  set(t, 'W', U"ص", U"\u064C");
  set(t, 'E', U"ث", U"\u064D");
  set(t, 'R', U"ق", U"\u064B");
  set(t, 'T', U"ف", U"\u064F");
  set(t, 'Y', U"غ", U"\u0650");
  set(t, 'U', U"ع", U"\u064E");
  set(t, 'I', U"ه", U"\u0651");
  set(t, 'O', U"خ", U"]");
  set(t, 'P', U"ح", U"[");
  set(t, 0xDB, U"ج", U"}");
  set(t, 0xDD, U"چ", U"{");
  set(t, 0xDC, U"پ", U"|");
  // Home row.
  set(t, 'A', U"ش", U"ؤ");
  set(t, 'S', U"س", U"ئ");
  set(t, 'D', U"ی", U"ي");
  set(t, 'F', U"ب", U"إ");
  set(t, 'G', U"ل", U"أ");
  set(t, 'H', U"ا", U"آ");
  set(t, 'J', U"ت", U"ة");
  set(t, 'K', U"ن", U"«");
  set(t, 'L', U"م", U"»");
  set(t, 0xBA, U"ک", U":");
  set(t, 0xDE, U"گ", U"\"");
  // Bottom row.
  set(t, 'Z', U"ظ", U"ك");
  set(t, 'X', U"ط", U"\u0653");
  set(t, 'C', U"ز", U"ژ");
  set(t, 'V', U"ر", U"\u0670");
  set(t, 'B', U"ذ", U"\u0654");
  set(t, 'N', U"د", U"\u0655");
  set(t, 'M', U"ئ", U"ء");
  set(t, 0xBC, U"و", U"<");
  set(t, 0xBE, U".", U">");
  set(t, 0xBF, U"/", U"؟");
  set(t, 0xC0, U"\u200D", U"÷");
  return t;
}

// Persian (Standard), ISIRI 9147: the Persian letters, the zero-width
// non-joiner on Shift+Space, and on AltGr the Arabic alef maksura (ى), the
// zero-width joiner, the direction marks and punctuation.
LayoutTable persianStandard() {
  LayoutTable t = persian();
  set(t, win::kVkSpace, U" ", U"\u200C");
  set(t, 0xC0, U"\u200D", U"÷");
  altGr(t, 'D', U"ى");
  altGr(t, 'B', U"\u200D");
  altGr(t, '9', U"\u200E");
  altGr(t, '0', U"\u200F");
  altGr(t, 'E', U"€");
  altGr(t, 'K', U"﴾");
  altGr(t, 'L', U"﴿");
  altGr(t, 0xBC, U",");
  altGr(t, 0xBE, U"'");
  altGr(t, 0xBF, U"?");
  return t;
}

// US keys with five katakana in the Kana shift state, on their JIS kana keys.
LayoutTable japanese() {
  LayoutTable t = us();
  const std::u32string_view kana = U"\uFF71\uFF72\uFF73\uFF74\uFF75";
  const std::uint32_t vks[] = {'3', 'E', '4', '5', '6'};
  // The table has no column for the Kana state, so these go straight into the reverse map: U+FF71
  // gives 0x0833. They survive buildScan, which only adds entries.
  for (std::size_t i = 0; i < kana.size(); ++i) t.scan.emplace(kana[i], static_cast<std::uint16_t>(0x0800 | vks[i]));
  return t;
}

// Each builder passed as Make gets its own static table. The initialiser runs once, even with
// concurrent first calls, and the reference stays valid until the program's statics are destroyed.
template <LayoutTable (*Make)()>
const LayoutTable& built() {
  static const LayoutTable t = [] {
    LayoutTable x = Make();
    buildScan(x);
    return x;
  }();
  return t;
}

}  // namespace

// The whole handle is compared because variants share their low half: 0x04290429 and 0xF0050429
// are different Persian tables. Callers must check for null before using the result.
const LayoutTable* layoutTable(win::LayoutHandle layout) {
  switch (layout) {
    case 0:
    case 0x04090409:
      return &built<us>();
    case 0x04290429:
      return &built<persian>();
    case 0xF0010409:
      return &built<usIntl>();
    case 0x04110411:
      return &built<japanese>();
    case 0x04070407:
      return &built<german>();
    case 0x04150415:
      return &built<polishProgrammers>();
    case 0xF0050429:
      return &built<persianStandard>();
    default:
      return nullptr;
  }
}

// Packs the key exactly as the builders do, accent in the upper half. Under German, ´ with e gives
// é, while ´ with x has no entry and gives 0.
char32_t composeDead(const LayoutTable& t, char32_t accent, char32_t base) {
  auto it = t.compose.find((static_cast<std::uint64_t>(accent) << 32) | base);
  return it == t.compose.end() ? 0 : it->second;
}

// No layout table is consulted, so Z gives 0x2C even where the layout types y on it.
std::uint32_t scanOf(std::uint32_t vk) {
  static const std::unordered_map<std::uint32_t, std::uint32_t> codes = [] {
    std::unordered_map<std::uint32_t, std::uint32_t> m;
    const std::string_view rows[] = {"1234567890", "QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM"};
    const std::uint32_t starts[] = {0x02, 0x10, 0x1E, 0x2C};
    for (int r = 0; r < 4; ++r) {
      // Scan codes run consecutively along a row: E is index 2 in the second row, so 0x10 + 2 =
      // 0x12.
      for (std::size_t i = 0; i < rows[r].size(); ++i) m[static_cast<std::uint32_t>(rows[r][i])] = starts[r] + i;
    }
    // Several virtual keys may share a code: 0x11, 0xA2 and 0xA3 all give 0x1D, so the map cannot
    // be inverted without more information.
    const std::pair<std::uint32_t, std::uint32_t> rest[] = {
        {0xBD, 0x0C}, {0xBB, 0x0D}, {0x08, 0x0E}, {0x09, 0x0F}, {0xDB, 0x1A}, {0xDD, 0x1B}, {0x0D, 0x1C},
        {0x11, 0x1D}, {0xA2, 0x1D}, {0xA3, 0x1D}, {0xBA, 0x27}, {0xDE, 0x28}, {0xC0, 0x29}, {0x10, 0x2A},
        {0xA0, 0x2A}, {0xDC, 0x2B}, {0xBC, 0x33}, {0xBE, 0x34}, {0xBF, 0x35}, {0xA1, 0x36}, {0x12, 0x38},
        {0xA4, 0x38}, {0xA5, 0x38}, {0x20, 0x39}, {0x14, 0x3A}, {0x1B, 0x01}, {0x90, 0x45}, {0x24, 0x47},
        {0x26, 0x48}, {0x21, 0x49}, {0x25, 0x4B}, {0x27, 0x4D}, {0x23, 0x4F}, {0x28, 0x50}, {0x22, 0x51},
        {0x2D, 0x52}, {0x2E, 0x53}, {0x5B, 0x5B}, {0x5C, 0x5C}, {0x5D, 0x5D},
    };
    for (auto [v, s] : rest) m[v] = s;
    return m;
  }();
  auto it = codes.find(vk);
  return it == codes.end() ? 0 : it->second;
}

// Separates keys that scanOf alone cannot: 0xA2 and 0xA3 share 0x1D, but only 0xA3 is extended.
// 0xA1 needs no such mark against 0xA0, having its own code 0x36.
bool extendedKey(std::uint32_t vk) {
  switch (vk) {
    case 0x21: case 0x22: case 0x23: case 0x24: case 0x25: case 0x26: case 0x27: case 0x28:
    case 0x2D: case 0x2E: case 0x5B: case 0x5C: case 0x5D: case 0x90: case 0xA3: case 0xA5:
      return true;
    default:
      return false;
  }
}

}  // namespace halvex::sim
