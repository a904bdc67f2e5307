#!/usr/bin/env bash
# Installs what the 64-bit ARM cross build and its tests under emulation need: the cross
# compilers, qemu user emulation and the arm64 development packages of the dependencies, beside
# the host's (Debian multiarch). apt-get update runs only when a package is missing.
set -euo pipefail
packages=(
  g++-aarch64-linux-gnu qemu-user-static
  libgtest-dev:arm64 libgmock-dev:arm64
  libtbb-dev:arm64 libopenal-dev:arm64 libavcodec-dev:arm64 libavutil-dev:arm64
  libswresample-dev:arm64 libavformat-dev:arm64
  libx11-dev:arm64 libxext-dev:arm64 libxcomposite-dev:arm64 libpng-dev:arm64
)
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO=sudo
dpkg --print-foreign-architectures | grep -qx arm64 || $SUDO dpkg --add-architecture arm64
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  $SUDO apt-get -o DPkg::Lock::Timeout=900 update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get -o DPkg::Lock::Timeout=900 install -y -qq \
    --no-install-recommends "${missing[@]}"
fi
