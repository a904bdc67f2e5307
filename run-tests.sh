#!/usr/bin/env bash
# Builds and runs the whole test suite: the reference documentation (no public declaration
# without a documentation comment), a Release build, an AddressSanitizer + UndefinedBehavior-
# Sanitizer build, a ThreadSanitizer build of the parallel tests, bounded fuzzing runs, consumers
# built against an installed prefix, the Debian packages installed into the machine, a
# consumer built against them, and removed again, and a cross build for 64-bit ARM whose
# tests run under qemu user emulation.
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh test
jobs=$(nproc)
FUZZ_SECONDS=${FUZZ_SECONDS:-20}

xvfb_pid=""
packages_installed=""
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  [ -n "$packages_installed" ] && remove_packages
  true
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# dpkg with its arguments, waiting while another package operation holds the lock.
dpkg_waiting() {
  local out
  for _ in $(seq 180); do
    out=$(dpkg "$@" 2>&1) && return 0
    grep -q "locked by another process" <<< "$out" || { echo "$out" >&2; return 1; }
    sleep 5
  done
  echo "$out" >&2
  return 1
}
debian_packages=(libkqcommon-doc libkqcommon-dev libkqcommon1)
remove_packages() {
  dpkg_waiting --purge "${debian_packages[@]}" && packages_installed=""
}
if [ -z "${DISPLAY:-}" ]; then
  for n in $(seq 90 99); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
    # -noreset: a server that resets when its last client leaves drops a client connecting then.
    Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp -noreset > /dev/null 2>&1 &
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

echo "== Reference documentation: every public declaration documented"
configure _build/docs -DKQ_BUILD_DOCS=ON -DKQ_BUILD_TESTS=OFF -DKQ_BUILD_TOOLS=OFF
cmake --build _build/docs --target docs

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
# Fuzzes a target from a copy of its corpus into _build/fuzz/LOG.log, run under the command given
# after the log's name, if any.
fuzz_target() {  # target, log name, command...
  local target=$1 log=_build/fuzz/$2.log name corpus
  shift 2
  name=$(basename "$target")
  corpus=$(mktemp -d)
  [ -d "fuzz/corpus/$name" ] && cp -r "fuzz/corpus/$name/." "$corpus/"
  "$@" "$target" -max_total_time="$FUZZ_SECONDS" -rss_limit_mb=4096 -print_final_stats=0 "$corpus" \
    > "$log" 2>&1 || { tail -50 "$log"; exit 1; }
  rm -rf "$corpus"
}
for target in _build/fuzz/fuzz/*_fuzz; do
  [ -x "$target" ] || continue
  echo "-- ${target##*/}"
  fuzz_target "$target" "${target##*/}"
done
# A process allowed one processor: its calling thread is the only one, one oneTBB never set up.
first_cpu=$(taskset -pc $$ | sed 's/.*: *//; s/[-,].*//')
echo "-- stretch_fuzz on processor $first_cpu alone"
fuzz_target _build/fuzz/fuzz/stretch_fuzz stretch_fuzz-one-processor taskset -c "$first_cpu"

echo "== Consumers of an installed prefix"
prefix=$PWD/_build/prefix
rm -rf "$prefix"
cmake --install _build/release --prefix "$prefix" > /dev/null
tests/check_exports.sh "$prefix/lib/libKQCommon.so" cmake/KQCommon.map
examples=(kqexample kqlowerthird kqarchive kqcue kqwindow)
# Runs each example of a folder with --check, in that folder (they write their files there).
# The cue runs twice: on whatever the machine has (no sound device passes), then on the sound
# system's wave-file writer, named in the INI file beside the program.
run_examples() {  # folder
  local dir=$1 name
  for name in "${examples[@]}"; do
    (cd "$dir" && "./$name" --check > "$name.log" 2>&1) || { cat "$dir/$name.log"; exit 1; }
  done
  mkdir -p "$dir/InitFile"
  printf '[SETUP]\nWaveDeviceName=File Writer\n' > "$dir/InitFile/Pendrax.Ini"
  printf '[general]\ndrivers = wave\n[wave]\nfile = %s\n' "$PWD/$dir/cue.wav" > "$dir/cue.conf"
  (cd "$dir" && ALSOFT_CONF="$PWD/cue.conf" ./kqcue --check > kqcue-named.log 2>&1 &&
    grep -q '"Wave File Writer": named by WaveDeviceName' kqcue-named.log && [ -s cue.wav ]) ||
    { cat "$dir/kqcue-named.log"; exit 1; }
  rm -rf "$dir/InitFile"
}
# pkg-config: the .pc adds no -std, so a C++20 consumer stays C++20.
build_examples_with_pkg_config() {  # folder to write to; the .pc is found as PKG_CONFIG_PATH says
  local dir=$1 name png
  rm -rf "$dir" && mkdir -p "$dir"
  for name in "${examples[@]}"; do
    png=""
    [ "$name" = kqlowerthird ] && png=libpng
    g++ -std=c++20 -DKQEXAMPLE_MIN_CPLUSPLUS=202002L -O2 -Werror -Wall -o "$dir/$name" "examples/$name.cpp" \
      $(pkg-config --cflags --libs KQCommon $png)
  done
}
PKG_CONFIG_PATH="$prefix/lib/pkgconfig" build_examples_with_pkg_config _build/examples-pc
LD_LIBRARY_PATH="$prefix/lib" run_examples _build/examples-pc
# The guide's pictures are what the lower-third example draws now.
mkdir -p _build/examples-pc/images
LD_LIBRARY_PATH="$prefix/lib" _build/examples-pc/kqlowerthird --out _build/examples-pc/images/lower-third.png \
  --pictures _build/examples-pc/images > /dev/null
