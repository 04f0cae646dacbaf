#!/usr/bin/env python3
"""Builds the five compiled-in word lists from Debian packages and the two
frequency files in tools/wordlists/sources.

Usage: generate.py [--sources DIR] [--out DIR]

  --sources  folder holding en_50k_opensubtitles2018.txt and
             fa_50k_opensubtitles2018.txt (read only; default
             tools/wordlists/sources in the repository)
  --out      where the five .txt.gz files are written (default
             src/dict/embedded in the repository)

Every rule applied here is described in SOURCES.md beside this script. The
output is deterministic: the same inputs give byte-identical files.
"""

import argparse
import gzip
import io
import os
import re
import subprocess
import sys
import unicodedata

REPO = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
DEFAULT_SOURCES = os.path.join(REPO, "tools", "wordlists", "sources")
DEFAULT_OUT = os.path.join(REPO, "src", "dict", "embedded")

AMERICAN = "/usr/share/dict/american-english-large"  # Debian wamerican-large
BRITISH = "/usr/share/dict/british-english-large"    # Debian wbritish-large
# The standard-size lists: only consulted to tell everyday words from rare ones
# when ranking.
AMERICAN_STD = "/usr/share/dict/american-english"    # Debian wamerican
BRITISH_STD = "/usr/share/dict/british-english"      # Debian wbritish
EN_FREQ = "en_50k_opensubtitles2018.txt"
FA_FREQ = "fa_50k_opensubtitles2018.txt"
FA_COLLOQUIAL = os.path.join(REPO, "tools", "wordlists", "fa_colloquial.txt")  # kept by hand

ZWNJ = "\u200c"

# The letters a Persian entry may be written with (after folding).
FA_LETTERS = frozenset(
    "\u0621\u0622\u0624\u0626\u0627\u0628\u062a\u062b\u062c\u062d\u062e"
    "\u062f\u0630\u0631\u0632\u0633\u0634\u0635\u0636\u0637\u0638\u0639"
    "\u063a\u0641\u0642\u0644\u0645\u0646\u0647\u0648\u067e\u0686\u0698"
    "\u06a9\u06af\u06cc"
)
assert len(FA_LETTERS) == 36

# Letter folding of the engine's Persian lookup key: the lists are stored in
# the form the engine looks words up with.
FA_FOLD = {
    "\u0623": "\u0627",  # alef with hamza above -> alef
    "\u0625": "\u0627",  # alef with hamza below -> alef
    "\u0671": "\u0627",  # alef wasla -> alef
    "\u0629": "\u0647",  # teh marbuta -> heh
    "\u0643": "\u06a9",  # Arabic kaf -> keheh
    "\u064a": "\u06cc",  # Arabic yeh -> Farsi yeh
    "\u0640": "",        # tatweel
    "\u0670": "",        # superscript alef
}

CONTRACTION_ENDINGS = frozenset({"d", "ll", "m", "re", "s", "t", "ve"})

EN_VALID_LEN = (2, 24)
EN_RANK_LEN = (2, 18)
FA_VALID_LEN = (2, 19)
FA_RANK_LEN = (2, 17)
NAME_LEN = (3, 18)

LOWER_AZ = re.compile(r"[a-z]+")
CAPITALISED = re.compile(r"[A-Z][a-z]+")
_FA = "".join(sorted(FA_LETTERS))
# Persian letters and ZWNJ, at least one letter.
FA_WORD = re.compile(f"[{_FA}{ZWNJ}]*[{_FA}][{_FA}{ZWNJ}]*")


def is_lower_az(w):
    return LOWER_AZ.fullmatch(w) is not None


def is_capitalised(w):
    """A capital A-Z followed only by lower-case a-z."""
    return CAPITALISED.fullmatch(w) is not None


def within(w, bounds):
    return bounds[0] <= len(w) <= bounds[1]


def read_lines(path):
    with open(path, encoding="utf-8", newline="\n") as f:
        return [line.rstrip("\n").rstrip("\r") for line in f]


def drop_possessives(words):
    return [w for w in words if not w.endswith("'s")]


class _FoldTable(dict):
    """str.translate table: the folds above, nonspacing marks (Mn) dropped,
    every other code point kept. Filled on first sight of each code point."""

    def __missing__(self, code):
        c = chr(code)
        if c in FA_FOLD:
            value = FA_FOLD[c]
        elif unicodedata.category(c) == "Mn":
            value = None
        else:
            value = c
        self[code] = value
        return value


