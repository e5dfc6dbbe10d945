#!/usr/bin/env bash
# Counts the ARM instructions a frame costs, for the program's frame and for
# the bare-SDL floor, as a handheld package builds them: the frame driver
# (bench/frame_driver.cpp) linked statically by tools/package.sh, for armel
# run under qemu-arm on an emulated ARM926 core, for the stock firmware's
# old ABI (oabi) on an emulated ARMv4T core. QEMU's instruction counter
# (its plugin tests/plugin/insn.c, built from Debian's source package of the
# installed QEMU, whose plugin interface it must match) counts every
# instruction the main thread executes; the difference of two frame counts
# leaves out start-up, loading and the first frame's one-time work. The
# counts depend on the code, not on the machine's load.
#
# Only the main thread is counted: armel's SDL has a timer thread, which wakes
# every millisecond, so its instructions grow with wall time, not with frames.
# That is why the counter runs in its per-thread mode rather than the faster
# inline one, which adds all threads into one number. The main thread's
# count is the same in most runs; now and then it differs by a few hundred
# instructions, where the timer thread's start happened to meet the main
# thread's, so each count is the median of three runs. The old-ABI SDL has
# no threads.
#
# Usage: bench/arm_instructions.sh [armel|oabi]   (armel when none is named)
# Settings (environment):
#   BENCH_FRAMES  the two frame counts; their difference is what is counted
#                 (default "100 1100", as bench/run.sh)
# Prints one table; the counter's output stays in build-bench-arm/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

flavour=${1:-armel}
case $flavour in
    armel) cpu=arm926 ;;
    oabi) cpu=ti925t ;;
    *) echo "usage: $0 [armel|oabi]" >&2; exit 2 ;;
esac
read -r frames_low frames_high <<<"${BENCH_FRAMES:-100 1100}"
source tools/lib/packages.sh
tools/lib/deps.sh "${packagePackages[@]}"
tools/package.sh "$flavour" >/dev/null
out=build-bench-arm
mkdir -p "$out"

# The counter, built once for the installed QEMU (tools/lib/qemu-plugin.sh).
qemu=$(dpkg-query -W -f='${source:Version}' qemu-user)
plugin=$out/libinsn-$qemu.so
[[ -f "$plugin" ]] || tools/lib/qemu-plugin.sh "$plugin" qemu:tests/plugin/insn.c

driver=build-package/$flavour/bench/frame_driver
instructions() { # KIND FRAMES
    local run log
    for run in 1 2 3; do
        log=$out/insn.$flavour.$1.$2.$run.txt
        qemu-arm -cpu "$cpu" -plugin "$plugin" -d plugin -D "$log" "$driver" "$1" "$2" >/dev/null
        sed -n 's/^cpu 0 insns: //p' "$log"
    done | sort -n | sed -n 2p
}
per_frame() { # KIND
    local low high
    low=$(instructions "$1" "$frames_low")
    high=$(instructions "$1" "$frames_high")
    awk -v d=$((high - low)) -v n=$((frames_high - frames_low)) 'BEGIN { printf "%.1f", d / n }'
}
program=$(per_frame program)
bare=$(per_frame bare)
printf '%-44s %10s %10s %9s\n' "ARM instructions per frame ($flavour, $cpu)" program "bare SDL" ratio
printf '%-44s %10s %10s %9s\n' "  frames $frames_low to $frames_high, main thread" "$program" "$bare" \
    "$(awk -v a="$program" -v b="$bare" 'BEGIN { printf "%.4f", a / b }')"
