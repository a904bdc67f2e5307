#!/usr/bin/env bash
# A/B comparison of the compositing targets: the library at REV against the work tree as it is.
#
#   bench/compare.sh [--runs N] [--rounds R] [--filter TEXT] [--features MASK] [--build-only] REV
#
# Builds the library and targets_bench twice, from `git archive REV` and from the work tree, both
# with the work tree's targets_bench (so that the rows and their data are the same), then runs the
# two programs N times each in turns, the order of each pair shuffled, every run R interleaved
# rounds of every row (--features: both with the kernel forms narrowed to MASK). Prints per row
# the speed of the row's own contender, old time / new time, with its spread over the runs and a
# verdict (faster / same / slower beyond the spread), and new / old of the row's ratio; exits 1
# when a row is slower beyond its spread. Build first where other work runs, then measure on
# processors of its own (a second call finds both builds up to date):
#
#   nice taskset -c 0-11 bench/compare.sh --build-only 20e6690
#   taskset -c 12-14 bench/compare.sh 20e6690
set -euo pipefail
cd "$(dirname "$0")/.."
runs=9 rounds=7 filter="" features="" build_only=""
while (($#)); do
  case $1 in
    --runs) runs=$2; shift 2 ;;
    --rounds) rounds=$2; shift 2 ;;
    --filter) filter=$2; shift 2 ;;
    --features) features=$2; shift 2 ;;
    --build-only) build_only=1; shift ;;
    -*) echo "usage: $0 [--runs N] [--rounds R] [--filter TEXT] [--features MASK] [--build-only] REV" >&2; exit 2 ;;
    *) break ;;
  esac
done
[ $# -eq 1 ] || { echo "usage: $0 [--runs N] [--rounds R] [--filter TEXT] [--features MASK] [--build-only] REV" >&2; exit 2; }
rev=$(git rev-parse --verify "$1^{commit}")
work=_build/compare
old=$work/old-${rev:0:12}
mkdir -p "$work"

# The sources at REV, their targets_bench replaced by the work tree's.
if [ ! -d "$old/src" ]; then
  mkdir -p "$old/src"
  git archive "$rev" | tar -x -C "$old/src"
fi
cp bench/targets_bench.cpp bench/targets.cmake "$old/src/bench/"

launcher=()
command -v ccache > /dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
build() {  # source folder, build folder
  cmake -S "$1" -B "$2" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKQ_BUILD_BENCH=ON \
    -DKQ_BUILD_TESTS=OFF -DKQ_BUILD_TOOLS=OFF "${launcher[@]}" > "$2.configure.log" 2>&1 ||
    { cat "$2.configure.log"; exit 1; }
  cmake --build "$2" --target targets_bench -j "${KQ_BUILD_JOBS:-8}" > "$2.build.log" 2>&1 || { cat "$2.build.log"; exit 1; }
}
echo "building ${rev:0:12} and the work tree"
build "$old/src" "$old/build"
build . "$work/new"
[ -n "$build_only" ] && exit 0

results=$(mktemp -d)
trap 'rm -rf "$results"' EXIT
args=(--rounds "$rounds")
[ -n "$filter" ] && args+=(--filter "$filter")
[ -n "$features" ] && args+=(--features "$features")
for ((run = 1; run <= runs; ++run)); do
  for side in $(printf 'old\nnew\n' | shuf); do
    if [ "$side" = old ]; then program=$old/build/bench/targets_bench; else program=$work/new/bench/targets_bench; fi
    # oneTBB warns on fewer than four processors that the arena of four gets fewer threads.
    "$program" "${args[@]}" --seed "$run" --tsv "$results/$side.tsv" > /dev/null 2> "$results/log" ||
      { cat "$results/log"; exit 1; }
  done
  echo "run $run of $runs done"
done
echo
echo "new (work tree) / old (${rev:0:12}), $runs runs each in turns, $rounds rounds a run"
"$work/new/bench/targets_bench" --verdict "$results/old.tsv" "$results/new.tsv"
