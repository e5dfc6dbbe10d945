#!/usr/bin/env bash
# Configures and builds one build folder of the repository with CMake,
# quietly: the whole log when something does not build. Two builds of one
# folder at once (two tools/run.sh after a change, or tools/run.sh beside
# tools/test.sh) would run the same compile and archive steps over each
# other's files; each build holds the folder's lock (flock on
# DIR/.build-lock) throughout, so the second waits, then finds the work done.
# Usage: build.sh DIR [CMAKE-OPTION...] [--target TARGET...]
#   DIR relative to the repository's root; RelWithDebInfo unless an option
#   says otherwise; every target when none is named
set -euo pipefail
cd "$(dirname "$0")/../.."
[[ $# -ge 1 ]] || { echo "usage: $0 DIR [CMAKE-OPTION...] [--target TARGET...]" >&2; exit 2; }
dir=$1
shift
options=() targets=()
while (($#)); do
    if [[ $1 == --target ]]; then
        shift
        targets=("$@")
        break
    fi
    options+=("$1")
    shift
done

mkdir -p "$dir"
exec {lock}>"$dir/.build-lock"
if ! flock -n "$lock"; then
    echo "build: waiting for another build of $dir/ to end"
    flock "$lock"
fi
log=$(mktemp)
trap 'rm -f "$log"' EXIT
if ! { cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo ${options[@]+"${options[@]}"} &&
       cmake --build "$dir" -j "$(nproc)" ${targets[@]+--target "${targets[@]}"}; } >"$log" 2>&1; then
    cat "$log"
    exit 1
fi
