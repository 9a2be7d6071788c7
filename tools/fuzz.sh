#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer on) into build-fuzz/ and runs each for a bounded
# time with the real reply files as seed corpus. Crashing inputs are left in
# build-fuzz/crashes/; add them to the tests as regression cases.
#   tools/fuzz.sh [SECONDS_PER_TARGET]   (default 60)
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/deps.sh
qvn_install_missing "${QVN_BUILD_PACKAGES[@]}" clang libclang-rt-14-dev
secs=${1:-60}
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQVN_FUZZ=ON >/dev/null
cmake --build build-fuzz -j "$(nproc)" --target fuzz_replies fuzz_format fuzz_tokens
mkdir -p build-fuzz/crashes build-fuzz/corpus/replies build-fuzz/corpus/format build-fuzz/corpus/tokens
seeds=../shared/fixtures/yahoo
if [ -d "$seeds" ]; then
  for f in "$seeds"/*.csv; do head -c 4096 "$f" >"build-fuzz/corpus/replies/$(basename "$f")"; done
fi
printf 'DE0007164600;20160104;10.5;10.1;10.3;1200' >build-fuzz/corpus/replies/own.txt
[ -d ../shared/fixtures/chart ] && cp ../shared/fixtures/chart/*.json build-fuzz/corpus/replies/
# a source definition and replies for the mappings the target reads them with
printf '{"name":"a","url":"https://h/{ISIN}?f={FROM:unix}","reply":"csv","separator":";","decimal":",","date":"Datum","close":"Schluss","dateForm":"dd.MM.yyyy","timeZone":"+09:00"}' >build-fuzz/corpus/replies/def.json
printf '{"data":{"rows":[{"d":1705332600000,"c":{"v":"1.5"}}]},"Time Series (Daily)":{"2024-01-02":{"4. close":"184.25"}}}' >build-fuzz/corpus/replies/rows.json
printf 'Datum;Schluss\r\n02.01.2024;4.829,69\r\n' >build-fuzz/corpus/replies/semicolon.csv
printf 'Date,USD,JPY,CYP,\n2026-12-11,1.0500,160.12,N/A,\n11 December 2026, 1.05, 1 6,\n' >build-fuzz/corpus/replies/ecb.csv
printf 'GET /ratevalue?mo=1&isin=DE%%30 HTTP/1.1\r\nHost: a\r\nContent-Length: 0\r\n\r\n' >build-fuzz/corpus/replies/request.txt
printf 'Datum;Schluss\r\n02.01.2020;4.829,69\r\n1/2/2020;"$1,234.5"\r\n' >build-fuzz/corpus/replies/file.csv
cp tests/fuzz/regressions/* build-fuzz/corpus/replies/  # what once went wrong stays in the corpus
printf 'rate [%%s]: %%d values %%5.2f %%-8s %%x %%g' >build-fuzz/corpus/format/seed.txt
cp tests/fuzz/regressions-format/* build-fuzz/corpus/format/
printf ';a;1,234.5;20160104;2016-01-04;' >build-fuzz/corpus/tokens/seed.txt
export ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
status=0
for t in replies format tokens; do
  echo "== fuzz_$t for ${secs}s"
  build-fuzz/tests/fuzz/fuzz_$t -max_total_time="$secs" -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix=build-fuzz/crashes/ "build-fuzz/corpus/$t" || status=1
done
exit $status
