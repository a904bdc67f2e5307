#!/usr/bin/env bash
# Builds and runs the whole test suite: a Release build, an AddressSanitizer + UndefinedBehavior-
# Sanitizer build, a ThreadSanitizer build of the parallel tests, bounded fuzzing runs, a
# consumer built against the installed package, and a cross build for 64-bit ARM whose tests run
# under qemu user emulation.
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh
jobs=$(nproc)
FUZZ_SECONDS=${FUZZ_SECONDS:-20}

xvfb_pid=""
cleanup() { [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true; }
trap cleanup EXIT
if [ -z "${DISPLAY:-}" ]; then
  for n in $(seq 90 99); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
    Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp > /dev/null 2>&1 &
    xvfb_pid=$!
    export DISPLAY=":$n"
    for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
    break
  done
fi

configure() {  # dir, extra cmake arguments...
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja "$@" > "$dir.configure.log" 2>&1 || { cat "$dir.configure.log"; exit 1; }
}
mkdir -p _build

echo "== Release build and tests"
configure _build/release -DCMAKE_BUILD_TYPE=Release
cmake --build _build/release -j "$jobs"
ctest --test-dir _build/release -j "$jobs" --output-on-failure --timeout 600

echo "== AddressSanitizer + UndefinedBehaviorSanitizer build and tests"
configure _build/asan -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS="-O1 -g" \
  -DKQ_SANITIZE=address,undefined -DKQ_BUILD_TOOLS=ON
cmake --build _build/asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:halt_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  ctest --test-dir _build/asan -j "$jobs" --output-on-failure --timeout 1200

echo "== ThreadSanitizer build, parallel tests"
configure _build/tsan -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS="-O1 -g" -DKQ_SANITIZE=thread
cmake --build _build/tsan -j "$jobs"
TSAN_OPTIONS="halt_on_error=1 suppressions=$PWD/tests/tsan.supp" \
  ctest --test-dir _build/tsan -j "$jobs" -L parallel --output-on-failure --timeout 1200

echo "== Fuzzing, ${FUZZ_SECONDS} s a target"
configure _build/fuzz -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang \
  -DCMAKE_CXX_FLAGS="-O1 -g" -DKQ_SANITIZE=address,undefined -DKQ_BUILD_FUZZ=ON \
  -DKQ_BUILD_TESTS=OFF -DKQ_BUILD_TOOLS=OFF
cmake --build _build/fuzz -j "$jobs"
for target in _build/fuzz/fuzz/*_fuzz; do
  [ -x "$target" ] || continue
  name=$(basename "$target")
  corpus=$(mktemp -d)
  [ -d "fuzz/corpus/$name" ] && cp -r "fuzz/corpus/$name/." "$corpus/"
  echo "-- $name"
  "$target" -max_total_time="$FUZZ_SECONDS" -rss_limit_mb=4096 -print_final_stats=0 "$corpus" \
    > "_build/fuzz/$name.log" 2>&1 || { tail -50 "_build/fuzz/$name.log"; exit 1; }
  rm -rf "$corpus"
done

echo "== Consumer of the installed package"
prefix=$PWD/_build/prefix
rm -rf "$prefix"
cmake --install _build/release --prefix "$prefix" > /dev/null
PKG_CONFIG_PATH="$prefix/lib/pkgconfig" bash -c \
  'g++ -O2 -Werror -Wall -o _build/kqexample examples/kqexample.cpp $(pkg-config --cflags --libs KQCommon)'
_build/kqexample --check
cmake -S examples -B _build/example-cmake -G Ninja -DCMAKE_PREFIX_PATH="$prefix" > /dev/null
cmake --build _build/example-cmake > /dev/null
_build/example-cmake/kqexample --check

echo "== 64-bit ARM cross build, whole suite under qemu user emulation"
scripts/deps-aarch64.sh
configure _build/aarch64 -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake
cmake --build _build/aarch64 -j "$jobs"
ctest --test-dir _build/aarch64 -j "$jobs" --output-on-failure --timeout 1200
echo "all test stages passed"
