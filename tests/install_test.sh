#!/usr/bin/env bash
# The installed program as a user gets it: the files an install puts in place,
# their validation by the desktop's own tools, the Debian package's contents
# and dependencies, and a first start of the installed program on an empty
# data folder.
#   install_test.sh BUILD_DIR
set -euo pipefail
BUILD=$1
WORK=$(mktemp -d)
trap 'kill "${APP:-}" 2>/dev/null || true; rm -rf "$WORK"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
PREFIX="$WORK/prefix"
cmake --install "$BUILD" --prefix "$PREFIX" >/dev/null

for f in bin/quorvane bin/quorvane-quoted share/quorvane/Quorvane.db3 share/applications/quorvane.desktop \
         share/icons/hicolor/scalable/apps/quorvane.svg share/metainfo/example.brellwick.Quorvane.metainfo.xml \
         share/man/man1/quorvane.1 share/man/man1/quorvane-quoted.1 lib/systemd/user/quorvane-quoted.service; do
  [ -f "$PREFIX/$f" ] || fail "not installed: $f"
done
desktop-file-validate "$PREFIX/share/applications/quorvane.desktop" || fail "desktop file"
appstreamcli validate --no-net "$PREFIX/share/metainfo/example.brellwick.Quorvane.metainfo.xml" >/dev/null || fail "metainfo"
grep -q "^ExecStart=$PREFIX/bin/quorvane-quoted " "$PREFIX/lib/systemd/user/quorvane-quoted.service" || fail "unit names the installed server"

# the quote server's command line
"$PREFIX/bin/quorvane-quoted" --help | grep -q -- "--demo CATALOGUE.db3" || fail "--help"
set +e
"$PREFIX/bin/quorvane-quoted" --port nine 2>"$WORK/err"; rc=$?
set -e
[ "$rc" = 2 ] && grep -q "port needs a number" "$WORK/err" || fail "bad option not named (rc $rc)"

# the Debian package
cpack -G DEB -B "$WORK/deb" --config "$BUILD/CPackConfig.cmake" >/dev/null
DEB=$(ls "$WORK"/deb/quorvane_1.0.0_amd64.deb) || fail "no package"
LIST=$(dpkg-deb -c "$DEB")
for f in ./usr/bin/quorvane ./usr/bin/quorvane-quoted ./usr/share/quorvane/Quorvane.db3 \
         ./usr/share/applications/quorvane.desktop ./usr/lib/systemd/user/quorvane-quoted.service; do
  grep -q " $f\$" <<<"$LIST" || fail "package lacks $f"
done
DEPS=$(dpkg-deb -f "$DEB" Depends)
for d in libqt6widgets6 libqt6svg6 qt6-qpa-plugins libqcustomplot2.1-qt6 libsqlite3-0 libcpp-httplib0.11; do
  grep -q "$d" <<<"$DEPS" || fail "package does not depend on $d"
done

# first start of the installed program on an empty data folder
export XDG_DATA_HOME="$WORK/data" QT_QPA_PLATFORM=offscreen
"$PREFIX/bin/quorvane" /log2disk &
APP=$!
LOG="$XDG_DATA_HOME/Brellwick/Quorvane/quorvane.log"
for _ in $(seq 1 100); do
  grep -aq "## Exec \[New rate\]" "$LOG" 2>/dev/null && break
  sleep 0.1
done
kill -TERM "$APP"
wait "$APP" || fail "the program did not end normally"
grep -aq "Create DB \[$XDG_DATA_HOME/Brellwick/Quorvane/Quorvane.db3\]" "$LOG" || fail "no Create DB line"
grep -aq "## Exec \[New rate\]" "$LOG" || fail "the picker did not open"
grep -aiE "error|exception|no such table" "$LOG" && fail "error lines in the log"
n=$(sqlite3 "$XDG_DATA_HOME/Brellwick/Quorvane/Quorvane.db3" "select count(*) from Rate")
[ "$n" = "$(sqlite3 "$PREFIX/share/quorvane/Quorvane.db3" "select count(*) from Rate")" ] || fail "catalogue not copied ($n rates)"

# a download by the installed program: it opens its HTTP code, installed
# beside it, at the first request (here from the installed quote server)
DB="$XDG_DATA_HOME/Brellwick/Quorvane/Quorvane.db3"
ISIN=$(sqlite3 "$DB" "select ISIN from Rate where ISIN <> '' order by Rate limit 1")
sqlite3 "$DB" "insert into QvnTree (Parent, Rate, Name) select '', Rate, 'one' from Rate where ISIN = '$ISIN'"
PORT=$((20000 + RANDOM % 20000))
printf '[Config]\nQuoteServerUrl=http://127.0.0.1:%s\nCsvServiceUrl=http://127.0.0.1:%s\n' "$PORT" "$PORT" \
  >"$XDG_DATA_HOME/Brellwick/Quorvane/Quorvane.ini"
# runs the installed program beside the installed quote server until the
# log shows what PATTERN names (10 s at the most), then ends both
run_until() {
  "$PREFIX/bin/quorvane-quoted" --port "$PORT" --demo "$DB" >"$WORK/quoted.log" 2>&1 &
  SRV=$!
  sleep 0.5
  rm -f "$LOG"
  "$PREFIX/bin/quorvane" /log2disk &
  APP=$!
  for _ in $(seq 1 100); do
    grep -aqE "$1" "$LOG" 2>/dev/null && break
    sleep 0.1
  done
  kill -TERM "$APP" "$SRV"
  wait "$APP"
}
run_until "rate \[$ISIN\]: [0-9]+ values|HTTP module" || fail "the program did not end normally after a download"
grep -aqE "rate \[$ISIN\]: [0-9]+ values" "$LOG" || fail "no download by the installed program: $(grep -a "$ISIN" "$LOG" | tail -n 3)"

# without its HTTP module the program says so and stores nothing: a failure,
# never a success
find "$PREFIX" -name libquorvane-http.so -delete
sqlite3 "$DB" "delete from RateValue; update Rate set DateMin = null, DateMax = null"
run_until "HTTP module is missing" || fail "the program did not end normally without its HTTP module"
grep -aq "rate \[$ISIN\] transport: the HTTP module is missing" "$LOG" || fail "a missing HTTP module not said: $(grep -a "$ISIN" "$LOG" | tail -n 3)"
[ "$(sqlite3 "$DB" "select count(*) from RateValue")" = 0 ] || fail "closes stored without the HTTP module"
echo "install test: all checks passed"
