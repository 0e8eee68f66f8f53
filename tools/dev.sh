#!/usr/bin/env bash
# Sets up a Debian 12 machine, builds Vellumo, then starts it or runs the tests.
#   bash tools/dev.sh run    install what is missing, build, start the program
#   bash tools/dev.sh test   install what is missing, build, check the layering
#                            (tools/check-layers.py), run every test
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"
mode="${1:-run}"
build_dir="${VELLUMO_BUILD_DIR:-build}"

install_missing() {
  local wanted missing=()
  mapfile -t wanted < <(grep -v -e '^#' -e '^[[:space:]]*$' debian-packages.txt)
  for pkg in "${wanted[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$pkg")
    fi
  done
  if ((${#missing[@]})); then
    local sudo=()
    if [ "$(id -u)" -ne 0 ]; then sudo=(sudo); fi
    echo "Installing: ${missing[*]}"
    "${sudo[@]}" apt-get update -q
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
  fi
}

# How the sources are combined into compiles (cmake/Vellumo.cmake), chosen by
# VELLUMO_COMBINE:
#   batches (the default): libraries and test programs four sources at a
#           time, so that an edit in a work tree recompiles a few sources;
#   whole   (.ci/run): each library as one source, each test program sixteen
#           at a time, the fastest build from an empty compiler cache.
combining() {
  case "${VELLUMO_COMBINE:-batches}" in
    batches) echo VELLUMO_UNITY_LIBRARIES=ON VELLUMO_UNITY_LIBRARY_BATCH=4 VELLUMO_UNITY_TESTS=ON VELLUMO_UNITY_TEST_BATCH=4 ;;
    whole) echo VELLUMO_UNITY_LIBRARIES=ON VELLUMO_UNITY_LIBRARY_BATCH=0 VELLUMO_UNITY_TESTS=ON VELLUMO_UNITY_TEST_BATCH=16 ;;
    *)
      echo "VELLUMO_COMBINE is batches or whole, not ${VELLUMO_COMBINE}" >&2
      return 2
      ;;
  esac
}

# configure: the build folder made, or configured again when its combining
# is not the one chosen (CMake then rewrites what changes, and Ninja
# recompiles only that).
configure() {
  local wanted setting options=() stale=0
  wanted="$(combining)"
  for setting in $wanted; do
    options+=("-D$setting")
    if ! grep -qx "${setting%%=*}:[A-Z]*=${setting#*=}" "$build_dir/CMakeCache.txt" 2>/dev/null; then
      stale=1
    fi
  done
  if [ ! -f "$build_dir/build.ninja" ]; then
    cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE="${VELLUMO_BUILD_TYPE:-Release}" "${options[@]}"
  elif ((stale)); then
    cmake -S . -B "$build_dir" "${options[@]}"
  fi
}

# build [target...]: the program and its tests, plus the targets named.
build() {
  local jobs
  jobs="$(nproc)"
  configure
  cmake --build "$build_dir" -j "$jobs" --target all "$@"
}

combining >/dev/null
install_missing
case "$mode" in
  # The test run compiles the benchmarks too (without running them).
  test) build vellumo_benches ;;
  *) build ;;
esac

case "$mode" in
  run)
    exec "$build_dir/app/vellumo"
    ;;
  test)
    # The tests and benchmarks keep to the layering as the program does.
    python3 tools/check-layers.py --all "$build_dir"
    cd "$build_dir"
    # The tests spend most of their time waiting on other processes, timers
    # and the disk: twice as many at once as there are cores keeps them busy.
    QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$(( $(nproc) * 2 ))"
    ;;
  *)
    echo "usage: $0 run|test" >&2
    exit 2
    ;;
esac
