# Installs the Debian packages given as arguments when any of them is missing.
# Sourced by run.sh and test.sh.
qvn_install_missing() {
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  ((${#missing[@]} == 0)) && return 0
  echo "Installing: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" = 0 ] || sudo="sudo"
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
}

QVN_BUILD_PACKAGES=(g++ make cmake pkg-config qt6-base-dev qt6-svg-dev libqcustomplot-dev libsqlite3-dev libcpp-httplib-dev)
# what the install test checks the installed files and the package with
QVN_TEST_PACKAGES=(desktop-file-utils appstream sqlite3 dpkg)
# the profilers bench/README.md says how to use
QVN_PROFILE_PACKAGES=(linux-perf heaptrack)

# qvn_build DIR [CMAKE-OPTION ...] [-- TARGET ...]: configures DIR and builds
# the targets named (all of them when none is).
qvn_build() {
  local dir=$1 opts=() targets=()
  shift
  while (($#)) && [ "$1" != "--" ]; do opts+=("$1"); shift; done
  (($#)) && shift
  (($#)) && targets=(--target "$@")
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo ${opts[@]+"${opts[@]}"} >/dev/null
  cmake --build "$dir" -j "$(nproc)" ${targets[@]+"${targets[@]}"}
}
