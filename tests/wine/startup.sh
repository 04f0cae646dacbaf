#!/usr/bin/env bash
# "startup on|off|status" against the registry and the Task Scheduler of a
# Wine prefix. Wine's user is an administrator and its programs run elevated,
# so the settings' require_admin picks the way: false, the Run value; true,
# the scheduled task. Wine registers, finds and deletes the task (its file
# under system32\tasks) but keeps neither its trigger nor its command, and
# never runs it: that it starts the program elevated at sign-in, and the UAC
# prompt of an unelevated "on", only Windows can show.
#   usage: tests/wine/startup.sh [path of HalvexAutoCorrect.exe]
# Runs inside an initialised WINEPREFIX with a DISPLAY, as tests/wine/run sets
# up; without an argument it takes $HALVEX_EXE.
set -u
. "$(dirname "$0")/lib.sh"

exe=${1:-${HALVEX_EXE:?usage: startup.sh <HalvexAutoCorrect.exe>}}
run_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Run'
t=$(mktemp -d)
trap 'rm -rf "$t"' EXIT

startup() { run_cmd "$t/out" "$t/err" "$t/rc" -- wine "$1" startup "${@:2}"; }
out() { cat "$t/out"; }
err() { cat "$t/err"; }
rc() { cat "$t/rc"; }

# The value as "TYPE DATA", or nothing when there is none.
reg_value() {
  timeout 60 wine reg query "$run_key" /v HalvexAutoCorrect 2>/dev/null | tr -d '\r' |
    sed -n 's/^ *HalvexAutoCorrect *\(REG_[A-Z_]*\) *\(.*\)$/\1 \2/p'
}
reg_lines() {
  timeout 60 wine reg query "$run_key" 2>/dev/null | tr -d '\r' | grep -c '^ *HalvexAutoCorrect ' || true
}
reg_delete() { timeout 60 wine reg delete "$run_key" /v HalvexAutoCorrect /f >/dev/null 2>&1 || true; }

winpath=$(timeout 60 winepath -w "$exe" | tr -d '\r')
reg_delete

# require_admin in a fresh settings file.
set_require_admin() {
  write_config
  sed -i "s/\"require_admin\": [a-z]*/\"require_admin\": $1/" "$CFG_DIR/config.json"
}
set_require_admin false

# Nothing registered yet.
startup "$exe"
expect_eq "no argument means status" "disabled" "$(out)"
expect_eq "status exit" 0 "$(rc)"
startup "$exe" off
expect_eq "off without a value" "will not start at sign-in" "$(out)"
expect_eq "off without a value exit" 0 "$(rc)"

# Registering stores the quoted path of the executable.
startup "$exe" on
expect_eq "on stdout" "starts at sign-in" "$(out)"
expect_eq "on stderr" "" "$(err)"
expect_eq "on exit" 0 "$(rc)"
expect_eq "registry value" "REG_SZ \"$winpath\" --sign-in" "$(reg_value)"
startup "$exe" status
expect_eq "status after on" "enabled" "$(out)"
expect_eq "status after on exit" 0 "$(rc)"
startup "$exe" on
expect_eq "on twice exit" 0 "$(rc)"
expect_eq "on twice leaves one value" 1 "$(reg_lines)"

# Wrong sub-commands are usage errors and leave the value alone.
startup "$exe" ON
expect_eq "ON stdout" "" "$(out)"
expect_eq "ON stderr" "usage: HalvexAutoCorrect startup on|off|status" "$(err)"
expect_eq "ON exit" 2 "$(rc)"
expect_eq "value after ON" "REG_SZ \"$winpath\" --sign-in" "$(reg_value)"

# A stale path still reads as enabled.
mkdir -p "$t/moved"
cp "$exe" "$t/moved/HalvexAutoCorrect.exe"
movedpath=$(timeout 60 winepath -w "$t/moved/HalvexAutoCorrect.exe" | tr -d '\r')
startup "$t/moved/HalvexAutoCorrect.exe" on
expect_eq "on from the copy" "REG_SZ \"$movedpath\" --sign-in" "$(reg_value)"
rm -rf "$t/moved"
startup "$exe" status
expect_eq "status with a stale path" "enabled" "$(out)"

# Off removes the value; a second off still succeeds.
startup "$exe" off
expect_eq "off stdout" "will not start at sign-in" "$(out)"
expect_eq "off exit" 0 "$(rc)"
expect_eq "value after off" "" "$(reg_value)"
startup "$exe" off
expect_eq "off twice stdout" "will not start at sign-in" "$(out)"
expect_eq "off twice exit" 0 "$(rc)"
startup "$exe" status
expect_eq "status after off" "disabled" "$(out)"

