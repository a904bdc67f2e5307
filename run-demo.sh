#!/usr/bin/env bash
# Builds the library, installs it into ./_install, builds the title demonstration against the
# installed package and runs it: it writes kqtitle-out/title.png and plays a cue sound
# (with --video FILE: the fade-in as one video with alpha).
# Arguments are passed on to the demonstration (see ./run-demo.sh --help).
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh demo
jobs=$(nproc)
mkdir -p _build
cmake -S . -B _build/lib -G Ninja -DCMAKE_BUILD_TYPE=Release -DKQ_BUILD_TESTS=OFF -DKQ_BUILD_TOOLS=OFF \
  > _build/lib.configure.log 2>&1 || { cat _build/lib.configure.log; exit 1; }
cmake --build _build/lib -j "$jobs"
cmake --install _build/lib --prefix "$PWD/_install" > /dev/null
cmake -S tools/kqtitle -B _build/kqtitle -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_PREFIX_PATH="$PWD/_install" \
  > _build/kqtitle.configure.log 2>&1 || { cat _build/kqtitle.configure.log; exit 1; }
cmake --build _build/kqtitle -j "$jobs"
exec _build/kqtitle/kqtitle "$@"  # signals reach the program, which removes its partial files
