#!/usr/bin/env bash
# Installs what the 64-bit ARM cross build and its tests under emulation need besides the host's
# packages: the cross compilers, qemu user emulation and the arm64 development packages of the
# dependencies, installed beside the host's (Debian multiarch).
set -euo pipefail
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO=sudo
dpkg --print-foreign-architectures | grep -qx arm64 || $SUDO dpkg --add-architecture arm64
exec "$(dirname "$0")/deps.sh" test \
  g++-aarch64-linux-gnu qemu-user-static \
  libgtest-dev:arm64 libgmock-dev:arm64 \
  libtbb-dev:arm64 libopenal-dev:arm64 libavcodec-dev:arm64 libavutil-dev:arm64 \
  libswresample-dev:arm64 libavformat-dev:arm64 \
  libx11-dev:arm64 libxext-dev:arm64 libxcomposite-dev:arm64 libpng-dev:arm64 \
  libfreetype-dev:arm64 libharfbuzz-dev:arm64 libfribidi-dev:arm64 libfontconfig-dev:arm64 libtomlplusplus-dev:arm64 \
  libsndfile1-dev:arm64
