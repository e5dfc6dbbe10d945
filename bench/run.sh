#!/usr/bin/env bash
# Builds the benchmarks, runs them, counts instructions per frame under
# callgrind for the program's frame and for the bare-SDL floor, and prints one
# summary table against the targets in BENCHMARKS.md. Takes about a minute and
# a half on two cores at a low load, some minutes on a busy machine
# (BENCHMARKS.md).
#
# Settings (environment):
#   BENCH_REPETITIONS  repetitions of every benchmark; medians are over these (default 9)
#   BENCH_MIN_TIME     seconds per repetition (default 0.25)
#   BENCH_FRAMES       the two frame counts callgrind runs; their difference is
#                      what is counted (default "100 1100")
# Raw results stay in build-bench/results/: benchmarks.json, callgrind.*.out.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

source tools/lib/packages.sh
tools/lib/deps.sh "${benchPackages[@]}"

reps=${BENCH_REPETITIONS:-9}
min_time=${BENCH_MIN_TIME:-0.25}
read -r frames_low frames_high <<<"${BENCH_FRAMES:-100 1100}"

# The shipped build type, in a directory of its own so the test build is left alone.
build=build-bench
log=$(mktemp)
trap 'rm -f "$log"' EXIT
if ! { cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF \
             -DSTOPWATCH_BENCH=ON &&
       cmake --build "$build" -j "$(nproc)" --target stopwatch_bench frame_driver; } >"$log" 2>&1; then
    cat "$log"
    exit 1
fi
results=$build/results
mkdir -p "$results"
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
"$build/bench/stopwatch_bench" --benchmark_repetitions="$reps" --benchmark_min_time="$min_time" \
    --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true \
    --benchmark_out="$results/benchmarks.json" --benchmark_out_format=json \
    >"$results/benchmarks.txt" 2>&1

# Instructions per frame: callgrind counts only inside the frame loop, and the
# difference of two frame counts leaves out the first frame's one-time work.
instructions() { # KIND FRAMES
    local out=$results/callgrind.$1.$2.out
    valgrind --tool=callgrind --toggle-collect='*runFrames*' --callgrind-out-file="$out" \
        "$build/bench/frame_driver" "$1" "$2" >/dev/null 2>&1
    awk '/^totals:/ { print $2 }' "$out"
}
per_frame() { # KIND
    local low high
    low=$(instructions "$1" "$frames_low")
    high=$(instructions "$1" "$frames_high")
    awk -v d=$((high - low)) -v n=$((frames_high - frames_low)) 'BEGIN { printf "%.1f", d / n }'
}
ir_program=$(per_frame program)
ir_bare=$(per_frame bare)
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

# FIELD of the AGGREGATE (median, cv, BigO...) of benchmark RUN_NAME.
stat() { # RUN_NAME AGGREGATE FIELD
    jq -r --arg run "$1" --arg agg "$2" \
        "first(.benchmarks[] | select(.run_name == \$run and .aggregate_name == \$agg) | .$3)" \
        "$results/benchmarks.json"
}
median() { stat "$1" median "$2"; }
pct() { awk -v v="$1" 'BEGIN { printf "%.1f%%", v * 100 }'; }
cv() { pct "$(stat "$1" cv "$2")"; }
fmt() { awk -v v="$1" -v d="$2" -v s="${3:-1}" 'BEGIN { printf "%.*f", d, v / s }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.4f", a / b }'; }
row() { printf '%-44s %10s %10s %9s  %s\n' "$@"; }

frame_us() { fmt "$(median "$@")" 2 1000; }
pair=BM_Frame_ProgramVsBareSdl
echo "Medians of $reps repetitions; cv is their spread. Load average $load_before before, $load_after after."
echo "Raw results: $results/ (benchmarks.txt, benchmarks.json, callgrind.*.out)"
echo
row "whole frame: clear, 8 cells, flip" "program" "bare SDL" "ratio" "target"
row "  instructions per frame (callgrind)" "$ir_program" "$ir_bare" \
    "$(ratio "$ir_program" "$ir_bare")" "<= 1.03 (frames $frames_low to $frames_high)"
