#!/usr/bin/env bash
# Installs what is missing, builds, and starts the program.
set -euo pipefail
cd "$(dirname "$0")"
source tools/deps.sh
qvn_install_missing "${QVN_BUILD_PACKAGES[@]}" xvfb xauth xdotool imagemagick
qvn_build build
exec ./build/quorvane "$@"
