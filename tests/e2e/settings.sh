# The settings window, used with the keyboard alone: a word never to correct
# and a replacement added, a bad replacement refused, an excluded program removed,
# the window closed with Esc; config.json then holds exactly those changes,
# and the tray program started on it applies the new replacement.
set -u
here=$(dirname "$0")
. "$here/../wine/lib.sh"
. "$here/common.bash"

write_config
wine "$HALVEX_EXE" --test-settings-window >"$E2E/window.out" 2>"$E2E/window.err" </dev/null &
window_pid=$!
window_id() { xdotool search --onlyvisible --name '^Halvex AutoCorrect settings$' 2>/dev/null | head -1; }
window_open() { [ -n "$(window_id)" ]; }
if ! wait_for 30 window_open; then
  echo "  FAIL the settings window did not open"
  cat "$E2E/window.err"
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

if ! wait_for 20 bash -c "! kill -0 $window_pid 2>/dev/null"; then
  echo "  FAIL Esc did not close the settings window"
  fails=$((fails + 1))
  kill -KILL "$window_pid" 2>/dev/null
fi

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

# The tray program on the saved settings applies the new replacement.
start_app || { cat "$E2E/app.err"; exit 1; }
start_editor replaced
xdotool type --delay 40 "see you brb "
expect_text "the new replacement typed" replaced "see you be right back "
stop_app
finish
