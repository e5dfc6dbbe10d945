#!/usr/bin/env bash
# tools/run.sh as a new user meets it on a bare Debian machine: run first, as
# root, in a fresh clone on a bare root (tools/bare.sh), in an 80x24 terminal
# (a tmux pane). It must install what it needs, build, and show the
# stopwatch's picture and its first trace lines; Space must start the count
# (the picture changes), and q end the run with status 0. Says how long the
# picture took to come from the command. Needs root, as tools/bare.sh does;
# exits 77 (skipped) without it.
# Usage: run_bare_test.sh
set -u
root=$(cd "$(dirname "$0")/../.." && pwd)
if [[ $(id -u) -ne 0 ]]; then
    echo "bare-test: skipped: a bare root needs root"
    exit 77
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/run-bare.XXXXXX")
source "$root/tests/terminal/pane_lib.sh"
lit='[█▀▄]'
trap 'tmx kill-server 2>/dev/null; rm -rf "$work"' EXIT

cat >"$work/pane.sh" <<PANE
cd $(printf %q "$root")
date +%s >"$work/started"
env -u DISPLAY COLORTERM=truecolor tools/bare.sh tools/run.sh
echo \$? >"$work/status"
exec sleep 3600
PANE
tmx new-session -d -x 80 -y 24 -s run "bash $work/pane.sh" || fail "cannot start tmux"

# Installing and building take minutes; a run that ends first has failed.
ended() { [[ -e "$work/status" ]]; }
traced() { output_has 'gfxLoadImage(data/numbers.png) ...SUCCESS'; }
wait_until 3000 eval 'traced || ended' || fail "no trace of the program after 50 minutes"
ended && fail "tools/run.sh ended with status $(cat "$work/status") before the program's trace"
output_has 'sysInit()' || fail "no trace of the program's start"
wait_for_picture
echo "bare-test: the picture $(($(date +%s) - $(cat "$work/started"))) s after the command"
zero=$steady

tmx send-keys -t run Space
wait_until 30 output_has 'start/stop: button 10' || fail "no echo of the start button"
running() { [[ "$(picture -e)" != "$zero" ]]; }
wait_until 30 running || fail "the picture did not change after start"
tmx send-keys -t run q
wait_until 60 ended || fail "tools/run.sh did not end on q"
status=$(cat "$work/status")
[[ $status -eq 0 ]] || fail "tools/run.sh ended with status $status on q"
echo "bare-test: tools/run.sh, run first on a bare root, showed the stopwatch, counted, and ended on q"
