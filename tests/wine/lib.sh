# Helpers for the Wine checks; sourced by tests/wine/*.sh and tests/e2e/*.sh.
# The caller (tests/wine/run) has set WINEPREFIX, DISPLAY, HALVEX_EXE, HALVEX_COM.

fails=0

# run_cmd OUT ERR RC -- command...: runs with a timeout, captures stdout,
# stderr and the exit status.
run_cmd() {
  local out=$1 err=$2 rcf=$3
  shift 4
  local rc=0
  timeout 120 "$@" >"$out" 2>"$err" </dev/null || rc=$?
  echo "$rc" >"$rcf"
}

# expect_eq WHAT WANT GOT
expect_eq() {
  if [ "$2" != "$3" ]; then
    echo "  FAIL $1"
    echo "    want: $(printf '%q' "$2")"
    echo "    got:  $(printf '%q' "$3")"
    fails=$((fails + 1))
  fi
}

# expect_file_eq WHAT WANT_FILE GOT_FILE: byte-for-byte comparison
expect_file_eq() {
  if ! cmp -s "$2" "$3"; then
    echo "  FAIL $1"
    diff <(od -c "$2") <(od -c "$3") | head -20
    fails=$((fails + 1))
  fi
}

# The program's settings folder in the prefix.
CFG_DIR="$WINEPREFIX/drive_c/users/${USER:-$(id -un)}/AppData/Roaming/HalvexAutoCorrect"

# Log lines of a fix the program gave up because the machine stalled under it:
# a key reached the hook late, or typed keys came back too late.
FIX_GIVEN_UP='skipped fix: input late|ms late passed|gate timeout'

# write_config [EXTRA_IGNORED_PROGRAM]: a fresh settings folder holding the
# default settings with the diagnostics log on (and one more excluded program).
write_config() {
  local extra=""
  [ -n "${1:-}" ] && extra=", \"$1\""
  mkdir -p "$CFG_DIR"
  rm -f "$CFG_DIR"/*
  cat >"$CFG_DIR/config.json" <<JSON
{
  "version": 1, "require_admin": true, "enabled": true, "mode": "balanced",
  "auto_replace": true, "suggest": true, "fix_double_space": true, "tighten_punctuation": false,
  "capitalise_sentences": false, "capitalise_proper_nouns": false, "remove_doubled_words": false,
  "commit_best_guess": false, "persian_half_space": true, "capitalise_i": true, "typo_map": true,
  "log_diagnostics": true,
  "auto_min_len": 4, "auto_min_candidate_len": 5, "auto_min_score_gap": 110,
  "auto_max_rank_en": 30000, "auto_max_rank_fa": 30000, "auto_max_distance": 1, "auto_deep_scan_words": 6000,
  "ignore_processes": ["mstsc.exe", "taskmgr.exe", "cmd.exe", "conhost.exe"$extra],
  "replacements": {},
  "never_correct": null
}
JSON
}

# wait_for SECONDS COMMAND...: true once the command succeeds.
wait_for() {
  local deadline=$(( $(date +%s%N) + $1 * 1000000000 ))
  shift
  until "$@"; do
    [ "$(date +%s%N)" -lt "$deadline" ] || return 1
    sleep 0.05
  done
}

finish() {
  [ "$fails" -eq 0 ]
}
