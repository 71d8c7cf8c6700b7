#!/usr/bin/env bash
# Builds the benchmarks (installing what is missing; a Release build unless
# the build directory was configured otherwise), runs every one that
# measures a speed against its floor and prints the ratios. A ratio past its
# goal is printed, not failed: timings on a shared machine vary. A benchmark
# that could not measure (a sample drawing missing, named) or a program that
# failed is printed and fails the run, after the others have run.
#   scripts/bench.sh [build-dir]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
if [[ "${1:-}" == -h || "${1:-}" == --help ]]; then
    sed -n '2,/^set /p' "$0" | sed '$d; s/^# \{0,1\}//'
    exit 0
fi
build=${1:-"$top/build"}
"$top/scripts/setup.sh" --target benchmarks "$build" >/dev/null
failed=0
while read -r target; do
    [[ -z "$target" ]] && continue
    out="$build/bench/$target.out"
    # Repetitions of a measure and of its floor taken in turns, so that a
    # slow spell of a shared machine does not fall on one of them only.
    status=0
    "$build/bench/$target" --benchmark_color=false --benchmark_enable_random_interleaving=true \
        >"$out" 2>&1 || status=$?
    grep -ao 'ratio: .*' "$out" | sed "s/^ratio: /$target: /" || true
    errors=$(grep -a 'ERROR OCCURRED: ' "$out" | sed -E "s/^([^ ]*) +ERROR OCCURRED: /$target: \1: /" | sort -u || true)
    if [[ -n "$errors" ]]; then
        echo "$errors"
        failed=1
    fi
    if ((status != 0)); then
        tail -n 20 "$out" | sed "s/^/$target: /"
        echo "bench: $target failed (status $status)"
        failed=1
    fi
done <"$build/bench/ratios.txt"
exit $failed
