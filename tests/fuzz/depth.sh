#!/usr/bin/env bash
# How deep a fuzz target's corpus reaches: runs each input once and prints
# the edges covered in the program's code and in each instrumented library
# (of those it has), and, for the load target, how many inputs loaded as a
# strip. Figures for BENCHMARKS.md; docs/testing.md shows a long run to measure.
# Usage: depth.sh TARGET CORPUS-DIR...
#   e.g. tests/fuzz/depth.sh build-asan/tests/fuzz/load_fuzz build-asan/tests/fuzz/corpus-load
set -euo pipefail
[[ $# -ge 2 ]] || { echo "usage: $0 TARGET CORPUS-DIR..." >&2; exit 2; }
target=$1
shift

out=$(SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy "$target" -runs=0 -print_coverage=1 \
      -rss_limit_mb=4096 -malloc_limit_mb=4096 -close_fd_mask=2 "$@" 2>&1)
grep -E '^load_fuzz:' <<<"$out" || true
# libFuzzer lists every instrumented function with its edges covered and in
# all: "COVERED_FUNC: hits: H edges: C/T NAME FILE:LINE" (UNCOVERED_FUNC too).
# The standard library's templates count apart from the program's own code.
awk '
/^(UN)?COVERED_FUNC:/ {
    split($5, edges, "/")
    part = "program"
    if ($NF ~ /\/zlib-/) part = "zlib"
    else if ($NF ~ /\/libpng1\.6-/) part = "libpng"
    else if ($NF ~ /\/libsdl1\.2-/) part = "SDL"
    else if ($NF ~ /^\/usr\//) part = "C++ std"
    covered[part] += edges[1]; total[part] += edges[2]
}
END {
    for (part in total) printf "%-8s %6d of %6d edges covered\n", part, covered[part], total[part]
}' <<<"$out" | sort
