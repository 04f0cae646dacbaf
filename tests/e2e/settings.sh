# The settings window of the running tray program, opened by a second start
# of the program and used with the keyboard alone: a word never to correct
# and a replacement added, a bad replacement refused, an excluded program
# removed, the window closed with Esc; config.json then holds exactly those
# changes, and the running program applies the new replacement at once, in
# Wine's Notepad and in the test editor.
set -u
here=$(dirname "$0")
. "$here/../wine/lib.sh"
. "$here/common.bash"

TEXTOF="$HALVEX_BUILD/tests/e2e/halvex_textof.exe"

write_config
start_app || { cat "$E2E/app.err"; exit 1; }
# A second start finds the running copy, asks it for its settings window and ends.
timeout 60 wine "$HALVEX_EXE" >"$E2E/second.out" 2>"$E2E/second.err" </dev/null
expect_eq "the second start ends at once, successfully" 0 "$?"
window_id() { xdotool search --onlyvisible --name '^Halvex AutoCorrect settings$' 2>/dev/null | head -1; }
window_open() { [ -n "$(window_id)" ]; }
window_gone() { ! window_open; }
if ! wait_for 30 window_open; then
  echo "  FAIL the second start did not open the settings window"
  cat "$E2E/second.err" "$E2E/app.err"
  exit 1
fi
timeout 10 xdotool windowfocus --sync "$(window_id)"
sleep 1

keys() { xdotool key --delay 80 "$@"; sleep 0.3; }
typed() { xdotool type --delay 60 -- "$1"; sleep 0.3; }

# Tab order from the mode list, where the window opens: the eight on/off
# settings, start at sign-in, then the field of the words never corrected.
keys Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab
typed "Isfahan"
keys Return
# On past its add button, its list, its remove button, the programs' field
# and two buttons to the programs' list: the second one removed with Delete.
keys Tab Tab Tab Tab Tab Tab Tab
keys Home Down Delete
# Past the remove button to the replacement's two fields.
keys Tab Tab
typed "brb"
keys Tab
typed "be right back"
keys Return
# A replacement equal to its word is refused and changes nothing.
keys shift+Tab
typed "teh"
keys Tab
typed "teh"
keys Return
# Alt+W: back to the words' field by its access key.
keys alt+w
typed "Shiraz"
keys Return
keys Escape

if ! wait_for 20 window_gone; then
  echo "  FAIL Esc did not close the settings window"
  fails=$((fails + 1))
fi
kill -0 "$app_pid" 2>/dev/null || { echo "  FAIL the tray program ended with its settings window"; exit 1; }

read_back() {
  python3 - "$CFG_DIR/config.json" <<'PY'
import json, sys
c = json.load(open(sys.argv[1], encoding="utf-8"))
print(json.dumps({"never_correct": c.get("never_correct"), "replacements": c.get("replacements"),
                  "ignore_processes": c.get("ignore_processes")}, sort_keys=True))
PY
}
expect_eq "config.json after the window" \
  '{"ignore_processes": ["mstsc.exe", "cmd.exe", "conhost.exe"], "never_correct": ["isfahan", "shiraz"], "replacements": {"brb": "be right back"}}' \
  "$(read_back)"

# The running program applies the new replacement without a restart: in
# Wine's Notepad, then in the test editor.
wine notepad >/dev/null 2>&1 </dev/null &
editor_pids+=($!)
timeout 60 wine "$TEXTOF" wait Notepad 40 || { echo "  FAIL Notepad did not open"; exit 1; }
timeout 30 wine "$TEXTOF" front Notepad
wid=$(xdotool search --name '^Untitled - Notepad$' | head -1)
[ -n "$wid" ] && timeout 10 xdotool windowfocus --sync "$wid"
notepad_text() { rm -f "$E2E/got" && timeout 30 wine "$TEXTOF" get Notepad "$(winpath "$E2E/got")"; }
notepad_shows() { notepad_text && [ "$(cat "$E2E/got")" = "$1" ]; }
# Notepad may not take keys at once: a probe letter first, until it shows.
probe_shown() { xdotool key x && wait_for 3 notepad_shows x; }
wait_for 20 probe_shown || { echo "  FAIL the keys do not reach Notepad"; exit 1; }
timeout 30 wine "$TEXTOF" clear Notepad
xdotool type --delay 60 "see you brb "
if ! wait_for 20 notepad_shows "see you be right back "; then
  echo "  FAIL Notepad holds: $(cat "$E2E/got" 2>/dev/null)"
  fails=$((fails + 1))
fi

start_editor replaced
xdotool type --delay 40 "see you brb "
expect_text "the new replacement typed" replaced "see you be right back "
stop_app
finish
