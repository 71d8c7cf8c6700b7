#!/usr/bin/env bash
# Builds the libFuzzer targets with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs each from a scratch corpus seeded from
# the fixtures, samples and generated seeds (fuzz/seeds/) it names, each
# behind every prefix the target names.
#   scripts/fuzz.sh [build-dir] [seconds per target] [target...]
# The arguments come in any order: a number is the seconds (default
# $KEPLAN_FUZZ_SECONDS, else 30), a word holding a '/' or naming an existing
# folder the build directory (default build-asan, the sanitizer build .ci/run
# makes for its tests), any other word a target to run (default: every
# target). An unknown target name is an error.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
if [[ "${1:-}" == -h || "${1:-}" == --help ]]; then
    sed -n '2,/^set /p' "$0" | sed '$d; s/^# \{0,1\}//'
    exit 0
fi
build="$top/build-asan"
seconds=${KEPLAN_FUZZ_SECONDS:-30}
wanted=()
for arg in "$@"; do
    if [[ "$arg" =~ ^[0-9]+$ ]]; then
        seconds=$arg
    elif [[ "$arg" == */* || -d "$arg" ]]; then
        build=$arg
    else
        wanted+=("$arg")
    fi
done

CC=clang CXX=clang++ "$top/scripts/setup.sh" --configure-only "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DKEPLAN_FUZZ=ON -DKEPLAN_BENCH=OFF >/dev/null
known=$(cut -f1 "$build/fuzz/targets.txt")
for target in "${wanted[@]}"; do
    if ! grep -qxF "$target" <<<"$known"; then
        echo "fuzz: no target named $target (the targets: $(tr '\n' ' ' <<<"$known"))" >&2
        exit 64
    fi
done
if ((${#wanted[@]})); then
    cmake --build "$build" -j"$(nproc)" $(printf -- '--target %s ' "${wanted[@]}")
else
    cmake --build "$build" --target fuzzers -j"$(nproc)"
fi

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions="$top/.ci/lsan.supp"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# Seeds each target's corpus, then runs the targets side by side, one per
# core, each for the given time.
targets=()
while IFS=$'\t' read -r target seeds prefixes; do
    [[ -z "$target" ]] && continue
    if ((${#wanted[@]})) && [[ " ${wanted[*]} " != *" $target "* ]]; then
        continue
    fi
    corpus="$scratch/$target"
    mkdir -p "$corpus"
    (
        cd "$top"
        shopt -s nullglob
        n=0
        # Split the list on blanks without globbing it, then glob each pattern.
        read -ra patterns <<<"$seeds"
        for pattern in "${patterns[@]}"; do
            for seed in $pattern; do
                [[ -f "$seed" ]] || continue
                # Names and prefix bytes made in the shell: a process or two
                # per seed was most of the seeding's time.
                name=${seed##*/}
                name=${name// /_}
                for prefix in ${prefixes:-none}; do
                    n=$((n + 1))
                    out="$corpus/seed-$n-$name"
                    if [[ "$prefix" == none ]]; then
                        cp "$seed" "$out"
                    else
                        bytes=""
                        for ((i = 0; i < ${#prefix}; i += 2)); do
                            bytes+="\\x${prefix:i:2}"
                        done
                        { printf "$bytes"; cat "$seed"; } >"$out"
                    fi
                done
            done
        done
    )
    targets+=("$target")
done <"$build/fuzz/targets.txt"

run() {
    local target=$1
    "$build/fuzz/$target" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2560 \
        -max_len=1048576 -print_final_stats=0 "$scratch/$target" >"$scratch/$target.log" 2>&1
    echo $? >"$scratch/$target.status"
}

jobs=$(nproc)
for target in "${targets[@]}"; do
    while (($(jobs -rp | wc -l) >= jobs)); do
        wait -n || true
    done
    run "$target" &
done
wait

failed=0
for target in "${targets[@]}"; do
    echo "== fuzz $target ($(find "$scratch/$target" -type f -name 'seed-*' | wc -l) seeds, ${seconds}s)"
    if [[ "$(cat "$scratch/$target.status")" != 0 ]]; then
        tail -n 80 "$scratch/$target.log"
        echo "fuzz: $target failed"
        failed=1
    else
        grep -aE '^Done [0-9]+ runs' "$scratch/$target.log" | tail -n 1 || true
    fi
done
exit $failed
