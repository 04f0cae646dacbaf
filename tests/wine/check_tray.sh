# The tray icon and its menu on the real executable: started with no verb it
# puts its icon in the notification area, its menu opens from the icon,
# "Open settings folder" shows the folder in explorer, and choosing "Quit"
# there ends the program with status 0 after the controller has stopped.
# Screenshots of the icon and of the open menu are kept in
# $HALVEX_BUILD/artifacts (or $HALVEX_ARTIFACTS).
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"

t=$(mktemp -d "${HALVEX_WINE_WORK:-/tmp}/tray.XXXXXX")
artifacts=${HALVEX_ARTIFACTS:-$HALVEX_BUILD/artifacts}
mkdir -p "$artifacts"
cfg="$CFG_DIR"
log="$cfg/autocorrect.log"
pid=""
cleanup() {
  [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null
  timeout 20 wineserver -w 2>/dev/null
  rm -rf "$t"
}
trap cleanup EXIT

fail() {
  echo "  FAIL $1"
  fails=$((fails + 1))
}

log_has() { [ -f "$log" ] && grep -qF -- "$1" "$log"; }
# The icon's red (#CF0202) is somewhere on the screen.
red_on_screen() {
  import -window root "$t/screen.png" 2>/dev/null &&
    convert "$t/screen.png" -format %c histogram:info:- 2>/dev/null | grep -qi '#CF0202'
}

x86_64-w64-mingw32-gcc -O1 -static "$here/tray_send.c" -o "$t/tray_send.exe" -luser32 ||
  { echo "  FAIL cannot build tray_send"; exit 1; }
send() { timeout 60 wine "$t/tray_send.exe" "$@"; }

write_config

wine "$HALVEX_EXE" >"$t/out" 2>"$t/err" </dev/null &
pid=$!

if ! send wait 60; then
  fail "no tray window"
  cat "$t/err"
  exit 1
fi
wait_for 60 log_has "engine live" || fail "the engine never went live"

# The icon is in the notification area.
if wait_for 20 red_on_screen; then
  cp "$t/screen.png" "$artifacts/tray-icon.png"
else
  import -window root "$artifacts/tray-icon.png" 2>/dev/null
  fail "the tray icon's red is nowhere on the screen"
fi

# "Open settings folder" (third from the bottom) shows the folder in explorer.
send open
send menu 20 >/dev/null 2>&1 || fail "the menu did not open for Open settings folder"
send keys up up up return
if send window 30 HalvexAutoCorrect; then
  send close HalvexAutoCorrect
else
  fail "no explorer window on the settings folder"
fi

# "Settings…" (fifth from the bottom, over "Start at sign-in") opens the
# settings window; closed, the tray runs on.
send open
send menu 20 >/dev/null 2>&1 || fail "the menu did not open for Settings"
send keys up up up up up return
if send window 30 "Halvex AutoCorrect settings"; then
  send close "Halvex AutoCorrect settings"
else
  fail "Settings… opened no settings window"
fi

# The menu opens from the icon; Up then Enter picks its last item, "Quit".
send open
if send menu 20; then
  sleep 0.5  # let the menu finish drawing before the picture
  import -window root "$artifacts/tray-menu.png" 2>/dev/null
else
  fail "the menu did not open"
fi
send keys up return

# The program must end by itself within a minute. (Polled rather than watched
# by a background subshell, which would share this script's exit trap.)
for _ in $(seq 1 600); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
kill -KILL "$pid" 2>/dev/null
rc=0
wait "$pid" || rc=$?
pid=""
expect_eq "exit status after Quit" 0 "$rc"
send gone 5 >/dev/null 2>&1 || fail "the tray window outlived the program"
grep -qF "running from the system tray" "$t/err" || fail "no 'running from the system tray' on stderr"
log_has "stopped words " || fail "no 'stopped' line in the log"
[ "$(grep -c "stopped words " "$log" 2>/dev/null)" = 1 ] || fail "the log holds more than one 'stopped' line"

if [ "$fails" -ne 0 ]; then
  echo "  stderr of the program:"
  sed 's/^/    /' "$t/err"
  [ -f "$log" ] && { echo "  log:"; sed 's/^/    /' "$log"; }
fi
finish
