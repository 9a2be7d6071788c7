#!/usr/bin/env bash
# Installs what is missing, builds, and starts the program on demo data:
# demo/ in the checkout is the data folder (your own folder is not touched),
# with the shipped catalogue, a starter tree of five rates and a settings file
# pointing both quote sources at the bundled quote server, which this script
# starts on 127.0.0.1:8087 and stops when the program ends. Without a display
# the program runs under Xvfb and a screenshot is saved to demo/screenshot.png.
set -euo pipefail
cd "$(dirname "$0")"
source tools/deps.sh
qvn_install_missing "${QVN_BUILD_PACKAGES[@]}" xvfb xauth xdotool imagemagick
qvn_build build

ROOT=$(pwd)
DEMO="$ROOT/demo"
DIR="$DEMO/Brellwick/Quorvane"
PORT=8087
mkdir -p "$DIR"
if [ ! -f "$DIR/Quorvane.db3" ]; then
  build/mkcatalogue resources/schema.sql resources/catalogue.csv "$DIR/Quorvane.db3" \
    DE0007164600 DE0007236101 DE0008404005 US0378331005 DE0008469008
fi
printf '[Config]\nQuoteServerUrl=http://127.0.0.1:%s\nCsvServiceUrl=http://127.0.0.1:%s\n' "$PORT" "$PORT" >"$DIR/Quorvane.ini"

build/quorvane-quoted --port "$PORT" --demo "$DIR/Quorvane.db3" 2>"$DEMO/quoted.log" &
QUOTED=$!
trap 'kill "$QUOTED" 2>/dev/null || true' EXIT
sleep 0.5
kill -0 "$QUOTED" 2>/dev/null || { echo "the quote server could not start, see $DEMO/quoted.log"; exit 1; }

export XDG_DATA_HOME="$DEMO"
if [ -n "${DISPLAY:-}" ]; then
  build/quorvane "$@"
else
  xvfb-run -a -s "-screen 0 1600x1000x24" tools/demo-headless.sh "$ROOT" "$DIR" "$@"
  echo "Screenshot of the main window: $DEMO/screenshot.png"
fi
