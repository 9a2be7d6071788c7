#!/usr/bin/env bash
# Makes the pictures of docs/ anew from the real program on demo data, on a
# virtual display: the charts, the rate tree, the picker, the import preview,
# the quote sources, one currency with total return, and a dark palette.
#   tools/screenshots.sh [OUTDIR]   (default docs/images)
# Each run starts from a fresh data folder in build/screenshots/ with the
# starter tree of ./run.sh and the bundled quote server on a free port.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
OUT=${1:-docs/images}
say() { echo "screenshots.sh: $*"; }
source tools/deps.sh
qvn_install_missing "${QVN_BUILD_PACKAGES[@]}" xvfb xauth xdotool imagemagick sqlite3
qvn_build build -- quorvane quorvane-quoted catalogue
mkdir -p "$OUT"

WORK="$ROOT/build/screenshots"
rm -rf "$WORK"
DIR="$WORK/Brellwick/Quorvane"
mkdir -p "$DIR"
build/mkcatalogue resources/schema.sql resources/catalogue.csv "$DIR/Quorvane.db3" \
  DE0007164600 DE0007236101 DE0008404005 US0378331005 DE0008469008 >/dev/null

QUOTED="" XVFB="" APP=""
cleanup() {
  for p in "$APP" "$QUOTED" "$XVFB"; do [ -n "$p" ] && kill "$p" 2>/dev/null || true; done
}
trap cleanup EXIT
for PORT in $(seq 8187 8286); do
  build/quorvane-quoted --port "$PORT" --demo "$DIR/Quorvane.db3" 2>"$WORK/quoted.log" &
  QUOTED=$!
  until grep -q 'listening on\|cannot listen' "$WORK/quoted.log" 2>/dev/null; do sleep 0.1; done
  grep -q 'listening on' "$WORK/quoted.log" && break
  wait "$QUOTED" || true
  QUOTED=""
done
[ -n "$QUOTED" ] || { say "no free port for the quote server"; exit 1; }
printf '[Config]\nQuoteServerUrl=http://127.0.0.1:%s\nCsvServiceUrl=http://127.0.0.1:%s\n' "$PORT" "$PORT" >"$DIR/Quorvane.ini"

# a display of its own, and no window manager: keys go to the window under the pointer
for N in $(seq 90 140); do [ -e "/tmp/.X11-unix/X$N" ] || break; done
Xvfb ":$N" -screen 0 1366x768x24 -nolisten tcp >/dev/null 2>&1 &
XVFB=$!
export DISPLAY=":$N" XDG_DATA_HOME="$WORK"
sleep 1

# A file as a spreadsheet program saves it, for the import preview.
printf 'Datum;Schlusskurs\r\n02.12.2026;211,40\r\n03.12.2026;213,05\r\n04.12.2026;212,80\r\n' >"$WORK/sap.csv"

window() { xdotool search --name '^Quorvane( DEBUG)?$' 2>/dev/null | head -n 1; }
start() {  # starts the program and waits until its downloads have ended and the window is up
  "$ROOT/build/quorvane" /log2disk "$@" &
  APP=$!
  for _ in $(seq 1 120); do
    [ -n "$(window)" ] && grep -aq 'ChangedTree=0' "$DIR/quorvane.log" 2>/dev/null &&
      [ "$(grep -Eac 'rate \[[A-Z0-9]+\]: [0-9]+ values' "$DIR/quorvane.log")" -ge 5 ] && break
    sleep 0.5
  done
  sleep 1
  local w
  w=$(window)
  xdotool windowmove "$w" 0 0 windowsize "$w" 1366 768 mousemove 683 400
  sleep 1
}
stop() {
  kill -TERM "$APP"
  wait "$APP" || true
  APP=""
}
shot() {  # NAME [root]: the main window, or the whole screen (a dialog over the window)
  sleep 1
  if [ "${2:-}" = root ]; then import -window root "$OUT/$1.png"; else import -window "$(window)" "$OUT/$1.png"; fi
  say "$OUT/$1.png"
}
keys() {
  for k in "$@"; do
    xdotool key --clearmodifiers "$k"
    sleep 0.4
  done
}
# after a dialog closed the window takes keys again once it is clicked (an
# empty spot of the tree)
refocus() {
  xdotool mousemove 683 700 click 1
  sleep 0.5
}
setting() { sqlite3 "$DIR/Quorvane.db3" "insert or replace into INTERNAL (NAME, VALUE) values ('$1', '$2')"; }

start
shot charts
keys ctrl+2
shot tree
keys ctrl+n
shot picker
keys Escape
keys alt+f Down Down Down Down Return
shot quote-sources root
keys Escape
refocus
keys Home alt+f Return
xdotool type --delay 20 "$WORK/sap.csv"
keys Return
shot import-preview root
keys Escape
stop

setting ChartShowIn USD
setting ChartTotalReturn 1
start
shot currency-total-return
stop

setting ChartShowIn ''
setting ChartTotalReturn 0
start /dark
shot dark
stop
say "done"
