# A Persian paragraph typed into Wine's Notepad with the X keyboard switched to
# Persian (ISIRI 9147, `setxkbmap ir`): xdotool presses the keys of the
# Persian keysyms, so the program reads every character through the X
# keyboard as Wine hands it over. Notepad must end up holding exactly the
# paragraph as a Persian writer expects it: half-spaces in the verb prefixes,
# the plural and the endings after a silent heh, the comparative joined, and
# "ماه می" (the month) left alone.
#
# What the keys are under this Xvfb (logged per key through the hook): the
# server does not take the ir map (setxkbmap returns 0, the key codes still
# type the US letters), so xdotool binds each Persian keysym to a spare key
# code for that one press. Every letter then reaches the hook as the same key
# (virtual key 0xDF, scan code 0x60) that the layout has no character of its
# own for, and Wine reads that key as whichever letter xdotool bound last.
set -u
here=$(dirname "$0")
. "$here/../wine/lib.sh"
. "$here/common.bash"

TEXTOF="$HALVEX_BUILD/tests/e2e/halvex_textof.exe"

# Each character by the keysym that ISIRI 9147 (xkb symbols "ir") puts on a
# key: xdotool presses the key that has it in the current map (with Shift for
# the second level: آ, ژ), or binds it to a spare key code when none has.
declare -A KEY=(
  [ض]=Arabic_dad [ص]=Arabic_sad [ث]=Arabic_theh [ق]=Arabic_qaf [ف]=Arabic_feh [غ]=Arabic_ghain
  [ع]=Arabic_ain [ه]=Arabic_heh [خ]=Arabic_khah [ح]=Arabic_hah [ج]=Arabic_jeem [چ]=Arabic_tcheh
  [ش]=Arabic_sheen [س]=Arabic_seen [ی]=Farsi_yeh [ب]=Arabic_beh [ل]=Arabic_lam [ا]=Arabic_alef
  [ت]=Arabic_teh [ن]=Arabic_noon [م]=Arabic_meem [ک]=Arabic_keheh [گ]=Arabic_gaf [ظ]=Arabic_zah
  [ط]=Arabic_tah [ز]=Arabic_zain [ر]=Arabic_ra [ذ]=Arabic_thal [د]=Arabic_dal [پ]=Arabic_peh
  [و]=Arabic_waw [آ]=Arabic_maddaonalef [ژ]=Arabic_jeh [.]=period [" "]=space
)

# keys_of TEXT: the keysyms of TEXT's characters into the array keys.
keys_of() {
  local text=$1 i c
  keys=()
  for ((i = 0; i < ${#text}; i++)); do
    c=${text:i:1}
    [ -n "${KEY[$c]:-}" ] || { echo "  FAIL no key for $(printf '%q' "$c")"; fails=$((fails + 1)); return 1; }
    keys+=("${KEY[$c]}")
  done
}

notepad_text() { rm -f "$E2E/got" && timeout 30 wine "$TEXTOF" get Notepad "$(winpath "$E2E/got")"; }
ends_with() { notepad_text && [[ $(cat "$E2E/got" 2>/dev/null; printf x) == *"$1"x ]]; }

# type_persian TEXT: types TEXT a word at a time, each word with the space or
# full stop after it, 50 ms a key; after each delimiter it waits until Notepad
# shows that delimiter last, which it does again once a fix has been typed.
# Typed on without waiting, a letter pressed while a fix is typed reaches the
# hook late, after xdotool has bound the spare key code to the next letter:
# Wine then reads it, and types its replay, as that next letter ("را" comes
# out "رم"), whether it is sent again by its key or as the character the hook
# read. A real keyboard (and a Wine that started with a Persian map, whose
# keys come with virtual keys of their own) has no such shared key.
type_persian() {
  local rest=$1 word keys
  while [ -n "$rest" ]; do
    word=${rest%%[ .]*}
    word=${rest:0:${#word}+1}
    rest=${rest:${#word}}
    keys_of "$word" || return 1
    xdotool key --delay 50 "${keys[@]}"
    wait_for 10 ends_with "${word: -1}" || { echo "  FAIL Notepad did not show the end of: $word"; fails=$((fails + 1)); return 1; }
  done
}

typed="من هر روز به مدرسه می روم و کتاب هایم را می برم. دیروز خسته تر از امروز بودم. خانه ی ما بزرگ تر است. در ماه می سفر کردم. "
Z=$'\u200c'
want="من هر روز به مدرسه می${Z}روم و کتاب${Z}هایم را می${Z}برم. دیروز خسته${Z}تر از امروز بودم. خانه${Z}ی ما بزرگتر است. در ماه می سفر کردم. "

setxkbmap ir || { echo "  FAIL setxkbmap ir"; exit 1; }
restore_layout() { setxkbmap us; }
trap 'restore_layout; e2e_cleanup' EXIT

write_config
start_app || { cat "$E2E/app.err"; exit 1; }

wine notepad >/dev/null 2>&1 </dev/null &
editor_pids+=($!)
timeout 60 wine "$TEXTOF" wait Notepad 40 || { echo "  FAIL Notepad did not open"; exit 1; }
timeout 30 wine "$TEXTOF" front Notepad
wid=$(xdotool search --name '^Untitled - Notepad$' | head -1)
[ -n "$wid" ] && timeout 10 xdotool windowfocus --sync "$wid"

# Wine takes in the Persian key map with the first key event it sees, and
# Notepad may not take keys yet: a probe letter and a space go first, until
# Notepad shows them, and are then wiped.
probe_shown() { xdotool key shift Arabic_alef space && wait_for 3 ends_with "ا "; }
wait_for 20 probe_shown || { echo "  FAIL the Persian keys do not reach Notepad"; exit 1; }
timeout 30 wine "$TEXTOF" clear Notepad
type_persian "$typed"
printf '%s' "$want" >"$E2E/want"
shows() { rm -f "$E2E/got" && timeout 30 wine "$TEXTOF" get Notepad "$(winpath "$E2E/got")" && cmp -s "$E2E/want" "$E2E/got"; }
if ! wait_for 20 shows; then
  echo "  FAIL Notepad holds:"
  echo "    got  $(cat "$E2E/got" 2>/dev/null)"
  echo "    want $want"
  diff <(tr ' ' '\n' <"$E2E/want") <(tr ' ' '\n' <"$E2E/got") | sed 's/^/      /'
  fails=$((fails + 1))
fi
[ "$fails" -eq 0 ] || { echo "  --- log"; cat "$LOG"; }
finish
