# AltGr through the X server: what a low-level hook receives for an AltGr
# chord under Wine (tests/e2e/keyprobe.c), and text typed with AltGr layouts
# (US-International, German, Polish) into an edit control while the tray
# program runs comes out exact.
#
# What Wine 8.0 hands the hook (these logs, kept with HALVEX_PROBE_LOG): for
# the right Alt key of an AltGr layout (X's ISO_Level3_Shift) one key-down of
# a virtual key Wine makes up for it (0xE3, 0xE4: whichever is free; scan
# 0x63 to 0x68; flags 0; WM_KEYDOWN), never a left Ctrl; the character key
# after it comes without modifiers, and X's level 3 types the character. While
# the X keymap still has Alt_R there, the key is VK_RMENU (extended, as
# WM_SYSKEYDOWN) and the AltGr key types nothing. Wine's GetKeyboardLayout
# stays 0x04090409 and its ToUnicodeEx gives no character for Ctrl+Alt.
#
# Wine picks up an X keymap change a moment after setxkbmap returns, with
# nothing to wait on. Seen failing 2 runs in 5 while the X server still
# started over whenever its last client left (tests/wine/run now keeps it
# with -noreset): "teh caf" typed after the switch from pl back to us intl
# came out "the ©á" + "fé the", the first two keys after the fix still at
# AltGr's level; 10 runs in 10 pass since. HALVEX_WINE_ALTGR=0 skips it.
#
# HALVEX_PROBE_LOG=DIR keeps the probe's logs there (one file per layout).
set -u
if [ "${HALVEX_WINE_ALTGR:-}" = 0 ]; then
  echo "  altgr: skipped (HALVEX_WINE_ALTGR=0)"
  exit 0
fi
here=$(dirname "$0")
. "$here/../wine/lib.sh"
. "$here/common.bash"

PROBE_EXE="$HALVEX_BUILD/tests/e2e/halvex_keyprobe.exe"
[ -f "$PROBE_EXE" ] || { echo "  FAIL missing $PROBE_EXE"; exit 1; }
trap 'setxkbmap us >/dev/null 2>&1; e2e_cleanup' EXIT

# layout NAME: the X keyboard layout ("us intl" is layout us, variant intl).
layout() {
  # shellcheck disable=SC2086
  setxkbmap $1 -option lv3:ralt_switch
}

# altgr KEY...: each key pressed with AltGr held: the right Alt key by its
# key code (108, <RALT>), which these layouts make ISO_Level3_Shift. (Asked by
# its name, ISO_Level3_Shift, xdotool may bind the name to a spare key code,
# which is no modifier of the X server.)
altgr() {
  local k
  for k in "$@"; do xdotool keydown 108 key --delay 40 "$k" keyup 108; done
}

# probe NAME LAYOUT KEYS WANT: what the hook hears and the edit types for KEYS
# pressed with AltGr under LAYOUT. A first run that went by the old keymap
# (the first switch after the prefix started often does) is run once more.
probe() {
  probe_once "$@" && return
  rm -f "$E2E/probe-$1.log"
  probe_once "$@" || expect_eq "probe $1: the edit typed" "text=$4" "$(grep '^text=' "$E2E/probe-$1.log" | tr -d '\r')"
}

probe_once() {
  local name=$1 lay=$2 keys=$3 want=$4 out="$E2E/probe-$1.log"
  layout "$lay"
  wine "$PROBE_EXE" "$(winpath "$out")" 4000 >"$E2E/probe.out" 2>/dev/null </dev/null &
  local pid=$!
  wait_for 30 grep -qs ready "$E2E/probe.out" || { echo "  FAIL probe $name did not start"; fails=$((fails + 1)); return 0; }
  wait_for 10 xdotool search --onlyvisible --name '^keyprobe$' >/dev/null
  local wid
  wid=$(xdotool search --onlyvisible --name '^keyprobe$' | head -1)
  [ -n "$wid" ] && timeout 10 xdotool windowactivate --sync "$wid" 2>/dev/null
  [ -n "$wid" ] && timeout 10 xdotool windowfocus --sync "$wid"
  # shellcheck disable=SC2086
  altgr $keys
  wait "$pid"
  if [ -n "${HALVEX_PROBE_LOG:-}" ]; then
    mkdir -p "$HALVEX_PROBE_LOG"
    cat "$out" >>"$HALVEX_PROBE_LOG/$name.log"
  fi
  [ "$(grep '^text=' "$out" | tr -d '\r')" = "text=$want" ]
}

probe us-intl "us intl" "e a n" "éáñ"
probe de de "q e" "@€"
probe pl pl "a l" "ął"

# With the tray program running, text with AltGr characters is left exact.
write_config
start_app || { cat "$E2E/app.err"; exit 1; }
start_editor altgr

layout "us intl"
xdotool type --delay 40 "caf"
altgr e
xdotool type --delay 40 " r"
altgr e
xdotool type --delay 40 "sum"
altgr e
xdotool type --delay 40 " 5 "
altgr 5
xdotool type --delay 40 " "
expect_text "US-International AltGr text exact" altgr "café résumé 5 € "

clear_editor altgr
layout de
xdotool type --delay 40 "user"
altgr q
xdotool type --delay 40 "host "
expect_text "German AltGr text exact" altgr "user@host "

clear_editor altgr
layout pl
xdotool type --delay 40 "za"
altgr z o l c
xdotool type --delay 40 " "
expect_text "Polish AltGr text exact" altgr "zażółć "

# A typo beside a word with an AltGr character is fixed, and the fix erases
# the typo alone. Wine's hook never learns which character the AltGr key
# typed, so the word holding it is left alone and the words around it are
# still watched.
# These two follow a switch of the X keymap that Wine may not have taken in
# yet, with nothing to wait on (above). Seen since -noreset: "the cáfé the"
# (keys after the fix still at AltGr's level, in a full run) and "the cafe
# the" (the AltGr key not yet a level key, in a run of this script alone, 1 in
# 7). A step that comes out otherwise is typed once more, and says what it saw.
typed_after_switch() {
  local what=$1 want=$2 type=$3
  printf '%s' "$want" >"$E2E/want"
  $type
  wait_for 8 editor_shows_want altgr && return 0
  echo "  $what: came out $(printf '%q' "$(cat "$E2E/got")"); typed again"
  clear_editor altgr
  $type
  expect_text "$what" altgr "$want"
}
us_typos() {
  xdotool type --delay 40 "teh caf"
  altgr e
  xdotool type --delay 40 " teh "
}
de_typo() {
  xdotool type --delay 40 "user"
  altgr q
  xdotool type --delay 40 "host adn "
}

clear_editor altgr
layout "us intl"
typed_after_switch "US-International: typos beside an AltGr word fixed" "the café the " us_typos

clear_editor altgr
layout de
typed_after_switch "German: a typo after user@host fixed" "user@host and " de_typo

if log_has "inject failed"; then
  echo "  FAIL injection failed:"; grep -F "inject failed" "$LOG"; fails=$((fails + 1))
fi
[ "$fails" -eq 0 ] || { echo "  --- log"; cat "$LOG"; echo "  --- stderr"; cat "$E2E/app.err"; }
finish
