# The Win32 platform layer against Wine's user32/gdi32/usp10: hooks,
# injection into a real edit control, layouts, focus and caret, the card
# window, the single-instance guard, and the executable's version record,
# manifest and icon (tests/e2e/winlayer.cpp).
set -u
. "$(dirname "$0")/lib.sh"
exe="$HALVEX_BUILD/tests/e2e/halvex_winlayer.exe"
[ -f "$exe" ] || { echo "  FAIL missing $exe"; exit 1; }
t=$(mktemp -d)
app="Z:${HALVEX_EXE//\//\\}"
run_cmd "$t/out" "$t/err" "$t/rc" -- wine "$exe" "$app"
expect_eq "winlayer status" 0 "$(cat "$t/rc")"
[ "$(cat "$t/rc")" = 0 ] || { cat "$t/out" "$t/err"; }
rm -rf "$t"
finish
