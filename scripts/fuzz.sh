#!/usr/bin/env bash
# Builds the libFuzzer targets with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs each from a scratch corpus seeded from
# the fixtures and samples it names.
#   scripts/fuzz.sh [build-dir] [seconds per target] [target...]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$top/build-fuzz"}
seconds=${2:-30}
shift $(( $# < 2 ? $# : 2 ))

CC=clang CXX=clang++ "$top/scripts/setup.sh" "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DKEPLAN_FUZZ=ON -DKEPLAN_BENCH=OFF >/dev/null
cmake --build "$build" --target fuzzers -j"$(nproc)"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

while IFS=$'\t' read -r target seeds; do
    [[ -z "$target" ]] && continue
    if (($#)) && [[ " $* " != *" $target "* ]]; then
        continue
    fi
    corpus="$scratch/$target"
    mkdir -p "$corpus"
    (
        cd "$top"
        shopt -s nullglob
        n=0
        for pattern in $seeds; do
            for seed in $pattern; do
                [[ -f "$seed" ]] || continue
                n=$((n + 1))
                cp "$seed" "$corpus/seed-$n-$(basename "$seed" | tr ' ' '_')"
            done
        done
    )
    echo "== fuzz $target ($(ls "$corpus" | wc -l) seeds, ${seconds}s)"
    "$build/fuzz/$target" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2560 \
        -max_len=1048576 -print_final_stats=0 "$corpus" 2>"$scratch/$target.log" || {
        tail -n 80 "$scratch/$target.log"
        echo "fuzz: $target failed"
        exit 1
    }
    grep -aE '^Done [0-9]+ runs' "$scratch/$target.log" | tail -n 1 || true
done <"$build/fuzz/targets.txt"
