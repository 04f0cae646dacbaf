# The English corpus (tests/corpus/english.txt: prose with contractions,
# possessives, quotes, numbers, a URL, an e-mail address and common typos)
# typed with xdotool, line by line with Return between lines, into the test
# editor, Wine's Notepad and Wine's WordPad at a given pace, while the tray
# program corrects it live. The text each one ends with must equal, byte for
# byte, what the program's own `sentence` verb says the same keys give (the
# same word buffer and plans, without the hook, the typist or a real window).
#
# HALVEX_CORPUS_RUNS picks the runs, each EDITOR:MS_PER_KEY (editor, notepad,
# wordpad; 60, 30, 12 or 9 ms a key). By default: every pace in the test editor
# and Notepad, the fastest in WordPad. For all nine:
#   HALVEX_CORPUS_RUNS="editor:60 editor:30 editor:12 notepad:60 notepad:30
#     notepad:12 wordpad:60 wordpad:30 wordpad:12" tests/wine/run build/windows
#
# HALVEX_CORPUS_STRESS=MS adds the stress run (off by default): the corpus
# three times over typed into Notepad at MS ms a key (9: faster than anyone
# types for long, as after a stall). Under that load a fix that waits too long
# for its turn is given up, so the check is that every key arrives, in order,
# and each word is either what `sentence` gives or what was typed (a fix
# given up; the run names each). The text is read once it stops changing:
# Wine may still be working through the keys long after xdotool ends.
set -u
here=$(dirname "$0")
. "$here/../wine/lib.sh"
. "$here/common.bash"

RUNS=${HALVEX_CORPUS_RUNS:-editor:60 editor:30 editor:12 notepad:60 notepad:30 notepad:12 wordpad:12}
TEXTOF="$HALVEX_BUILD/tests/e2e/halvex_textof.exe"
WORDPAD='C:\Program Files\Windows NT\Accessories\wordpad.exe'

# xdotool type --delay N spends about N/2 ms on a key; measured on Xvfb these
# delays give 60, 30 and 12 ms a key (each run prints the pace it reached).
declare -A DELAY=([60]=116 [30]=56 [12]=20 [9]=14)
STRESS=${HALVEX_CORPUS_STRESS:-off}

corpus="$HALVEX_ROOT/tests/corpus/english.txt"
mapfile -t lines <"$corpus"

