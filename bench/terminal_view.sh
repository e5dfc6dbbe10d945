#!/usr/bin/env bash
# Measures what the terminal view of tools/run.sh (no display) costs while the
# stopwatch runs: frames drawn per second, bytes sent to the terminal per
# second, and the CPU time of vpad, which reads the frame buffer and draws,
# and of the tmux server standing in for the terminal. Each terminal size and
# colour mode runs in a tmux pane of its own; output is one table row each.
# The colours are as terminfo and COLORTERM give them: truecolor and 256 on a
# tmux-256color terminal, none on a plain "screen" (8 colours, which the view
# leaves alone: the characters alone draw the picture).
#
#   bench/terminal_view.sh [SECONDS]     (default 10 per row)
# Runs the programs already built in build/ (tools/run.sh or tools/test.sh
# builds them), or in $BENCH_BUILD_DIR.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
seconds=${1:-10}
build=$(cd "${BENCH_BUILD_DIR:-build}" && pwd)

source tools/lib/packages.sh
tools/lib/deps.sh "${terminalPackages[@]}"

work=$(mktemp -d)
sock=$work/tmux
tmx() { tmux -u -S "$sock" -f /dev/null "$@"; }
trap 'tmx kill-server 2>/dev/null || true; rm -rf "$work"' EXIT

ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
frames() { grep -ao $'\e\\[?2026h' "$1" | wc -l; }
# The vpad process below the pane, found through the process tree.
vpad_below() {
    local pid=$1 child
    for child in $(ps -o pid= --ppid "$pid"); do
        if [[ $(ps -o comm= -p "$child") == vpad ]]; then
            echo "$child"
            return
        fi
        vpad_below "$child"
    done
}
wait_for_text() {
    local i
    for ((i = 0; i < 600; i++)); do
        tmx capture-pane -p | grep -qF -- "$1" && return 0
        sleep 0.1
    done
    echo "bench: '$1' did not appear" >&2
    tmx capture-pane -p >&2
    exit 1
}

hz=$(getconf CLK_TCK)
echo "| terminal | colours | frames/s | KB/s to the terminal | vpad CPU | tmux CPU |"
echo "| --- | --- | --- | --- | --- | --- |"
for size in 80x24 160x48; do
    for colours in truecolor 256 none; do
        colorterm=$([[ $colours == truecolor ]] && echo truecolor || echo "")
        term=$([[ $colours == none ]] && echo screen || echo tmux-256color)
        tmx new-session -d -x "${size%x*}" -y "${size#*x}" \
            "env -u DISPLAY COLORTERM=$colorterm TERM=$term LANG=C.UTF-8 LC_ALL= \
                 STOPWATCH_BUILD_DIR=$build tools/run.sh"
        tmx pipe-pane -o "cat >$work/out"
        wait_for_text "numbers.png) ...SUCCESS"
        tmx send-keys Space
        wait_for_text "start/stop: button 10"
        sleep 1
        vpad=$(vpad_below "$(tmx display -p '#{pane_pid}')")
        server=$(tmx display -p '#{pid}')
        v0=$(ticks "$vpad") s0=$(ticks "$server") b0=$(stat -c %s "$work/out") f0=$(frames "$work/out")
        sleep "$seconds"
        v1=$(ticks "$vpad") s1=$(ticks "$server") b1=$(stat -c %s "$work/out") f1=$(frames "$work/out")
        tmx send-keys q
        awk -v s="$seconds" -v hz="$hz" -v size="$size" -v c="$colours" \
            -v v=$((v1 - v0)) -v t=$((s1 - s0)) -v b=$((b1 - b0)) -v f=$((f1 - f0)) \
            'BEGIN { printf "| %s | %s | %.1f | %.1f | %.1f%% | %.1f%% |\n",
                     size, c, f / s, b / s / 1024, 100 * v / hz / s, 100 * t / hz / s }'
        for ((i = 0; i < 100; i++)); do
            tmx has-session 2>/dev/null || break
            sleep 0.1
        done
        tmx kill-server 2>/dev/null || true
        rm -f "$work/out"
    done
done
