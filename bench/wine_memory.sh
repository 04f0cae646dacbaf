#!/usr/bin/env bash
# Memory of the Windows program under Wine, beside Wine's own Notepad in the
# same prefix: the tray program once its engine is live and its hooks are in,
# and again after a paragraph with typos has been typed into Notepad (and
# corrected); the time from the program's first log line to its engine live;
# `explain teh` of the console build as a whole process.
#
#   tests/wine/run build/windows bench/wine_memory.sh
#
# Figures, in MB of the Linux process that runs the Windows one:
#   resident     what the process has in memory (Wine's working set)
#   peak         the most it had so far
#   private      pages no other process shares (Task Manager's private set)
#   threads      its threads, and the resident pages of the regions holding
#                their stacks: Wine keeps about 1 MB of each thread's region
#                resident, whatever the program does (a bare Windows program
#                with ten idle threads measures about 10 MB more than one with
#                none), which Windows does not
set -u
here=$(dirname "$0")
. "$here/../tests/wine/lib.sh"
. "$here/../tests/e2e/common.bash"

mb() { awk -v k="$1" 'BEGIN { printf "%.1f", k / 1024 }'; }
field() { awk -v f="$2:" '$1 == f { s += $2 } END { print s + 0 }' "$1"; }

# The resident kB of the mappings that hold the stack pointers of the
# process's threads (each counted once).
stack_kib() {
  python3 - "$1" <<'PY'
import os, sys
pid = sys.argv[1]
regions, rss = [], {}
cur = None
for line in open(f"/proc/{pid}/smaps"):
    first = line.split(None, 1)[0]
    if "-" in first and not first.endswith(":"):
        lo, hi = (int(x, 16) for x in first.split("-"))
        cur = (lo, hi)
        regions.append(cur)
    elif first == "Rss:":
        rss[cur] = int(line.split()[1])
held = set()
for tid in os.listdir(f"/proc/{pid}/task"):
    try:
        words = open(f"/proc/{pid}/task/{tid}/syscall").read().split()
    except OSError:
        continue
    if len(words) < 3:
        continue
    sp = int(words[-2], 16)
    held.update(r for r in regions if r[0] <= sp < r[1])
print(sum(rss.get(r, 0) for r in held))
PY
}

row() {
  local what=$1 pid=$2
  local st=/proc/$pid/status roll=/proc/$pid/smaps_rollup
  local priv=$(( $(field "$roll" Private_Clean) + $(field "$roll" Private_Dirty) ))
  printf '| %s | %s | %s | %s | %s, %s |\n' "$what" "$(mb "$(field "$st" VmRSS)")" "$(mb "$(field "$st" VmHWM)")" \
    "$(mb "$priv")" "$(ls "/proc/$pid/task" | wc -l)" "$(mb "$(stack_kib "$pid")")"
}

# The Linux process of a Windows program started under Wine.
pid_of() { pgrep -f "$1" | head -1; }

write_config
echo "| process | resident | peak | private | threads, their stacks' regions |"
echo "|---|---:|---:|---:|---:|"

start_app || { cat "$E2E/app.err"; exit 1; }
app=$(pid_of 'HalvexAutoCorrect.exe')
[ -n "$app" ] || { echo "no process for HalvexAutoCorrect.exe"; exit 1; }
row "tray program, engine live and hooks in" "$app"
# The program's own start, from its first log line to the engine's.
ready_ms=$(awk '/ start / && !a { a = $1 } / engine live / && !b { b = $1 }
  function s(t, p) { split(t, p, ":"); return p[1] * 3600 + p[2] * 60 + p[3] }
  END { if (a && b) printf "%.1f", (s(b) - s(a)) * 1000 }' "$LOG")

wine notepad >/dev/null 2>&1 &
wait_for 30 xdotool search --onlyvisible --name 'Notepad' >/dev/null || { echo "Notepad did not open"; exit 1; }
notepad=$(pid_of 'notepad.exe')
row "Wine's Notepad, open and empty" "$notepad"

xdotool search --onlyvisible --name 'Notepad' windowactivate --sync >/dev/null 2>&1
type_paced "Yesterday I saw teh cat adn the dog there becuase it was lsat week, so I recieve thier letters now. "
wait_for 20 log_has 'fix "thier"' || echo "(the last fix did not show in the log)"
row "tray program, after a paragraph typed into Notepad" "$app"
row "Wine's Notepad, after the paragraph" "$notepad"
kill "$(pgrep -f 'notepad.exe' | head -1)" 2>/dev/null

echo
echo "tray program: from its first log line to the engine live: ${ready_ms:-?} ms"
if [ -x /usr/bin/time ]; then
  /usr/bin/time -f '%M' -o "$E2E/explain.peak" wine "$HALVEX_COM" explain teh >/dev/null 2>&1
  echo "explain teh (console build), whole process: peak $(mb "$(tail -1 "$E2E/explain.peak")") MB"
fi
exit 0
