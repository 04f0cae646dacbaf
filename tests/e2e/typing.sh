# The tray program corrects what a user types into a real edit control:
# a typo closed by a space and by Enter, a sentence typed at a realistic pace
# with several typos (nothing lost, doubled or reordered), and never in a
# password field or an excluded program. A second copy only reports the
# first one.
set -u
here=$(dirname "$0")
. "$here/../wine/lib.sh"
. "$here/common.bash"

write_config ignored_editor.exe
start_app || { cat "$E2E/app.err"; exit 1; }

start_editor typing
xdotool type --delay 40 "I saw teh cat "
expect_text "typo fixed after a space" typing "I saw the cat "
xdotool type --delay 40 "thier"
xdotool key Return
expect_text "typo fixed after Enter" typing $'I saw the cat their\r\n'

clear_editor typing
type_paced "Yesterday I saw teh cat adn the dog there becuase it was lsat week, so I recieve thier letters now. It was totaly fine. "
expect_text "sentence typed at 30-60 ms a key" typing \
  "Yesterday I saw the cat and the dog there because it was last week, so I receive their letters now. It was totally fine. "

# Addresses and file names stay as typed; a word before a full stop is fixed
# once the key after the stop shows that the word ended there.
clear_editor typing
type_paced "Mail jonh.doe@gmial.com or see www.googel.com and recieve.pdf. I saw teh. Then "
expect_text "addresses and file names kept, a word before a full stop fixed" typing \
  "Mail jonh.doe@gmial.com or see www.googel.com and recieve.pdf. I saw the. Then "

# Backspace right after a fix takes it back, once; Backspace edits a word.
clear_editor typing
xdotool type --delay 40 "I beleive teh "
expect_text "fixes before an undo" typing "I believe the "
xdotool key BackSpace
xdotool type --delay 40 " cat "
expect_text "Backspace undoes the fix, which is not made again" typing "I believe teh cat "
clear_editor typing
xdotool type --delay 40 "recx"
xdotool key BackSpace
xdotool type --delay 40 "ieve "
expect_text "Backspace edits the word" typing "receive "

# Backspace back into the word before reopens it: the rest of the word is
# not a word of its own.
clear_editor typing
xdotool type --delay 40 "a d "
xdotool key BackSpace
xdotool type --delay 40 "ifferent way "
expect_text "Backspace into the word before" typing "a different way "

# A digit typed on right after a card appears is text, not a choice.
clear_editor typing
xdotool type --delay 40 "I have helo 2 dogs "
expect_text "keys typed before the card could be read" typing "I have helo 2 dogs "

# A space after a dash between words is no doubled space; a second one is.
clear_editor typing
xdotool type --delay 40 "next week - teh end -  ok "
expect_text "the space after a dash kept, a doubled one swallowed" typing "next week - the end - ok "

# Spaces that indent a line are kept.
clear_editor typing
xdotool type --delay 40 "if x:"
xdotool key Return
xdotool type --delay 40 "    return 1"
expect_text "indentation kept" typing $'if x:\r\n    return 1'

# A click made while a fix and the keys typed behind it are still going out
# lands after them: the keys typed before it stay where they were typed, the
# keys typed after it go where it points (the start of the text).
# The click stays in the same window on purpose. A click into another
# program's window cannot be checked here: Wine 8.0 routes a queued key to its
# thread's focus only when the thread reads it: the click's activation takes
# the focus from the first program before it has read the keys still queued
# there, and those find no focus and are dropped. Without this program
# running at all, 26 keys typed with xdotool (or sent with SendInput) right
# before a click into a second editor leave 2 to 6 of them in the first one
# and none in the second; Managed=Y is no better (the X focus then stays
# behind and even the keys typed afterwards reach neither editor).
clear_editor typing
xdotool type --delay 40 "because "
wid=$(xdotool search --name '^typing$' | head -1)
xdotool type --delay 0 "teh abc"
# (5, 35) in the editor's window is before the first character.
xdotool mousemove --window "$wid" 5 35 click 1
xdotool type --delay 0 "START "
expect_text "keys typed before a click land before it" typing "START because the abc"
if log_has "click held behind the keys typed before it"; then
  echo "  the click came while keys were owed: held and sent again after them"
else
  echo "  the click came after every key had gone out"
fi

start_editor secret password
xdotool type --delay 40 "teh adn "
expect_text "password field left alone" secret "teh adn "

start_editor ignored plain ignored_editor.exe
xdotool type --delay 40 "teh adn "
expect_text "excluded program left alone" ignored "teh adn "

# Back in a watched window the corrections resume.
focus_editor typing
clear_editor typing
xdotool type --delay 40 "adn "
expect_text "watched again after leaving the excluded program" typing "and "

for exe in "$HALVEX_EXE" "$HALVEX_COM"; do
  name=$(basename "$exe")
  run_cmd "$E2E/out2" "$E2E/err2" "$E2E/rc2" -- wine "$exe"
  expect_eq "$name second copy message" "HalvexAutoCorrect is already running; check the tray icon" \
    "$(tr -d '\r' <"$E2E/err2")"
  expect_eq "$name second copy status" 0 "$(cat "$E2E/rc2")"
done
kill -0 "$app_pid" 2>/dev/null || { echo "  FAIL the first copy ended"; fails=$((fails + 1)); }

if log_has "inject failed"; then
  echo "  FAIL injection failed:"; grep -F "inject failed" "$LOG"; fails=$((fails + 1))
fi
[ "$fails" -eq 0 ] || { echo "  --- log"; cat "$LOG"; echo "  --- stderr"; cat "$E2E/app.err"; }
finish