_FOLD_TABLE = _FoldTable()


def fold_fa(w):
    return w.translate(_FOLD_TABLE)


def tidy_zwnj(w):
    """Collapses runs of ZWNJ and removes it at either end."""
    while ZWNJ + ZWNJ in w:
        w = w.replace(ZWNJ + ZWNJ, ZWNJ)
    return w.strip(ZWNJ)


def fa_word_ok(w, bounds):
    return within(w, bounds) and FA_WORD.fullmatch(w) is not None


def byte_sorted(words):
    return sorted(set(words), key=lambda w: w.encode("utf-8"))


def first_occurrences(words):
    seen = set()
    out = []
    for w in words:
        if w not in seen:
            seen.add(w)
            out.append(w)
    return out


def read_freq(path):
    """Tokens of a `word count` file, in file order (most frequent first)."""
    tokens = []
    for line in read_lines(path):
        if not line.strip():
            continue
        tokens.append(line.split(" ")[0])
    return tokens


def english(sources):
    american = drop_possessives(read_lines(AMERICAN))
    british = drop_possessives(read_lines(BRITISH))
    both = american + british

    lower = {w for w in both if is_lower_az(w)}
    capitalised = {w.lower() for w in both if is_capitalised(w)}
    en_valid = byte_sorted(w for w in lower | capitalised if within(w, EN_VALID_LEN))

    everyday = {w for w in read_lines(AMERICAN_STD) + read_lines(BRITISH_STD) if is_lower_az(w)}

    # Ranked words are what the engine proposes as corrections, so only words
    # written in lower case count: a name known only from a capitalised entry
    # ("Hel", "Mimi") is valid but never ranked. The large lists also hold
    # lower-case forms of names and abbreviations ("ann", "mon", "charlie") and
    # rare short forms ("jus") that the subtitles rank high; offered as fixes
    # they turn "annt" into "ann" and "juse" into "jus".
    def rankable(t):
        if t not in lower:
            return False
        if t in everyday:
            return True
        return t not in capitalised and len(t) > 3

    en_rank = first_occurrences(
        t for t in read_freq(os.path.join(sources, EN_FREQ))
        if is_lower_az(t) and within(t, EN_RANK_LEN) and rankable(t))

    names = []
    for w in american:
        if not ("A" <= w[:1] <= "Z"):
            continue
        parts = w[1:].split("'")
        # A capital, then lower-case letters with at most one inner apostrophe.
        if len(parts) > 2 or not is_lower_az(parts[-1]):
            continue
        if len(parts) == 2 and parts[0] != "" and not is_lower_az(parts[0]):
            continue
        # An apostrophe before a contraction ending marks a contraction
        # (I'd, I'll, I'm, I've), not a name.
        if len(parts) == 2 and parts[1] in CONTRACTION_ENDINGS:
            continue
        if not within(w, NAME_LEN):
            continue
        if w.lower() in lower:
            continue  # also an everyday word: "Fox", "Pan", "Dial"
        names.append(w)
    names = byte_sorted(names)
    return en_valid, en_rank, names


def aspell_fa_words():
    env = {k: v for k, v in os.environ.items() if not k.startswith("ASPELL")}
    env["LC_ALL"] = "C.UTF-8"
    dump = subprocess.run(
        ["aspell", "--encoding=utf-8", "-d", "fa", "dump", "master"],
        check=True, capture_output=True, env=env).stdout
    # The Persian dictionary carries no affix flags today; expanding keeps the
    # result right should a later version add them.
    expanded = subprocess.run(
        ["aspell", "--encoding=utf-8", "-l", "fa", "expand"],
        input=dump, check=True, capture_output=True, env=env).stdout
    return expanded.decode("utf-8").split()


# Letters a Persian writer confuses because they sound alike (the engine's
# groups in src/fa/rules.cpp), alef typed for alef with madda among them.
FA_SOUND_GROUPS = ["\u0632\u0630\u0636\u0638", "\u0633\u0635\u062B", "\u062A\u0637", "\u062D\u0647",
                   "\u0642\u063A", "\u0627\u0639\u0622", "\u0626\u0639"]