row "  wall time, interleaved (us)" "$(frame_us $pair program_ns)" "$(frame_us $pair bare_ns)" \
    "$(fmt "$(median $pair ratio)" 4)" "<= 1.05 (cv of ratio $(cv $pair ratio))"
row "  thread CPU time, interleaved (us)" "$(frame_us $pair program_cpu_ns)" \
    "$(frame_us $pair bare_cpu_ns)" "$(fmt "$(median $pair cpu_ratio)" 4)" \
    "<= 1.05 (cv of ratio $(cv $pair cpu_ratio))"
row "  wall time, each alone (us)" "$(frame_us BM_Frame_Program real_time)" \
    "$(frame_us BM_Frame_BareSdl real_time)" \
    "$(ratio "$(median BM_Frame_Program real_time)" "$(median BM_Frame_BareSdl real_time)")" \
    "(cv $(cv BM_Frame_Program real_time), $(cv BM_Frame_BareSdl real_time))"
row "  CPU time, each alone (us)" "$(frame_us BM_Frame_Program cpu_time)" \
    "$(frame_us BM_Frame_BareSdl cpu_time)" \
    "$(ratio "$(median BM_Frame_Program cpu_time)" "$(median BM_Frame_BareSdl cpu_time)")" \
    "(cv $(cv BM_Frame_Program cpu_time), $(cv BM_Frame_BareSdl cpu_time))"
row "  heap allocations per frame" "$(median $pair program_allocs)" "$(median $pair bare_allocs)" \
    "" "0"
echo
row "gfxDraw, one 33x55 item" "wall (ns)" "CPU (ns)" "allocs" ""
for kind in image_cell opaque_rect blended_rect; do
    run=BM_GfxDraw/$kind
    row "  $kind" "$(fmt "$(median $run real_time)" 0)" "$(fmt "$(median $run cpu_time)" 0)" \
        "$(median $run allocs)" "(cv $(cv $run real_time), $(cv $run cpu_time))"
done
pair=BM_GfxDraw_BlendedVsOpaque
row "  blended / opaque, interleaved" "$(fmt "$(median $pair ratio)" 2)" \
    "$(fmt "$(median $pair cpu_ratio)" 2)" "" "(cv $(cv $pair ratio), $(cv $pair cpu_ratio))"
echo
# "N=time ..." for every size of a family, in order of N.
growth() { # RUN_PREFIX FIELD
    jq -r --arg prefix "$1/" --arg field "$2" '[.benchmarks[]
        | select(.aggregate_name == "median" and (.run_name | startswith($prefix)))
        | {n: (.run_name | ltrimstr($prefix) | split("/")[0] | tonumber), t: .[$field]}]
        | sort_by(.n) | map("\(.n)=\(.t | round)") | join(" ")' "$results/benchmarks.json"
}
echo "runTasks, N idle tasks scheduled, CPU ns per pass:"
echo "  N $(growth BM_RunTasks cpu_time)"
echo "  $(fmt "$(stat BM_RunTasks BigO cpu_coefficient)" 2) ns per task (O(N) fit, rms" \
    "$(pct "$(stat BM_RunTasks RMS rms)")); allocations per pass at N = 1000:" \
    "$(median BM_RunTasks/1000 allocs)"
echo "sysPollButtons, N presses queued, wall ns per poll (refilling the queue is not timed):"
echo "  N $(growth BM_PollButtons real_time)"
echo "  $(fmt "$(stat BM_PollButtons/manual_time BigO real_coefficient)" 2) ns per event" \
    "(O(N) fit); allocations per poll at N = 127: $(median BM_PollButtons/127/manual_time allocs)"
