#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the demonstration need, and any packages
# named as arguments. apt-get update runs only when a package is missing.
set -euo pipefail
packages=(
  cmake ninja-build g++ clang pkg-config libclang-rt-14-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libtbb-dev libopenal-dev libavcodec-dev libavutil-dev libswresample-dev libavformat-dev
  libx11-dev libxext-dev libxcomposite-dev libpng-dev
  libpixman-1-dev libyuv-dev
  ffmpeg sox libsox-fmt-all xvfb x11-apps
  dpkg-dev lintian file
  # tests only: the readers the video tests check the files with
  melt gstreamer1.0-tools gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-libav
  "$@"
)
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
