#!/usr/bin/env bash
# Installs what is missing (scripts/packages.txt and
# scripts/packages-test.txt), builds everything and runs every test; a
# build with no tests fails.
#   scripts/test.sh [build-dir] [extra cmake arguments...]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
if [[ "${1:-}" == -h || "${1:-}" == --help ]]; then
    sed -n '2,/^set /p' "$0" | sed '$d; s/^# \{0,1\}//'
    exit 0
fi
build=${1:-"$top/build"}
shift || true
"$top/scripts/setup.sh" "$build" "$@"
# Under LeakSanitizer: Debian's Xerces-C leaks a little for every DTD it reads.
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$top/.ci/lsan.supp}
cd "$build"
ctest --output-on-failure --no-tests=error -j"$(nproc)" --timeout 300
