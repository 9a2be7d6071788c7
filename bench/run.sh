#!/usr/bin/env bash
# Builds in Release (build-release/), runs every benchmark and prints one
# table: each figure of ours beside its raw reference measured in the same
# run, the ratio and the goal. The benchmarks' other lines go to
# build-release/bench-details.txt. Ends non-zero when a benchmark failed or a
# figure missed its goal by more than half of it.
set -uo pipefail
cd "$(dirname "$0")/.."
source tools/deps.sh
qvn_install_missing "${QVN_BUILD_PACKAGES[@]}" "${QVN_PROFILE_PACKAGES[@]}"
cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-release -j "$(nproc)" --target quorvane quorvane-quoted bench_startup bench_chart bench_store bench_filter bench_picker bench_log bench_correl >/dev/null || exit 1
export QT_QPA_PLATFORM=offscreen
details=build-release/bench-details.txt
rows=$(mktemp)
trap 'rm -f "$rows"' EXIT
: >"$details"
rc=0
for b in bench_startup bench_chart "bench_chart --big" bench_store bench_filter bench_picker bench_log bench_correl; do
  echo "== $b" >>"$details"
  out=$(build-release/bench/$b 2>>"$details") || { rc=1; echo "$b ended with a miss or a failure" >>"$details"; }
  grep -v '^ROW' <<<"$out" >>"$details"
  grep '^ROW' <<<"$out" >>"$rows"
done
echo "Machine: $(nproc) cores, $(awk '/MemTotal/ {printf "%.0f GiB", $2/1048576}' /proc/meminfo), $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ //')"
echo
fmt='| %-56s | %14s | %14s | %6s | %10s |\n'
printf "$fmt" "figure" "ours" "raw reference" "ratio" "goal"
printf '|%s|%s|%s|%s|%s|\n' "$(printf -- '-%.0s' {1..58})" "$(printf -- '-%.0s' {1..16})" "$(printf -- '-%.0s' {1..16})" \
  "$(printf -- '-%.0s' {1..8})" "$(printf -- '-%.0s' {1..12})"
for key in startup startupcat rebuild rebuildfx drag dragfx dragrisk picker log rss store parse startup200 rss200 rebuild200 rebuildtr200 \
  rebuildfx200 drag200 dragrisk200 dragfx200 dragtr200 check200 correl200; do
  line=$(grep -P "^ROW\t$key\t" "$rows" | head -n 1)
  if [ -z "$line" ]; then
    printf "$fmt" "$key: not measured" "" "" "" ""
    rc=1
    continue
  fi
  IFS=$'\t' read -r _ _ figure ours raw ratio goal <<<"$line"
  printf "$fmt" "$figure" "$ours" "$raw" "$ratio" "$goal"
done
echo
echo "Other figures: $details"
exit $rc
