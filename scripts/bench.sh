#!/usr/bin/env bash
# Builds the benchmarks (installing what is missing; a Release build unless
# the build directory was configured otherwise), runs every one that
# measures a speed against its floor and prints the ratios. A ratio past its
# goal is printed, not failed: timings on a shared machine vary.
#   scripts/bench.sh [build-dir]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
if [[ "${1:-}" == -h || "${1:-}" == --help ]]; then
    sed -n '2,/^set /p' "$0" | sed '$d; s/^# \{0,1\}//'
    exit 0
fi
build=${1:-"$top/build"}
"$top/scripts/setup.sh" --target benchmarks "$build" >/dev/null
while read -r target; do
    [[ -z "$target" ]] && continue
    # Repetitions of a measure and of its floor taken in turns, so that a
    # slow spell of a shared machine does not fall on one of them only.
    "$build/bench/$target" --benchmark_color=false --benchmark_enable_random_interleaving=true \
        >"$build/bench/$target.out" 2>&1
    grep -ao 'ratio: .*' "$build/bench/$target.out" | sed "s/^ratio: /$target: /"
done <"$build/bench/ratios.txt"
