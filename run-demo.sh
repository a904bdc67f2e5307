#!/usr/bin/env bash
# Builds the library, installs it into ./_install and runs the demonstration built against the
# installed package.
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh
jobs=$(nproc)
cmake -S . -B _build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DKQ_BUILD_TESTS=OFF
cmake --build _build/release -j "$jobs"
cmake --install _build/release --prefix "$PWD/_install" > /dev/null
export PKG_CONFIG_PATH="$PWD/_install/lib/pkgconfig"
mkdir -p _build/example
g++ -O2 -o _build/example/kqexample examples/kqexample.cpp $(pkg-config --cflags --libs KQCommon)
_build/example/kqexample "$@"
