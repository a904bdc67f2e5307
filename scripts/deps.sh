#!/usr/bin/env bash
# Installs the Debian packages a group of commands needs, and any packages named after it:
#   scripts/deps.sh demo [PACKAGE...]   building the library and running the demonstration
#   scripts/deps.sh test [PACKAGE...]   the above, and the tests, sanitizers, fuzzing, benchmarks,
#                                       reference documentation and package checks
# apt-get update runs only when a package is missing.
set -euo pipefail
group=${1:-}
shift || true
# The library (compiler, build tools, oneTBB, OpenAL Soft, FFmpeg's libraries, X11) and the
# demonstration (libpng and FFmpeg's libraries for its pictures and videos, text set with
# FreeType, HarfBuzz, FriBiDi and fontconfig from its TOML title files, and the fonts it uses).
demo=(
  cmake ninja-build g++ pkg-config
  libtbb-dev libopenal-dev libavcodec-dev libavutil-dev libswresample-dev libavformat-dev
  libx11-dev libxext-dev libpng-dev
  libfreetype-dev libharfbuzz-dev libfribidi-dev libfontconfig-dev libtomlplusplus-dev fonts-dejavu-core fonts-noto-cjk
)
# The tests (GoogleTest, fixtures made with the ffmpeg and sox commands and libsndfile, the
# display under Xvfb with its composite extension, videos checked with melt and GStreamer),
# clang for fuzzing and its sanitizer runtimes, the benchmarks' rivals, the reference
# documentation and the package checks.
test=(
  clang libclang-rt-14-dev libgtest-dev libgmock-dev libbenchmark-dev
  libxcomposite-dev libpixman-1-dev libyuv-dev
  ffmpeg sox libsox-fmt-all libsndfile1-dev sndfile-programs libsamplerate0-dev
  melt gstreamer1.0-tools gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-libav
  xvfb x11-apps doxygen graphviz man-db
  dpkg-dev lintian file
)
case $group in
  demo) packages=("${demo[@]}") ;;
  test) packages=("${demo[@]}" "${test[@]}") ;;
  *) echo "usage: $0 demo|test [PACKAGE...]" >&2; exit 2 ;;
esac
packages+=("$@")
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO=sudo
  $SUDO apt-get -o DPkg::Lock::Timeout=900 update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get -o DPkg::Lock::Timeout=900 install -y -qq \
    --no-install-recommends "${missing[@]}"
fi
