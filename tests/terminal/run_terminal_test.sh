#!/usr/bin/env bash
# tools/run.sh as a user without a display meets it: in an 80x24 terminal
# (a tmux pane), the program's screen drawn live above the keys' echo and the
# trace, and the terminal given back exactly as it was however the run ends.
#
#   run_terminal_test.sh CASE BUILD-DIR
#     start      Space starts the stopwatch: the time in the picture runs (the
#                hundredths change, the minutes stay), Space stops it, Enter
#                resets it to the very picture it started with; then q.
#     quit       q at once.
#     interrupt  Ctrl-C twice: the program ignores the first and is killed
#                by the second.
# Every case then checks the terminal: the same line settings (stty), the same
# modes (alternate screen, cursor, scroll region, keypad, mouse), the screen
# from before the run back, and no colour left on.
#
# BUILD-DIR is the build being tested; run.sh runs the programs in it
# (STOPWATCH_BUILD_DIR) rather than building build/ itself, which would race
# with the build directory CTest runs from. Waits are for what the terminal
# shows, each bounded.
set -u
case=$1
build=$(cd "$2" && pwd)
root=$(cd "$(dirname "$0")/../.." && pwd)

"$root/tools/deps.sh" tmux xvfb xauth || exit 1

work=$(mktemp -d "${TMPDIR:-/tmp}/run-terminal.XXXXXX")
tmx() { tmux -u -S "$work/tmux" -f /dev/null "$@"; }
trap 'tmx kill-server 2>/dev/null; rm -rf "$work"' EXIT

fail() {
    echo "FAIL: $*"
    echo "--- the terminal:"
    tmx capture-pane -p -t run 2>/dev/null
    exit 1
}

# The pane's own script: notes the terminal's settings around the run, and
# waits for the test at the two points the test looks at the terminal.
cat >"$work/pane.sh" <<PANE
stty -g >"$work/stty-before"
echo "before the run"
tmux wait-for -S ready
tmux wait-for go
env -u DISPLAY STOPWATCH_BUILD_DIR="$build" COLORTERM=truecolor "$root/tools/run.sh"
echo \$? >"$work/status"
stty -g >"$work/stty-after"
echo "after the run"
tmux wait-for -S finished
exec sleep 600
PANE
tmx new-session -d -x 80 -y 24 -s run "bash $work/pane.sh" || fail "cannot start tmux"

modes() {
    tmx display -p -t run '#{alternate_on} #{cursor_flag} #{scroll_region_upper} '`
        `'#{scroll_region_lower} #{keypad_flag} #{keypad_cursor_flag} #{insert_flag} '`
        `'#{wrap_flag} #{origin_flag} #{mouse_any_flag}'
}
timeout 30 tmux -S "$work/tmux" wait-for ready || fail "the pane did not start"
modes_before=$(modes)
tmx wait-for -S go

# The picture: the rows above the key hints, with their colours.
hint_row() { tmx capture-pane -p -t run | grep -n 'Space start/stop' | head -1 | cut -d: -f1; }
picture() { # [-e]
    local rows
    rows=$(hint_row)
    [[ -n "$rows" ]] && tmx capture-pane -p "$@" -t run | head -n $((rows - 1))
}
output_has() { tmx capture-pane -p -t run | grep -qF -- "$1"; }

# Polls (every 0.1 s, for at most $1 seconds) until the command succeeds.
wait_until() {
    local limit=$(($1 * 10)) i
    shift
    for ((i = 0; i < limit; i++)); do
        "$@" && return 0
        sleep 0.1
    done
    return 1
}

# Two captures 0.5 s apart that agree, and show something lit.
steady_picture() {
    local a b
    a=$(picture -e) && sleep 0.5 && b=$(picture -e) || return 1
    [[ -n "$a" && "$a" == "$b" ]] && picture | grep -q '[█▀▄]' || return 1
    steady=$a
}

wait_until 60 output_has 'gfxLoadImage(data/numbers.png) ...SUCCESS' ||
    fail "no trace of the program loading its glyphs"
wait_until 30 steady_picture || fail "no steady picture of the program's screen"
zero=$steady
picture -e | grep -q $'\e\[38;2;' || fail "COLORTERM=truecolor, but no 24-bit colours drawn"

# Columns of the plain picture: the first quarter (the minutes) and the last
# (the hundredths).
columns() { # FIRST LAST, 1-based
    picture | cut -c "$1-$2"
}

case $case in
start)
    zero_plain=$(picture)
    zero_minutes=$(columns 1 20)
    tmx send-keys -t run Space
    wait_until 30 output_has 'start/stop: button 10' || fail "no echo of the start button"
    running() { [[ "$(picture -e)" != "$zero" ]]; }
    wait_until 30 running || fail "the picture did not change after start"
    # Pictures of the running time, until five different hundredths have been
    # seen; the minutes meanwhile stay as they were.
    declare -A seen=()
    sample() {
        local minutes hundredths
        minutes=$(columns 1 20) hundredths=$(columns 61 80)
        [[ "$minutes" == "$zero_minutes" ]] || fail "the minutes changed within seconds"
        seen[$hundredths]=1
        ((${#seen[@]} >= 5))
    }
    wait_until 30 sample || fail "the hundredths did not keep changing (${#seen[@]} seen)"
    tmx send-keys -t run Space
    wait_until 30 steady_picture || fail "the picture did not come to rest after stop"
    [[ "$steady" != "$zero" ]] || fail "the stopped time is still zero"
    tmx send-keys -t run Enter
    wait_until 30 output_has 'split/reset: button 11' || fail "no echo of the reset button"
    back_to_zero() { [[ "$(picture -e)" == "$zero" ]]; }
    wait_until 30 back_to_zero || fail "after reset the picture is not the zero one again"
    echo "the zero picture, as text:"
    echo "$zero_plain"
    tmx send-keys -t run q
    expected_status=0
    ;;
quit)
    tmx send-keys -t run q
    expected_status=0
    ;;
interrupt)
    tmx send-keys -t run C-c
    wait_until 30 output_has 'Ctrl-C again kills it' || fail "no word on the first Ctrl-C"
    tmx send-keys -t run C-c
    expected_status=137 # killed by SIGKILL
    ;;
*)
    echo "usage: $0 start|quit|interrupt BUILD-DIR" >&2
    exit 2
    ;;
esac

timeout 60 tmux -S "$work/tmux" wait-for finished || fail "tools/run.sh did not end"
status=$(cat "$work/status")
[[ "$status" == "$expected_status" ]] || fail "tools/run.sh exited $status, not $expected_status"
cmp -s "$work/stty-before" "$work/stty-after" ||
    fail "terminal settings changed: $(cat "$work/stty-before") -> $(cat "$work/stty-after")"
[[ "$(modes)" == "$modes_before" ]] || fail "terminal modes changed: $modes_before -> $(modes)"
output_has "before the run" || fail "the screen from before the run did not come back"
after=$(tmx capture-pane -p -e -t run | grep -F "after the run")
[[ "$after" == "after the run" ]] || fail "attributes left on after the run: $(printf %q "$after")"
echo "run terminal $case test passed"
