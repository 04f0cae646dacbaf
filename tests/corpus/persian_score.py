#!/usr/bin/env python3
"""Types every phrase of tests/corpus/persian_phrases.tsv through the program's
`sentence` verb in one mode and scores the result: how many of the phrases that
need a fix come out exactly right, and how many of the correct phrases are
changed.

  persian_score.py PROGRAM [--mode MODE] [--table TSV] [--verbose]
                   [--min-fixed PERCENT] [--max-changed COUNT] [--markdown]

Exits 1 when a floor given with --min-fixed or --max-changed is not met."""

import argparse
import os
import subprocess
import sys

ZWNJ = "\u200c"
# Letters that never join the letter after them: a half-space after one is
# invisible, so it neither makes a fix right nor a correct phrase changed.
NON_JOINING = set("اآأإٱدذرزژوؤة")
HERE = os.path.dirname(os.path.abspath(__file__))


def visible(s):
    out = []
    for i, c in enumerate(s):
        if c == ZWNJ and (i == 0 or s[i - 1] in NON_JOINING or i + 1 == len(s)
                          or not s[i + 1].strip()):
            continue
        out.append(c)
    return "".join(out)


def read_table(path):
    rows = []
    with open(path, encoding="utf-8") as f:
        header = True
        for line in f:
            line = line.rstrip("\n")
            if not line or line.startswith("#"):
                continue
            if header:
                header = False
                continue
            cols = (line.split("\t") + [""] * 5)[:5]
            rows.append(dict(zip(("input", "expected", "source", "note", "modes"), cols)))
    return rows


def run_sentence(program, mode, phrases):
    env = dict(os.environ)
    if mode:
        env["HALVEX_MODE"] = mode
    else:
        env.pop("HALVEX_MODE", None)
    out = subprocess.run([program, "sentence", *phrases], env=env, check=True,
                         capture_output=True).stdout.decode("utf-8")
    screens = []
    for block in out.split("\n\n"):
        if not block:
            continue
        lines = block.split("\n")
        if len(lines) != 2 or not lines[0].startswith("in   ") or not lines[1].startswith("out  "):
            sys.exit("sentence output not understood: %r" % block)
        screens.append(lines[1][5:])
    if len(screens) != len(phrases):
        sys.exit("sentence gave %d results for %d phrases" % (len(screens), len(phrases)))
    return screens


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("program")
    ap.add_argument("--mode", default="balanced")
    ap.add_argument("--table", default=os.path.join(HERE, "persian_phrases.tsv"))
    ap.add_argument("--verbose", action="store_true")
    ap.add_argument("--min-fixed", type=float)
    ap.add_argument("--max-changed", type=int)
    ap.add_argument("--markdown", action="store_true", help="one table row: mode, fixed, changed")
    a = ap.parse_args()

    rows = [r for r in read_table(a.table)
            if not r["modes"] or a.mode in r["modes"].split(",")]
    screens = run_sentence(a.program, a.mode, [r["input"] for r in rows])
    fixes = keeps = exact = changed = 0
    misses = []
    for r, got in zip(rows, screens):
        if r["input"] != r["expected"]:
            fixes += 1
            if visible(got) == visible(r["expected"]):
                exact += 1
            else:
                misses.append(("fix", r, got))
        else:
            keeps += 1
            if visible(got) != visible(r["input"]):
                changed += 1
                misses.append(("harm", r, got))
    pct = 100.0 * exact / fixes if fixes else 100.0
    if a.markdown:
        print("| %s | %d of %d (%.0f %%) | %d of %d |" % (a.mode, exact, fixes, pct, changed, keeps))
    else:
        print("%s: fixed exactly %d of %d (%.1f %%); correct phrases changed %d of %d"
              % (a.mode, exact, fixes, pct, changed, keeps))
    if a.verbose:
        for kind, r, got in misses:
            print("%s\t%s\t-> %s\t(want %s; %s)" % (kind, r["input"], got, r["expected"], r["note"]))
    ok = True
    if a.min_fixed is not None and pct < a.min_fixed:
        print("FAIL: fixed exactly %.1f %% is below %.1f %%" % (pct, a.min_fixed))
        ok = False
    if a.max_changed is not None and changed > a.max_changed:
        print("FAIL: %d correct phrases changed, more than %d" % (changed, a.max_changed))
        ok = False
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
