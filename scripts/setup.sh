#!/usr/bin/env bash
# Installs the Debian packages that are missing, then configures and builds.
usage() {
    cat <<'EOF'
usage: scripts/setup.sh [--viewer] [--target NAME]... [--configure-only] [build-dir] [cmake arguments...]

Installs the Debian packages of scripts/packages.txt and
scripts/packages-test.txt that are missing (as root, or through sudo; the
lists are Debian 12 "bookworm"'s), configures the build directory
(default: build, a Release build unless -DCMAKE_BUILD_TYPE=... says
otherwise) for the whole build and builds every target, or only the
targets named with --target. --configure-only stops after configuring.
With --viewer only the viewer's packages (scripts/packages.txt) are
installed, and a new build directory is configured for the viewer alone
(no tests, benchmarks or fuzz targets); one configured before keeps its
targets.
EOF
}
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)

targets=()
configure_only=0
viewer=0
while (($#)); do
    case "$1" in
    -h | --help)
        usage
        exit 0
        ;;
    --viewer)
        viewer=1
        shift
        ;;
    --target)
        (($# >= 2)) || { usage >&2; exit 64; }
        targets+=(--target "$2")
        shift 2
        ;;
    --configure-only)
        configure_only=1
        shift
        ;;
    *) break ;;
    esac
done
build=${1:-"$top/build"}
shift || true

lists=("$top/scripts/packages.txt")
whole=(-DKEPLAN_VIEWER_ONLY=OFF)
if ((viewer)); then
    whole=()
    [[ -f "$build/CMakeCache.txt" ]] || whole=(-DKEPLAN_VIEWER_ONLY=ON)
else
    lists+=("$top/scripts/packages-test.txt")
fi

missing=()
while read -r pkg; do
    [[ -z "$pkg" || "$pkg" == \#* ]] && continue
    status=$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)
    [[ "$status" == *"install ok installed"* ]] || missing+=("$pkg")
done < <(cat "${lists[@]}")

if ((${#missing[@]})); then
    echo "setup: installing ${missing[*]}"
    sudo=()
    if [[ $(id -u) -ne 0 ]]; then
        if ! command -v sudo >/dev/null; then
            echo "setup: installing packages needs root or sudo; missing: ${missing[*]}" >&2
            exit 1
        fi
        sudo=(sudo)
    fi
    export DEBIAN_FRONTEND=noninteractive
    "${sudo[@]}" apt-get update -qq
    "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" </dev/null
fi

cmake -S "$top" -B "$build" -G Ninja "${whole[@]}" "$@"
((configure_only)) && exit 0
cmake --build "$build" -j"$(nproc)" "${targets[@]}"
