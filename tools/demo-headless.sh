#!/usr/bin/env bash
# Runs the program on a virtual display until its downloads have ended,
# saves a screenshot of the main window and ends the program normally.
#   demo-headless.sh CHECKOUT DATADIR [switches]
set -uo pipefail
ROOT=$1 DIR=$2
shift 2
"$ROOT/build/quorvane" /log2disk "$@" &
APP=$!
LOG="$DIR/quorvane.log"
rates=5  # the starter tree
for _ in $(seq 1 120); do  # up to 60 s for the downloads
  done_count=$(grep -Eac 'rate \[[A-Z0-9]+\]: [0-9]+ values' "$LOG" 2>/dev/null || true)
  [ "${done_count:-0}" -ge "$rates" ] && break
  grep -aq 'ChangedTree=0' "$LOG" 2>/dev/null && ! grep -aq ' get \[' "$LOG" && break  # nothing was due
  sleep 0.5
done
sleep 1
WIN=$(xdotool search --name '^Quorvane( DEBUG)?$' 2>/dev/null | head -n 1)
if [ -n "$WIN" ]; then
  import -window "$WIN" "$ROOT/demo/screenshot.png"
else
  import -window root "$ROOT/demo/screenshot.png"
fi
kill -TERM "$APP"  # the program closes its main window and ends normally
wait "$APP"
