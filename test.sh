#!/usr/bin/env bash
# Installs what is missing, builds into build/ and runs the whole test suite.
#   ./test.sh              the suite
#   ./test.sh --sanitize   the suite once more under AddressSanitizer and
#                          UndefinedBehaviorSanitizer (build in build-asan/)
set -euo pipefail
cd "$(dirname "$0")"
source tools/deps.sh
qvn_install_missing "${QVN_BUILD_PACKAGES[@]}" "${QVN_TEST_PACKAGES[@]}"
dir=build
args=()
if [ "${1:-}" = "--sanitize" ]; then
  dir=build-asan
  args=(-DQVN_SANITIZE=ON)
  # Qt keeps some allocations until exit on purpose; leaks are not what this run looks for
  export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
fi
qvn_build "$dir" "${args[@]}"
cd "$dir"
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$(nproc)"
