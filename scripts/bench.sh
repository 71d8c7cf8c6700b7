#!/usr/bin/env bash
# Runs every benchmark that measures a ratio to its floor and prints the
# ratios. Build first (scripts/setup.sh; the default build type is Release).
#   scripts/bench.sh [build-dir]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$top/build"}
while read -r target; do
    [[ -z "$target" ]] && continue
    # Repetitions of a measure and of its floor taken in turns, so that a
    # slow spell of a shared machine does not fall on one of them only.
    "$build/bench/$target" --benchmark_color=false --benchmark_enable_random_interleaving=true \
        >"$build/bench/$target.out" 2>&1
    grep -ao 'ratio: .*' "$build/bench/$target.out" | sed "s/^ratio: /$target: /"
done <"$build/bench/ratios.txt"
