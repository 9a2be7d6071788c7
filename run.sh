#!/usr/bin/env bash
# Installs what is missing, builds what the demo runs, and starts the program
# on demo data: demo/ in the checkout is the data folder (your own folder is
# not touched), with the shipped catalogue, a starter tree of five rates and a
# settings file pointing both quote sources at the bundled quote server, which
# this script starts on 127.0.0.1:8087 (or the next free port when another
# program has that one) and stops when the program ends. Without a display
# the program runs under Xvfb and a screenshot is saved to demo/screenshot.png.
# The tests and benchmarks are built by ./test.sh, not here.
set -euo pipefail
cd "$(dirname "$0")"
say() { echo "run.sh: $*"; }

say "checking the packages the build needs"
source tools/deps.sh
qvn_install_missing "${QVN_BUILD_PACKAGES[@]}" xvfb xauth xdotool imagemagick
if [ -x build/quorvane ]; then
  say "building what changed of the program, the quote server and the catalogue"
else
  say "building the program, the quote server and the catalogue (the first time takes several minutes)"
fi
qvn_build build -- quorvane quorvane-quoted catalogue

ROOT=$(pwd)
DEMO="$ROOT/demo"
DIR="$DEMO/Brellwick/Quorvane"
mkdir -p "$DIR"
if [ ! -f "$DIR/Quorvane.db3" ]; then
  say "making the demo database in $DIR"
  build/mkcatalogue resources/schema.sql resources/catalogue.csv "$DIR/Quorvane.db3" \
    DE0007164600 DE0007236101 DE0008404005 US0378331005 DE0008469008
fi

# The quote server on 8087, or on the next port that is free: it says in its
# log whether it listens or why it cannot.
QUOTED=""
trap '[ -n "$QUOTED" ] && kill "$QUOTED" 2>/dev/null || true' EXIT
for PORT in $(seq 8087 8186); do
  build/quorvane-quoted --port "$PORT" --demo "$DIR/Quorvane.db3" 2>"$DEMO/quoted.log" &
  QUOTED=$!
  until grep -q 'listening on' "$DEMO/quoted.log" 2>/dev/null || ! kill -0 "$QUOTED" 2>/dev/null; do sleep 0.1; done
  grep -q 'listening on' "$DEMO/quoted.log" && break
  wait "$QUOTED" || true
  QUOTED=""
  if ! grep -q 'in use' "$DEMO/quoted.log"; then
    say "the quote server could not start: $(tail -n 1 "$DEMO/quoted.log")"
    exit 1
  fi
  [ "$PORT" = 8087 ] && say "port 8087 is in use by another program; looking for a free one"
done
[ -n "$QUOTED" ] || { say "no free port from 8087 to 8186 for the quote server"; exit 1; }
say "quote server with demo quotes on 127.0.0.1:$PORT (log: demo/quoted.log)"
printf '[Config]\nQuoteServerUrl=http://127.0.0.1:%s\nCsvServiceUrl=http://127.0.0.1:%s\n' "$PORT" "$PORT" >"$DIR/Quorvane.ini"

export XDG_DATA_HOME="$DEMO"
if [ -n "${DISPLAY:-}" ]; then
  say "starting Quorvane"
  build/quorvane "$@"
else
  say "no display: starting Quorvane under Xvfb for a screenshot"
  xvfb-run -a -s "-screen 0 1600x1000x24" tools/demo-headless.sh "$ROOT" "$DIR" "$@"
  echo "Screenshot of the main window: $DEMO/screenshot.png"
fi