# A value of that name that is not a string reads as disabled; on replaces it.
timeout 60 wine reg add "$run_key" /v HalvexAutoCorrect /t REG_DWORD /d 5 /f >/dev/null 2>&1
expect_eq "number planted" "REG_DWORD" "$(reg_value | cut -d' ' -f1)"
startup "$exe" status
expect_eq "status with a number" "disabled" "$(out)"
startup "$exe" on
expect_eq "on over a number exit" 0 "$(rc)"
expect_eq "on over a number" "REG_SZ \"$winpath\" --sign-in" "$(reg_value)"
startup "$exe" status
expect_eq "status after overwrite" "enabled" "$(out)"

# Run through the console twin, the windowed program beside it is registered.
com=${HALVEX_COM:-${exe%.exe}.com}
if [ -f "$com" ]; then
  startup "$com" on
  expect_eq "on through .com exit" 0 "$(rc)"
  expect_eq "on through .com stdout" "starts at sign-in" "$(out)"
  expect_eq "on through .com registers the .exe" "REG_SZ \"$winpath\" --sign-in" "$(reg_value)"
  # A console twin without the windowed program beside it registers nothing.
  mkdir -p "$t/alone"
  cp "$com" "$t/alone/HalvexAutoCorrect.com"
  reg_delete
  startup "$t/alone/HalvexAutoCorrect.com" on
  expect_eq "lone .com exit" 1 "$(rc)"
  expect_eq "lone .com leaves no value" "" "$(reg_value)"
fi

reg_delete

# --- the scheduled task --------------------------------------------------------
tasks="$WINEPREFIX/drive_c/windows/system32/tasks"
task_file="$tasks/HalvexAutoCorrect (${USER:-$(id -un)})"
task_count() { find "$tasks" -maxdepth 1 -iname 'HalvexAutoCorrect*' 2>/dev/null | wc -l; }

# A program the user could replace is never made a task: outside Program
# Files an administrator whose settings ask for the rights gets the Run value.
set_require_admin true
startup "$exe" on
expect_eq "unprotected place on stdout" "starts at sign-in" "$(out)"
expect_eq "unprotected place makes no task" 0 "$(task_count)"
expect_eq "unprotected place writes the Run value" "REG_SZ \"$winpath\" --sign-in" "$(reg_value)"
startup "$exe" off
expect_eq "unprotected place off" "" "$(reg_value)"

# Installed under Program Files, where only administrators may write.
protected_dir="$WINEPREFIX/drive_c/Program Files/HalvexAutoCorrect"
mkdir -p "$protected_dir"
cp "$exe" "$protected_dir/HalvexAutoCorrect.exe"
exe="$protected_dir/HalvexAutoCorrect.exe"
winpath=$(timeout 60 winepath -w "$exe" | tr -d '\r')

startup "$exe" status
expect_eq "status before the task" "disabled" "$(out)"
startup "$exe" on
expect_eq "task on stdout" "starts at sign-in with administrator rights (scheduled task)" "$(out)"
expect_eq "task on stderr" "" "$(err)"
expect_eq "task on exit" 0 "$(rc)"
expect_eq "task registered" yes "$([ -f "$task_file" ] && echo yes || echo no)"
expect_eq "no Run value beside the task" "" "$(reg_value)"
startup "$exe" status
expect_eq "status with the task" "enabled with administrator rights (scheduled task)" "$(out)"
startup "$exe" on
expect_eq "task on twice exit" 0 "$(rc)"
expect_eq "task on twice leaves one task" 1 "$(task_count)"

# A Run value left from before goes when the task comes.
startup "$exe" off
set_require_admin false
startup "$exe" on
expect_eq "Run value first" "REG_SZ \"$winpath\" --sign-in" "$(reg_value)"
set_require_admin true
startup "$exe" on
expect_eq "task replaces the Run value" "" "$(reg_value)"
expect_eq "task after the Run value" 1 "$(task_count)"

# And the other way: settings without the wish for the rights, the task goes.
set_require_admin false
startup "$exe" on
expect_eq "Run value replaces the task" "REG_SZ \"$winpath\" --sign-in" "$(reg_value)"
expect_eq "task removed for the Run value" 0 "$(task_count)"
startup "$exe" status
expect_eq "status after the switch" "enabled" "$(out)"

# "off" removes both; "off --task" only the task.
set_require_admin true
startup "$exe" on
timeout 60 wine reg add "$run_key" /v HalvexAutoCorrect /t REG_SZ /d x /f >/dev/null 2>&1
startup "$exe" off --task
expect_eq "off --task exit" 0 "$(rc)"
expect_eq "off --task removes the task" 0 "$(task_count)"
expect_eq "off --task keeps the Run value" "REG_SZ x" "$(reg_value)"
startup "$exe" on
startup "$exe" off
expect_eq "off removes the task" 0 "$(task_count)"
expect_eq "off removes the Run value" "" "$(reg_value)"
startup "$exe" status
expect_eq "status after off" "disabled" "$(out)"

reg_delete
finish
