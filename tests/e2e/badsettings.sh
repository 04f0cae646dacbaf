# A settings file that does not load (a stray comma after the last entry) is
# never written over: the program runs on its defaults, says so, and a card
# turned away with Esc (which saves a learned word) leaves the file as it was.
set -u
here=$(dirname "$0")
. "$here/../wine/lib.sh"
. "$here/common.bash"

mkdir -p "$CFG_DIR"
rm -f "$CFG_DIR"/*
cat >"$CFG_DIR/config.json" <<'JSON'
{
  "version": 1, "require_admin": true, "enabled": true, "mode": "balanced",
  "replacements": {"brb": "be right back"},
  "never_correct": ["halvex"],
}
JSON
cp "$CFG_DIR/config.json" "$E2E/original.json"

wine "$HALVEX_EXE" >"$E2E/app.out" 2>"$E2E/app.err" </dev/null &
app_pid=$!
start_editor bad

# The defaults do not log, so the running program is seen by what it does.
fixes() {
  clear_editor bad
  xdotool type --delay 40 "teh "
  [ "$(editor_text bad)" = "the " ]
}
wait_for 90 fixes || { echo "  FAIL the program never corrected on its defaults"; fails=$((fails + 1)); }

# mial: mail, meal, mill. Esc learns the word, which would save the settings.
clear_editor bad
xdotool key Home
xdotool type --delay 40 "mial "
if wait_for 10 card_visible; then
  xdotool key Escape
  wait_for 10 card_hidden || { echo "  FAIL card still shown after Esc"; fails=$((fails + 1)); }
else
  echo "  FAIL no card for mial"
  fails=$((fails + 1))
fi
expect_text "Esc leaves the word as typed" bad "mial "
expect_file_eq "the broken settings file is untouched" "$E2E/original.json" "$CFG_DIR/config.json"
[ ! -e "$CFG_DIR/config.json.tmp" ] || { echo "  FAIL a temporary settings file was left"; fails=$((fails + 1)); }
grep -q "settings are not saved until config.json loads again" "$E2E/app.err" || { echo "  FAIL the program did not say its settings are not saved"; fails=$((fails + 1)); }

[ "$fails" -eq 0 ] || { echo "  --- stderr"; cat "$E2E/app.err"; }
finish
