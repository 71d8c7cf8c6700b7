#!/usr/bin/env bash
# Runs the viewer on a drawing.
#   scripts/run.sh <drawing>
# Installs what is missing of the viewer's packages (scripts/packages.txt)
# and builds what the viewer needs (the program, the control, the drivers
# and their libraries; scripts/test.sh installs and builds the rest), then
# starts the viewer program on the drawing. With a display
# (DISPLAY set, KEPLAN_DISPLAY not "headless") its window opens there. Without one it plays
# app/review.steps with a registry of its own (build/run/registry): a markup
# with a line is saved to build/run/review.mrk, closed, opened again and
# saved as it was read back (build/run/review-read.mrk), and the window's
# picture is written to build/run/review.png; the run fails unless both
# markup files hold the line.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
if [[ "${1:-}" == -h || "${1:-}" == --help ]]; then
    sed -n '2,/^set /p' "$0" | sed '$d; s/^# \{0,1\}//'
    exit 0
fi
if [[ $# -ne 1 ]]; then
    echo "usage: scripts/run.sh <drawing>" >&2
    exit 64
fi
if [[ ! -f "$1" ]]; then
    echo "run: no drawing at $1" >&2
    exit 66
fi
drawing=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
build="$top/build"
"$top/scripts/setup.sh" --viewer --target keplan "$build"
program="$build/bin/keplan"

if [[ -n "${DISPLAY:-}" && "${KEPLAN_DISPLAY:-}" != "headless" ]]; then
    exec "$program" "$drawing"
fi

run="$build/run"
mkdir -p "$run"
rm -rf "$run/review.mrk" "$run/review-read.mrk" "$run/review.png" "$run/registry"
cd "$top"
# A registry of its own, fresh each time: the program's settings of other
# runs change nothing, and the control is registered as on a new machine.
KEPLAN_DISPLAY=headless KEPLAN_REGISTRY="$run/registry" KEPLAN_SCRIPT="$top/app/review.steps" \
    "$program" "$drawing"
# A line of the native markup format.
for markup in "$run/review.mrk" "$run/review-read.mrk"; do
    if ! grep -q '< LINE ' "$markup" 2>/dev/null; then
        echo "run: $markup holds no line" >&2
        exit 1
    fi
done
if [[ ! -s "$run/review.png" ]]; then
    echo "run: no picture at $run/review.png" >&2
    exit 1
fi
echo "markup:  $run/review.mrk"
echo "picture: $run/review.png"