# expect_of FILE: the expected text of typing the text in FILE: it through
# `sentence`, line feeds and all (each is a Return: it closes the word before
# it like a space), into $E2E/want. The edit controls hold a Return as CR LF.
# The verb uses the default settings, which are write_config's but for the log.
expect_of() {
  local text said screen
  text=$(cat "$1"; printf x)
  text=${text%x}
  said=$(timeout 120 wine "$HALVEX_COM" sentence "$text"; printf x)
  said=${said%x}
  screen=${said#"in   $text"$'\n'"out  "}
  if [ "$screen" = "$said" ] || [ "${screen%$'\n\n'}" = "$screen" ]; then
    echo "  FAIL sentence output not understood:"
    printf '%s\n' "$said"
    exit 1
  fi
  screen=${screen%$'\n\n'}
  printf '%s' "${screen//$'\n'/$'\r\n'}" >"$E2E/want"
  # The corpus has typos the program fixes, so typing it unchanged cannot pass.
  cmp -s "$E2E/want" <(printf '%s' "${text//$'\n'/$'\r\n'}") &&
    { echo "  FAIL sentence changes nothing in the corpus"; exit 1; }
}
expect_of "$corpus"

# type_corpus MS: types the lines at MS a key; prints the pace reached.
type_corpus() {
  local d=${DELAY[$1]} keys=0 line start
  start=$(date +%s%N)
  for line in "${lines[@]}"; do
    xdotool type --delay "$d" -- "$line"
    xdotool key Return
    keys=$((keys + ${#line} + 1))
  done
  awk -v ns=$(( $(date +%s%N) - start )) -v k=$keys 'BEGIN { printf "%.1f", ns / 1e6 / k }'
}

# Each editor: open_, wipe_, read_ TO_FILE, close_.
open_editor() { start_editor corpus; }
wipe_editor() { clear_editor corpus; }
read_editor() { editor_text corpus >"$1"; }
close_editor() { stop_pid "${editor_pids[-1]}"; }

wine_pid=""
# open_wine CLASS XNAME COMMAND...: starts a Wine program, waits for its
# window and its text control, and gives it the focus.
open_wine() {
  local cls=$1 name=$2 wid
  shift 2
  wine "$@" >/dev/null 2>&1 </dev/null &
  wine_pid=$!
  editor_pids+=("$wine_pid")
  timeout 60 wine "$TEXTOF" wait "$cls" 40 || { fails=$((fails + 1)); return 1; }
  timeout 30 wine "$TEXTOF" front "$cls"
  wid=$(xdotool search --name "$name" | head -1)
  [ -n "$wid" ] && timeout 10 xdotool windowfocus --sync "$wid"
}
read_wine() { rm -f "$2" && timeout 30 wine "$TEXTOF" get "$1" "$(winpath "$2")"; }
close_wine() {
  stop_pid "$wine_pid"
  timeout 30 wine "$TEXTOF" gone "$1" 20 || { echo "  FAIL $1 window still there"; fails=$((fails + 1)); }
}

open_notepad() { open_wine Notepad '^Untitled - Notepad$' notepad; }
wipe_notepad() { timeout 30 wine "$TEXTOF" clear Notepad; }
read_notepad() { read_wine Notepad "$1"; }
close_notepad() { close_wine Notepad; }

open_wordpad() { open_wine WORDPADTOP ' - Wine Wordpad$' "$WORDPAD"; }
wipe_wordpad() { timeout 30 wine "$TEXTOF" clear WORDPADTOP; }
read_wordpad() { read_wine WORDPADTOP "$1"; }
close_wordpad() { close_wine WORDPADTOP; }

stop_pid() { { kill -KILL "$1" && wait "$1"; } 2>/dev/null; }

# report WHAT GOT LOG_FROM: the differences, line by line and word by word,
# and the log lines of the run.
report() {
  echo "  FAIL $1"
  echo "    lines (want <, got >; \$ ends a line, \\r is CR):"
  diff <(sed -n 'l 0' "$E2E/want") <(sed -n 'l 0' "$2") | sed 's/^/      /'
  echo "    words:"
  diff <(tr ' ' '\n' <"$E2E/want") <(tr ' ' '\n' <"$2") | sed 's/^/      /'
  echo "    log of the run:"
  tail -n +"$3" "$LOG" | sed 's/^/      /'
  fails=$((fails + 1))
}

# undo_checks KIND: Backspace right after a fix gives back what was typed,
# and Backspace inside a word edits it.
undo_checks() {
  local kind=$1 got="$E2E/undo.$1"
  shows() { printf '%s' "$1" >"$E2E/undo.want" && "read_$kind" "$got" && cmp -s "$E2E/undo.want" "$got"; }
  expect_shown() {
    wait_for 20 shows "$2" && return 0
    echo "  FAIL $1 in $kind: want $(printf '%q' "$2"), got $(printf '%q' "$(cat "$got" 2>/dev/null)")"
    fails=$((fails + 1))
    return 1
  }
  "wipe_$kind"
  xdotool type --delay 60 "I beleive teh "
  expect_shown "fixes before the undo" "I believe the " || return
  xdotool key BackSpace
  expect_shown "Backspace right after a fix" "I believe teh" || return
  xdotool type --delay 60 " cat "
  expect_shown "the restored word is left alone" "I believe teh cat "
  "wipe_$kind"
  xdotool type --delay 60 "recx"
  xdotool key BackSpace
  xdotool type --delay 60 "ieve "
  expect_shown "Backspace edits the word" "receive "
}

write_config
start_app || { cat "$E2E/app.err"; exit 1; }

for kind in editor notepad wordpad; do
  paces=()
  for r in $RUNS; do [ "${r%%:*}" = "$kind" ] && paces+=("${r#*:}"); done
  [ "${#paces[@]}" -gt 0 ] || continue
  "open_$kind" || { echo "  FAIL $kind did not open"; continue; }
  for ms in "${paces[@]}"; do
    [ -n "${DELAY[$ms]:-}" ] || { echo "  FAIL no pace $ms"; fails=$((fails + 1)); continue; }
    got="$E2E/got.$kind.$ms"
    same() { "read_$kind" "$got" && cmp -s "$E2E/want" "$got"; }
    type_run() { pace=$(type_corpus "$ms"); }
    what="corpus: $kind at $ms ms a key (xdotool --delay ${DELAY[$ms]})"
    if typed_exact "$what" "wipe_$kind" type_run same; then
      echo "  $what, $pace ms a key reached: exact"
    else
      echo "  $what, $pace ms a key reached: differs"
      report "corpus typed into $kind at $ms ms a key" "$got" "$TYPED_FROM"
    fi
  done
  if [ "$kind" = notepad ]; then undo_checks notepad; fi
  "close_$kind"
done

if [ "$STRESS" != off ]; then
  if [ -z "${DELAY[$STRESS]:-}" ]; then
    echo "  FAIL no pace $STRESS"; fails=$((fails + 1))
  elif open_notepad; then
    cat "$corpus" "$corpus" "$corpus" >"$E2E/stress.txt"
    mapfile -t lines <"$E2E/stress.txt"
    expect_of "$E2E/stress.txt"
    got="$E2E/got.stress"
    wipe_notepad
    from=$(( $(wc -l <"$LOG") + 1 ))
    pace=$(type_corpus "$STRESS")
    # Waits until the text has not changed for 10 s (at most 3 minutes).
    last="" still=0
    for _ in $(seq 1 90); do
      read_notepad "$got"
      now=$(cksum <"$got" 2>/dev/null)
      if [ "$now" = "$last" ]; then still=$((still + 1)); else still=0; last=$now; fi
      cmp -s "$E2E/want" "$got" && break
      [ "$still" -ge 5 ] && break
      sleep 2
    done
    what="the corpus three times over in notepad at $STRESS ms a key (xdotool --delay ${DELAY[$STRESS]}, $pace ms a key reached)"
    # Word by word: what sentence gives, or what was typed.
    given_up=$(awk 'FNR == 1 { f++ } { for (i = 1; i <= NF; i++) w[f, ++n[f]] = $i }
      END {
        if (n[1] != n[2] || n[1] != n[3]) { print "words: want " n[1] ", typed " n[2] ", got " n[3]; exit 1 }
        for (i = 1; i <= n[1]; i++) {
          if (w[3, i] == w[1, i]) continue
          if (w[3, i] == w[2, i]) { printf "%s ", w[2, i]; continue }
          print "word " i ": want " w[1, i] ", got " w[3, i]; exit 1
        }
      }' <(tr -d '\r' <"$E2E/want") "$E2E/stress.txt" <(tr -d '\r' <"$got"))
    keys_ok=$?
    if cmp -s "$E2E/want" "$got"; then
      echo "  stress: $what: exact"
    elif [ "$keys_ok" -eq 0 ] && [ "$(tr -cd ' \r\n' <"$got")" = "$(tr -cd ' \r\n' <"$E2E/want")" ]; then
      echo "  stress: $what: every key in order; fixes given up under the load: $given_up"
    else
      echo "  stress: $what: differs ($given_up)"
      report "stress run in notepad at $STRESS ms a key" "$got" "$from"
    fi
    close_notepad
  else
    echo "  FAIL notepad did not open for the stress run"; fails=$((fails + 1))
  fi
fi

if log_has "inject failed"; then
  echo "  FAIL injection failed:"; grep -F "inject failed" "$LOG"; fails=$((fails + 1))
fi
[ "$fails" -eq 0 ] || { echo "  --- stderr"; cat "$E2E/app.err"; }
finish
