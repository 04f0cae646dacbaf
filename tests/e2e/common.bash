# Helpers of the end-to-end scripts (tests/e2e/*.sh), sourced after
# tests/wine/lib.sh. tests/wine/run has set WINEPREFIX, DISPLAY, HALVEX_EXE,
# HALVEX_COM and HALVEX_BUILD, and made a fresh prefix under Xvfb.
#
# The real HalvexAutoCorrect.exe runs with a settings file written here; the
# test editor (tests/e2e/editor.c) is typed into with xdotool and read back
# through its request file. Every wait is on an observable event (a log line,
# a file, a window) with a deadline, never a fixed sleep.

E2E=$(mktemp -d "${HALVEX_WINE_WORK:-/tmp}/e2e.XXXXXX")
LOG="$CFG_DIR/autocorrect.log"
EDITOR_EXE="$HALVEX_BUILD/tests/e2e/halvex_editor.exe"
app_pid=""
editor_pids=()

e2e_cleanup() {
  local p
  for p in $app_pid "${editor_pids[@]}"; do
    { kill -KILL "$p" && wait "$p"; } 2>/dev/null
  done
  rm -rf "$E2E"
}
trap e2e_cleanup EXIT

# The Windows name of a Unix path (Wine maps / to drive Z:).
winpath() { printf 'Z:%s' "${1//\//\\}"; }

log_has() { [ -f "$LOG" ] && grep -qF -- "$1" "$LOG"; }

# wait_log TEXT [SECONDS]: waits for a line of the diagnostics log holding TEXT.
wait_log() {
  wait_for "${2:-20}" log_has "$1" && return 0
  echo "  FAIL no log line with: $1"
  fails=$((fails + 1))
  return 1
}


# start_app: runs the tray program as a user would and waits until its hooks
# are in and the dictionaries are live.
start_app() {
  wine "$HALVEX_EXE" >"$E2E/app.out" 2>"$E2E/app.err" </dev/null &
  app_pid=$!
  wait_log "hooks installed" 60 && wait_log "engine live" 60
}

stop_app() {
  [ -n "$app_pid" ] && { kill -KILL "$app_pid" && wait "$app_pid"; } 2>/dev/null
  app_pid=""
}

# start_editor TITLE [password] [EXE_NAME]: starts the test editor (under
# another file name when given) and focuses it. Its text goes to $E2E/TITLE.txt.
start_editor() {
  local title=$1 mode=${2:-plain} name=${3:-halvex_editor.exe}
  local exe="$E2E/bin/$name" out="$E2E/$title.txt"
  mkdir -p "$E2E/bin"
  [ -f "$exe" ] || cp "$EDITOR_EXE" "$exe"
  local args=("$(winpath "$out")" "$title")
  [ "$mode" = password ] && args+=(password)
  wine "$exe" "${args[@]}" >/dev/null 2>&1 </dev/null &
  editor_pids+=($!)
  if ! wait_for 30 test -e "$out.ready"; then
    echo "  FAIL editor $title did not start"
    fails=$((fails + 1))
    return 1
  fi
  focus_editor "$title"
}

# focus_editor TITLE: gives the editor the X input focus and has it make
# itself the foreground window. (Wine's windows are unmanaged here, and X
# focus alone does not bring a window back to the foreground once another
# Wine window has had it.)
focus_editor() {
  local wid out="$E2E/$1.txt"
  wid=$(xdotool search --name "^$1\$" | head -1)
  [ -n "$wid" ] && timeout 10 xdotool windowfocus --sync "$wid"
  touch "$out.focus"
  wait_for 10 test ! -e "$out.focus"
}

# editor_text TITLE: the editor's text, byte for byte, on standard output.
editor_text() {
  local out="$E2E/$1.txt"
  rm -f "$out"
  touch "$out.req"
  wait_for 10 test -e "$out" && cat "$out"
}

clear_editor() {
  local out="$E2E/$1.txt"
  touch "$out.clear"
  wait_for 10 test ! -e "$out.clear"
}

# expect_text WHAT TITLE WANT: waits (up to 8 s) for the editor to show WANT
# exactly, then compares byte for byte.
expect_text() {
  local what=$1 title=$2 want=$3
  printf '%s' "$want" >"$E2E/want"
  wait_for 8 editor_shows_want "$title"
  expect_file_eq "$what" "$E2E/want" "$E2E/got"
}

# editor_shows_want TITLE: the editor's text, read into $E2E/got, is $E2E/want.
editor_shows_want() { editor_text "$1" >"$E2E/got" && cmp -s "$E2E/want" "$E2E/got"; }

# log_mark: the number of the next line of the diagnostics log.
log_mark() { echo $(( $( (cat "$LOG" 2>/dev/null || true) | wc -l) + 1 )); }

# late_since LINE: from log line LINE on, a key reached the hook so late, or
# typed keys came back so late (the virtual machine stalled), that the program
# rightly gave up a fix and left the word as typed.
late_since() { tail -n +"$1" "$LOG" 2>/dev/null | grep -qE "$FIX_GIVEN_UP"; }

# typed_exact WHAT WIPE TYPE SHOWS: runs WIPE, then TYPE, then waits (20 s)
# for SHOWS (each a command). A run that differs because a key reached the
# hook late says nothing of the program: it is typed again, at most twice.
# Status 0 when SHOWS held; TYPED_FROM is the first log line of the last run.
typed_exact() {
  local what=$1 wipe=$2 type=$3 shows=$4 attempt
  for attempt in 1 2 3; do
    $wipe
    TYPED_FROM=$(log_mark)
    $type
    wait_for 20 $shows && return 0
    { [ "$attempt" -lt 3 ] && late_since "$TYPED_FROM"; } || return 1
    echo "  $what: a key reached the hook late and its fix was given up; typed again"
  done
}

card_visible() { xdotool search --onlyvisible --name '^Halvex autocorrect$' >/dev/null 2>&1; }
card_hidden() { ! card_visible; }

# type_paced TEXT: types TEXT as a user would, 30 to 60 ms per key (the pace
# cycles through 30, 45 and 60 ms from one chunk of 6 keys to the next).
type_paced() {
  local s=$1 i=0 d=(30 45 60)
  while [ -n "$s" ]; do
    xdotool type --delay "${d[$((i % 3))]}" -- "${s:0:6}"
    s=${s:6}
    i=$((i + 1))
  done
}