for picture in docs/images/*.png; do
  cmp -s "$picture" "_build/examples-pc/images/${picture##*/}" ||
    { echo "$picture differs from what examples/kqlowerthird draws (--pictures docs/images)"; exit 1; }
done
# find_package: the target raises clang's default C++14 to C++17 and leaves a C++20 request alone.
build_example() {  # build folder, expected lowest __cplusplus, extra cmake arguments...
  local dir=$1 min=$2; shift 2
  rm -rf "$dir"
  cmake -S examples -B "$dir" -G Ninja -DKQEXAMPLE_MIN_CPLUSPLUS="$min" "$@" > "$dir.configure.log" 2>&1 ||
    { cat "$dir.configure.log"; exit 1; }
  cmake --build "$dir" > "$dir.build.log" 2>&1 || { cat "$dir.build.log"; exit 1; }
  run_examples "$dir"
}
build_example _build/example-clang 201703L -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_CXX_COMPILER=clang++
build_example _build/example-cxx20 202002L -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_CXX_STANDARD=20

echo "== Debian packages: build, check, install, build a consumer against the system, remove"
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
configure _build/package -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DCMAKE_INSTALL_LIBDIR="lib/$multiarch" -DKQ_BUILD_TESTS=OFF -DKQ_BUILD_TOOLS=OFF -DKQ_BUILD_DOCS=ON
cmake --build _build/package -j "$jobs"
rm -f _build/package/*.deb
(cd _build/package && cpack -G DEB > cpack.log 2>&1) || { cat _build/package/cpack.log; exit 1; }
debs=(_build/package/libkqcommon1_*.deb _build/package/libkqcommon-dev_*.deb
  _build/package/libkqcommon-doc_*_all.deb)
lintian --fail-on error "${debs[@]}"
for p in "${debian_packages[@]}"; do
  if dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed'; then
    echo "$p is installed already; this stage installs and removes its own build, so remove it first"
    exit 1
  fi
done
packages_installed=1
dpkg_waiting -i "${debs[@]}"
library=/usr/lib/$multiarch/libKQCommon.so.1
tests/check_exports.sh "$library" cmake/KQCommon.map
(unset PKG_CONFIG_PATH; build_examples_with_pkg_config _build/examples-pc-system)
runs_with_system_library() {  # folder: its examples load the packaged library (/lib may be /usr/lib)
  local loaded name
  for name in "${examples[@]}"; do
    loaded=$(ldd "$1/$name" | awk '$1 == "libKQCommon.so.1" {print $3}')
    [ -n "$loaded" ] && [ "$(realpath "$loaded")" = "$(realpath "$library")" ] ||
      { echo "$1/$name loads libKQCommon.so.1 from '$loaded', not $library"; exit 1; }
  done
}
runs_with_system_library _build/examples-pc-system
run_examples _build/examples-pc-system
(unset CMAKE_PREFIX_PATH; build_example _build/example-system 201703L)
grep -qx "KQCommon_DIR:PATH=/usr/lib/$multiarch/cmake/KQCommon" _build/example-system/CMakeCache.txt
runs_with_system_library _build/example-system
# The reference: a page per class in section 3 (as 3kq), found by man, and the HTML and the guide
# beside it.
[ "$(man -w 3 CKQBuffer)" = /usr/share/man/man3/CKQBuffer.3kq.gz ] || { echo "man 3 CKQBuffer: no page"; exit 1; }
grep -q BitBltOrig <<< "$(man 3 CKQBuffer 2>/dev/null)" || { echo "man 3 CKQBuffer does not show the class"; exit 1; }
for f in html/index.html guide.md images/lower-third.png; do
  [ -s "/usr/share/doc/libkqcommon-doc/$f" ] || { echo "libkqcommon-doc: no $f"; exit 1; }
done
# The examples as the -dev package installs them build as they are.
examples_doc=/usr/share/doc/libkqcommon-dev/examples
for name in CMakeLists.txt "${examples[@]/%/.cpp}"; do
  [ -f "$examples_doc/$name" ] || { echo "$examples_doc/$name is not installed"; exit 1; }
done
(unset CMAKE_PREFIX_PATH; rm -rf _build/example-installed
 cmake -S "$examples_doc" -B _build/example-installed -G Ninja > _build/example-installed.configure.log 2>&1 &&
   cmake --build _build/example-installed > _build/example-installed.build.log 2>&1) ||
  { cat _build/example-installed.*.log; exit 1; }
remove_packages

echo "== 64-bit ARM cross build, whole suite under qemu user emulation"
scripts/deps-aarch64.sh
configure _build/aarch64 -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake
cmake --build _build/aarch64 -j "$jobs"
ctest --test-dir _build/aarch64 -j "$jobs" --output-on-failure --timeout 1200
echo "all test stages passed"
