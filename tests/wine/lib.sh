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

finish() {
  [ "$fails" -eq 0 ]
}
