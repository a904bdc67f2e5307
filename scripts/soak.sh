#!/usr/bin/env bash
# The on-air soak for longer than the test command's two minutes: builds the soak test in a
# Release build folder and runs it for N minutes, printing resident memory, open descriptors and
# threads at the start, the middle and the end.
#
#   scripts/soak.sh --minutes N [--build DIR]     (DIR: _build/release unless given)
set -euo pipefail
cd "$(dirname "$0")/.."
minutes=10
build=_build/release
usage() { echo "usage: $0 --minutes N [--build DIR]" >&2; exit 2; }
while [ $# -gt 0 ]; do
  case "$1" in
    --minutes) [ $# -ge 2 ] || usage; minutes=$2; shift 2 ;;
    --build) [ $# -ge 2 ] || usage; build=$2; shift 2 ;;
    *) usage ;;
  esac
done
[[ "$minutes" =~ ^[0-9]+$ ]] && [ "$minutes" -gt 0 ] || usage
if [ ! -f "$build/build.ninja" ]; then
  mkdir -p "$(dirname "$build")"
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release > "$build.configure.log" 2>&1 ||
    { cat "$build.configure.log"; exit 1; }
fi
cmake --build "$build" --target soak_onair_internal_test
KQ_SOAK_SECONDS=$((minutes * 60)) "$build/tests/soak_onair_internal_test"
