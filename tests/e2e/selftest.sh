# selftest of the Windows build under Wine: every case passes and the
# injection probe reaches the system.
set -u
here=$(dirname "$0")
. "$here/../wine/lib.sh"
t=$(mktemp -d)
run_cmd "$t/out" "$t/err" "$t/rc" -- wine "$HALVEX_COM" selftest
expect_eq "selftest status" 0 "$(cat "$t/rc")"
grep -qx "155 cases, 0 failures" "$t/out" || { echo "  FAIL no '155 cases, 0 failures' line"; fails=$((fails + 1)); }
grep -q "SendInput accepted a synthetic event" "$t/out" || { echo "  FAIL injection probe"; fails=$((fails + 1)); }
[ "$fails" -eq 0 ] || cat "$t/out" "$t/err"
rm -rf "$t"
finish
