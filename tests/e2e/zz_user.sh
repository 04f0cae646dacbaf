# ad-hoc user session (not committed)
set -u
here=$(dirname "$0")
. "$here/../wine/lib.sh"
. "$here/common.bash"
TEXTOF="$HALVEX_BUILD/tests/e2e/halvex_textof.exe"
write_config
start_app || { cat "$E2E/app.err"; exit 1; }
wine notepad >/dev/null 2>&1 </dev/null &
wine_pid=$!
timeout 60 wine "$TEXTOF" wait Notepad 40
timeout 30 wine "$TEXTOF" front Notepad
wid=$(xdotool search --name '^Untitled - Notepad$' | head -1)
[ -n "$wid" ] && timeout 10 xdotool windowfocus --sync "$wid"
sleep 1
ty() { local line=$1 i; for ((i=0;i<${#line};i++)); do xdotool type --delay 0 -- "${line:$i:1}"; sleep 0.0$((RANDOM%5+4)); done; }
# 1. Caps Lock on
xdotool key Caps_Lock; ty "teh helloe wrold ok. "; xdotool key Caps_Lock; xdotool key Return
# 2. arrow back into a word and type a letter, then space at the end
ty "the cat sat"; xdotool key Left Left; ty "x"; xdotool key End; ty " on teh mat"; xdotool key Return
# 3. ctrl+a then type replaces all? (skip: would wipe) -- Home then type
ty "world"; xdotool key Home; ty "hello "; xdotool key End; ty " adn more "; xdotool key Return
# 4. shift+arrow selection then typing over it
ty "I like tea"; xdotool key shift+Left shift+Left shift+Left; ty "coffe "; xdotool key Return
# 5. numpad digits and keypad period
ty "pay "; xdotool key KP_1 KP_2 KP_Decimal KP_5; ty " dolars now "; xdotool key Return
# 6. ctrl+backspace deletes previous word then retype
ty "the big dgo"; xdotool key ctrl+BackSpace; ty "dog wiht a bone "; xdotool key Return
sleep 2
rm -f "$E2E/got"; timeout 30 wine "$TEXTOF" get Notepad "$(winpath "$E2E/got")"
echo "---- Notepad holds:"; cat "$E2E/got"; echo; echo "----"
echo "---- log tail:"; tail -25 "$LOG" 2>/dev/null
stop_app
kill $wine_pid 2>/dev/null
exit 0
