#!/usr/bin/env bash
# Builds in Release (build-release/) and prints one table of the benchmark
# figures with their targets, and the machine they ran on.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/deps.sh
qvn_install_missing "${QVN_BUILD_PACKAGES[@]}"
cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-release -j "$(nproc)" --target quorvane quorvane-quoted bench_startup bench_chart bench_store bench_filter bench_picker bench_log
export QT_QPA_PLATFORM=offscreen
echo
echo "Machine: $(nproc) cores, $(awk '/MemTotal/ {printf "%.0f GiB", $2/1048576}' /proc/meminfo), $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ //')"
printf '%-58s %10s %-6s %s\n' "figure" "value" "unit" "target"
for b in bench_startup bench_chart bench_store bench_filter bench_picker bench_log; do
  build-release/bench/$b 2>/dev/null | grep -E '\(target|rows served' || echo "$b failed"
done
