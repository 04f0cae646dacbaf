set -u
here=$(dirname "$0")
. "$here/../wine/lib.sh"
. "$here/common.bash"
TEXTOF="$HALVEX_BUILD/tests/e2e/halvex_textof.exe"
write_config
start_app || { cat "$E2E/app.err"; exit 1; }
wine notepad >/dev/null 2>&1 </dev/null &
editor_pids+=($!)
timeout 60 wine "$TEXTOF" wait Notepad 40
timeout 30 wine "$TEXTOF" front Notepad
wid=$(xdotool search --name '^Untitled - Notepad$' | head -1)
timeout 10 xdotool windowfocus --sync "$wid"
get() { rm -f "$E2E/got"; timeout 30 wine "$TEXTOF" get Notepad "$(winpath "$E2E/got")"; cat "$E2E/got"; echo; }
xdotool type --delay 50 "Hi Sam, see you tommorow."
sleep 1
xdotool mousemove --window "$wid" 8 60 click 1
sleep 1
xdotool type --delay 50 "Note: "
sleep 2; echo "--- 1:"; get
timeout 30 wine "$TEXTOF" clear Notepad
xdotool type --delay 50 "Dear Ann,"; xdotool key Return; xdotool type --delay 50 "I beleive we shoudl meet on firday."
sleep 1
xdotool mousemove --window "$wid" 300 200 click 1
sleep 1
xdotool type --delay 50 " Bye"
sleep 2; echo "--- 2:"; get
timeout 30 wine "$TEXTOF" clear Notepad
xdotool type --delay 50 "open notes.txt."
xdotool mousemove --window "$wid" 300 200 click 1
xdotool type --delay 50 " ok teh."
xdotool key Return
sleep 2; echo "--- 3:"; get
echo "--- log"; tail -30 "$LOG"
finish
