# The command-line verbs of the Windows build: exact output and exit status,
# both from the GUI executable (which borrows the caller's console) and from
# its console twin.
set -u
. "$(dirname "$0")/lib.sh"
golden="$HALVEX_BUILD/golden"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$HALVEX_BUILD/CMakeCache.txt")
t=$(mktemp -d)

for exe in "$HALVEX_EXE" "$HALVEX_COM"; do
  name=$(basename "$exe")
  run_cmd "$t/out" "$t/err" "$t/rc" -- wine "$exe" version
  expect_eq "$name version stdout" "HalvexAutoCorrect $version" "$(cat "$t/out")"
  expect_eq "$name version status" 0 "$(cat "$t/rc")"
  expect_file_eq "$name version bytes" <(printf 'HalvexAutoCorrect %s\n' "$version") "$t/out"

  run_cmd "$t/out" "$t/err" "$t/rc" -- wine "$exe" help extra
  expect_file_eq "$name help stderr" "$golden/help.txt" "$t/err"
  expect_eq "$name help stdout empty" "" "$(cat "$t/out")"
  expect_eq "$name help status" 0 "$(cat "$t/rc")"

  run_cmd "$t/out" "$t/err" "$t/rc" -- wine "$exe" Explain
  expect_file_eq "$name unknown verb stderr" <(printf 'unknown mode: Explain\n'; cat "$golden/help.txt") "$t/err"
  expect_eq "$name unknown verb status" 2 "$(cat "$t/rc")"

  # Non-ASCII arguments survive the trip through the wide-character entry point.
  run_cmd "$t/out" "$t/err" "$t/rc" -- wine "$exe" "کتاب"
  expect_eq "$name persian verb stderr" "unknown mode: کتاب" "$(head -1 "$t/err")"
done
rm -rf "$t"
finish
