# The suggestion card for an ambiguous word: taken with Down and Enter, taken
# with a digit, and turned away with Esc, which teaches the word (the
# settings file then lists it and the word is left alone from then on).
set -u
here=$(dirname "$0")
. "$here/../wine/lib.sh"
. "$here/common.bash"

write_config
start_app || { cat "$E2E/app.err"; exit 1; }
start_editor card

# offer WORD: starts afresh (an empty editor, and Home so that no earlier
# word is taken as context), types the word and a space, waits for the card
# and for the time a person needs to see it.
offer() {
  clear_editor card
  xdotool key Home
  xdotool type --delay 40 "$1 "
  if ! wait_for 10 card_visible; then
    echo "  FAIL no card for $1"
    fails=$((fails + 1))
    return 1
  fi
  # The card takes keys once it has been on screen long enough to be read
  # (card_min_ms, 300 ms by default); keys before that are text.
  sleep 0.5
}

# gril: grill, girl, grip
offer gril && xdotool key Down Return
expect_text "Down and Enter take the second candidate" card "girl "
wait_for 10 card_hidden || { echo "  FAIL card still shown after Enter"; fails=$((fails + 1)); }

# tiem: tie, them, time
offer tiem && xdotool key 3
expect_text "a digit takes its candidate" card "time "
wait_for 10 card_hidden || { echo "  FAIL card still shown after a digit"; fails=$((fails + 1)); }

# A word before a full stop is offered once the key after the stop shows that
# the word ended there; the stop stays after the candidate taken.
offer gril. && xdotool key 2
expect_text "a candidate taken before a full stop" card "girl. "
wait_for 10 card_hidden || { echo "  FAIL card still shown after a digit"; fails=$((fails + 1)); }

# mial: mail, meal, mill
offer mial && xdotool key Escape
wait_log 'learned "mial" from a dismissed card' 10
expect_text "Esc leaves the word as typed" card "mial "
wait_for 10 card_hidden || { echo "  FAIL card still shown after Esc"; fails=$((fails + 1)); }
never=$(python3 -c 'import json,sys; print(" ".join(json.load(open(sys.argv[1])).get("never_correct") or []))' \
  "$CFG_DIR/config.json" 2>&1)
expect_eq "the settings file lists the learnt word" "mial" "$never"

# The learnt word gets no card any more. The word is decided in the hook
# before its space reaches the editor, so once the text shows, any offer
# would already be in the log.
offers() { grep -c 'mial.*suggest' "$LOG"; }
before=$(offers)
xdotool type --delay 40 "mial "
expect_text "a learnt word is left alone" card "mial mial "
expect_eq "no new offer for a learnt word" "$before" "$(offers)"

[ "$fails" -eq 0 ] || { echo "  --- log"; cat "$LOG"; echo "  --- stderr"; cat "$E2E/app.err"; }
finish
