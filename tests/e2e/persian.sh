# A Persian paragraph typed into Wine's Notepad at a steady pace with the X
# keyboard switched to Persian (ISIRI 9147, `setxkbmap ir`): xdotool presses
# the real keys of the Persian layout, so the program reads every character
# through the layout as it would on a Persian keyboard, and the keys typed
# while a fix is being typed are held and sent again behind it. Notepad must
# end up holding exactly the paragraph as a Persian writer expects it:
# half-spaces in the verb prefixes, the plural and the endings after a silent
# heh, the comparative joined, and "ماه می" (the month) left alone, before a
# noun and before است; a suffix typed apart joined, عا typed for آ, ام
# joined without its alef after a consonant.
#
# Wine 8 has no table of its own for this layout: it gives each Persian key a
# virtual key and scan code of its own (0x81/0x85 for ر, 0xF1/0x7B for ا, ...),
# and its key scan finds no key for the Persian letters, so a held letter goes
# out again as its character. (Were the map not in force, as when the X
# server starts over and drops it, xdotool would bind every letter in turn to
# one spare key code, which no replay can read back: tests/wine/run keeps the
# server from starting over.)
#
# Notepad gets the paragraph at 50 ms a key; the test editor gets it in a
# burst at 5 ms a key, so that letters, not only the delimiters' releases,
# are typed while fixes are and come back from the gate.
set -u
here=$(dirname "$0")
. "$here/../wine/lib.sh"
. "$here/common.bash"

TEXTOF="$HALVEX_BUILD/tests/e2e/halvex_textof.exe"

# Each character by the keysym that ISIRI 9147 (xkb symbols "ir") puts on a
# key: xdotool finds that key in the current map and presses its real key code
# (with Shift for the second level: آ, ژ, the tanween).
declare -A KEY=(
  [ض]=Arabic_dad [ص]=Arabic_sad [ث]=Arabic_theh [ق]=Arabic_qaf [ف]=Arabic_feh [غ]=Arabic_ghain
  [ع]=Arabic_ain [ه]=Arabic_heh [خ]=Arabic_khah [ح]=Arabic_hah [ج]=Arabic_jeem [چ]=Arabic_tcheh
  [ش]=Arabic_sheen [س]=Arabic_seen [ی]=Farsi_yeh [ب]=Arabic_beh [ل]=Arabic_lam [ا]=Arabic_alef
  [ت]=Arabic_teh [ن]=Arabic_noon [م]=Arabic_meem [ک]=Arabic_keheh [گ]=Arabic_gaf [ظ]=Arabic_zah
  [ط]=Arabic_tah [ز]=Arabic_zain [ر]=Arabic_ra [ذ]=Arabic_thal [د]=Arabic_dal [پ]=Arabic_peh
  [و]=Arabic_waw [آ]=Arabic_maddaonalef [ژ]=Arabic_jeh [ً]=Arabic_fathatan [.]=period [" "]=space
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

# type_persian MS TEXT: types TEXT at MS milliseconds a key, without waiting
# for the fixes.
type_persian() {
  local keys
  keys_of "$2" || return 1
  xdotool key --delay "$1" "${keys[@]}"
}

# No tanween on a lam-alef ("مثلاً"): Wine's Notepad stops answering on it,
# with or without the program running.
typed="من هر روز به مدرسه می روم و کتاب هایم را می برم. دیروز خسته تر از امروز بودم. خانه ی ما بزرگ تر است. در ماه می سفر کردم. تولد او در ماه می است. عاقا هنر مند است و نمیتوانم بیایم. من خوشحال ام. برادرم موهندس است. ذتااً هتماً. عمدن نیامدم. "
Z=$'\u200c'
want="من هر روز به مدرسه می${Z}روم و کتاب${Z}هایم را می${Z}برم. دیروز خسته${Z}تر از امروز بودم. خانه${Z}ی ما بزرگتر است. در ماه می سفر کردم. تولد او در ماه می است. آقا هنرمند است و نمی${Z}توانم بیایم. من خوشحالم. برادرم مهندس است. ذاتاً حتماً. عمداً نیامدم. "

setxkbmap ir || { echo "  FAIL setxkbmap ir"; exit 1; }
# The map must be in force before Wine reads it: a key code of the ir map.
map_is_ir() { xkbcomp -xkb "$DISPLAY" - 2>/dev/null | grep -q Arabic_alef; }
wait_for 10 map_is_ir || { echo "  FAIL the X server did not take the ir map"; exit 1; }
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

# Notepad may not take keys yet: a probe letter and a space go first, until
# Notepad shows them, and are then wiped.
probe_shown() { xdotool key shift Arabic_alef space && wait_for 3 ends_with "ا "; }
wait_for 20 probe_shown || { echo "  FAIL the Persian keys do not reach Notepad"; exit 1; }
printf '%s' "$want" >"$E2E/want"
shows() { rm -f "$E2E/got" && timeout 30 wine "$TEXTOF" get Notepad "$(winpath "$E2E/got")" && cmp -s "$E2E/want" "$E2E/got"; }
wipe_notepad() { timeout 30 wine "$TEXTOF" clear Notepad; }
type_slowly() { type_persian 50 "$typed"; }
if ! typed_exact Notepad wipe_notepad type_slowly shows; then
  echo "  FAIL Notepad holds:"
  echo "    got  $(cat "$E2E/got" 2>/dev/null)"
  echo "    want $want"
  diff <(tr ' ' '\n' <"$E2E/want") <(tr ' ' '\n' <"$E2E/got") | sed 's/^/      /'
  fails=$((fails + 1))
fi

# The same paragraph into the test editor (its own window class and message loop).
if start_editor persian; then
  editor_shows() { editor_text persian >"$E2E/got" && cmp -s "$E2E/want" "$E2E/got"; }
  wipe_editor() { clear_editor persian; }
  type_burst() { type_persian 5 "$typed"; }
  typed_exact "test editor" wipe_editor type_burst editor_shows ||
    expect_file_eq "the paragraph exact in the test editor" "$E2E/want" "$E2E/got"
fi
[ "$fails" -eq 0 ] || { echo "  --- log"; cat "$LOG"; }
finish