FA_PERSON_ENDINGS = ["\u0645", "\u06CC", "\u06CC\u0645", "\u06CC\u062F", "\u0646\u062F"]  # م ی یم ید ند
# Endings a word of the dictionary takes in the ranking: person and
# possessive endings, ezafe and indefinite ی, the spoken copula ه.
FA_WORD_ENDINGS = ["\u0645", "\u062A", "\u0634", "\u06CC", "\u0647", "\u0645\u0627\u0646",
                   "\u062A\u0627\u0646", "\u0634\u0627\u0646", "\u06CC\u0645", "\u06CC\u062F",
                   "\u0646\u062F", "\u0646"]


def fa_sound_variants(w):
    """Every spelling of w with one or two letters changed within a sound group."""
    alt = {}
    for g in FA_SOUND_GROUPS:
        for c in g:
            alt.setdefault(c, set()).update(x for x in g if x != c)
    at = [i for i, c in enumerate(w) if c in alt]
    out = set()
    for n, i in enumerate(at):
        for a in alt[w[i]]:
            x = w[:i] + a + w[i + 1:]
            out.add(x)
            for j in at[n + 1:]:
                for b in alt[w[j]]:
                    out.add(x[:j] + b + x[j + 1:])
    return out


def fa_misspelt(w, valid, rank):
    """A ranked word the dictionary lacks that is, with letters alike in sound
    swapped, a dictionary word (or one with a person ending) that the ranking
    has as more frequent. The spelling with the hamza seat U+0626 counts with
    the frequency of that spelling and is looked up as the dictionary writes
    it, with yeh. A word that is itself a dictionary word with an ending is
    an inflection, never a misspelling."""
    if any(w.endswith(e) and len(w) - len(e) >= 2 and w[:-len(e)] in valid for e in FA_WORD_ENDINGS):
        return False
    never = len(rank)
    for x in fa_sound_variants(w):
        seen = rank.get(x, never)
        for y in {x, x.replace("\u0626", "\u06CC")}:
            often = min(seen, rank.get(y, never))
            if y in valid and often < rank[w]:
                return True
            for end in FA_PERSON_ENDINGS:
                base = y[:-len(end)]
                if y.endswith(end) and len(base) >= 5 and base in valid and min(often, rank.get(base, never)) < rank[w]:
                    return True
    return False


def read_kept(path):
    """The words of a hand-kept list: one a line, # starts a comment line."""
    return [line.strip() for line in read_lines(path) if line.strip() and not line.startswith("#")]


def persian(sources):
    fa_valid = byte_sorted(
        w for w in (tidy_zwnj(fold_fa(raw)) for raw in aspell_fa_words())
        if fa_word_ok(w, FA_VALID_LEN))
    ranking = first_occurrences(
        w for w in (tidy_zwnj(fold_fa(t)) for t in read_freq(os.path.join(sources, FA_FREQ)))
        if fa_word_ok(w, FA_RANK_LEN))
    valid = set(fa_valid)
    rank = {w: i for i, w in enumerate(ranking)}
    keep = set(read_kept(FA_COLLOQUIAL))
    fa_rank = [w for w in ranking
               if w in valid or w in keep or "\u0626" in w or not fa_misspelt(w, valid, rank)]
    return fa_valid, fa_rank


def write_gz(path, words):
    data = "".join(w + "\n" for w in words).encode("utf-8")
    buf = io.BytesIO()
    # Fixed header: the list's own file name and modification time 0.
    with gzip.GzipFile(filename=os.path.basename(path), mode="wb", compresslevel=9,
                       fileobj=buf, mtime=0) as gz:
        gz.write(data)
    tmp = path + ".tmp"
    with open(tmp, "wb") as f:
        f.write(buf.getvalue())
    os.replace(tmp, path)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--sources", default=DEFAULT_SOURCES)
    ap.add_argument("--out", default=DEFAULT_OUT)
    args = ap.parse_args()

    sources = os.path.realpath(args.sources)
    out = os.path.realpath(args.out)
    if out == sources or out.startswith(sources + os.sep):
        sys.exit("generate.py: refusing to write into the source data folder")
    os.makedirs(out, exist_ok=True)

    en_valid, en_rank, names = english(sources)
    fa_valid, fa_rank = persian(sources)
    lists = {
        "en_valid.txt.gz": en_valid,
        "fa_valid.txt.gz": fa_valid,
        "en_rank.txt.gz": en_rank,
        "fa_rank.txt.gz": fa_rank,
        "names.txt.gz": names,
    }
    for name, words in lists.items():
        write_gz(os.path.join(out, name), words)
        print(f"{name}: {len(words)} lines")


if __name__ == "__main__":
    main()
