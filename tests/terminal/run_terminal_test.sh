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
#     killed     vpad, which draws the picture and reads the keys, is killed
#                with SIGKILL: run.sh puts the terminal back.
#     run_killed run.sh itself is killed with SIGKILL: everything it started
#                ends (vpad, the program, the virtual X server), its files
#                go, and the terminal is given back.
#     suspend    Ctrl-Z stops the job and gives the terminal back to the
#                shell; what is typed then ("fg", Enter) goes to the shell,
#                not to the pad; fg draws the picture again; then q.
#     stale_display  DISPLAY names a server that is not there: the picture
#                in the terminal all the same, with a word on why; then q.
#     ascii      LANG=C: the picture in ASCII, no byte of UTF-8 written.
#     small      a 20x5 terminal, then 30x10: a word that it is too small,
#                with "q quit" still in the hints; grown to 80x24, the
#                picture; then q.
#     minimum    47x21 and 48x20 are too small; at 48x21, the smallest
#                picture, every zero and both colons of 00:00:00 read as
#                they should (the picture as text); then q.
#     no_color   NO_COLOR=1: the picture in characters, and no colour
#                sequence written, whatever COLORTERM says; then q.
#     hangup     the terminal closes (its tmux session is killed) while the
#                picture is up: everything the run started ends, the virtual
#                X server too, and its files go.
#     stdin_null standard input from /dev/null: a word that the screen is not
#                shown (and no promise that it is), the command that drives
#                the pad with the path vpad has; Ctrl-C ends everything.
#     silent_display  DISPLAY names a server that takes connections but
#                never answers (a stopped one): a word on what the run waits
#                for, then the picture in the terminal; then q.
#     help, unknown_option  --help prints the usage and starts nothing; an
#                option run.sh does not know is refused with the usage on
#                standard error, status 2.
#     dumb, vt100  TERM without the cursor addressing or the alternate screen
#                the picture needs: a line saying so, no escape sequence
#                written, the keys and the trace still working; then q.
#     first_build  run.sh in a copy of the sources without a build: it says
#                that it builds and about how long that takes before it
#                builds anything; Ctrl-C then stops it.
# No case is told that the screen is shown before it is (dumb, vt100).
# Every case then checks the terminal: the same line settings (stty), the same
# modes (alternate screen, cursor, scroll region, keypad, mouse), the screen
# from before the run back, and no colour left on; and that the run left
# nothing in its temporary directory (TMPDIR).
#
# BUILD-DIR is the build being tested; run.sh runs the programs in it
# (STOPWATCH_BUILD_DIR) rather than building build/ itself, which would race
# with the build directory CTest runs from. Waits are for what the terminal
# shows, each bounded.
set -u
case=$1
build=$(cd "$2" && pwd)
root=$(cd "$(dirname "$0")/../.." && pwd)

work=$(mktemp -d "${TMPDIR:-/tmp}/run-terminal.XXXXXX")
source "$root/tests/terminal/pane_lib.sh"
# The pane is a session of its own: ending that session ends whatever a failed
# case left running in it (closing the pane only hangs it up, which an X server
# takes as a reason to reset, not to exit).
# silent_display's server (stopped) is the test's own.
pane= silent=
trap '[[ -z "$pane" ]] || { pkill -TERM -s "$pane"; pkill -CONT -s "$pane"; }
      [[ -z "$silent" ]] || { kill -TERM "$silent"; kill -CONT "$silent"; wait "$silent"; }
      tmx kill-server 2>/dev/null; rm -rf "$work"' EXIT

# How each case runs tools/run.sh: its terminal's size, where, with what, and
# its arguments and redirections.
size=80x24 dir=$root
mkdir "$work/tmp"
run=(env -u DISPLAY -u NO_COLOR STOPWATCH_BUILD_DIR="$build" COLORTERM=truecolor LANG=C.UTF-8
    LC_ALL= TMPDIR="$work/tmp")
args=() redirect=
lit='[█▀▄]' # the characters that draw lit pixels
case $case in
stale_display) run+=(DISPLAY=:4711) ;;
silent_display)
    mkfifo "$work/silent"
    Xvfb -displayfd 3 -nolisten tcp 3>"$work/silent" >/dev/null 2>&1 &
    silent=$!
    read -r -t 30 number <"$work/silent" || { echo "FAIL: no X server to stop"; exit 1; }
    kill -STOP "$silent"
    run+=(DISPLAY=:$number)
    ;;
ascii) run+=(LANG=C LC_ALL=C) lit='[#",]' ;;
small) size=20x5 ;;
# fg echoes the whole command, which wraps with the build's path: room for it,
# so that the screen from before the run is still on it afterwards.
suspend) size=80x40 ;;
minimum) size=47x21 ;;
no_color) run+=(NO_COLOR=1) ;;
stdin_null) redirect='</dev/null' ;;
help) args=(--help) redirect=">$work/stdout" ;;
unknown_option) args=(--frobnicate) redirect="2>$work/stderr" ;;
dumb | vt100) run+=(TERM=$case) ;;
first_build)
    dir=$work/src
    mkdir "$dir"
    tar -C "$root" --exclude='./build*' --exclude=./.git -cf - . | tar -C "$dir" -xf -
    run=(env -u DISPLAY -u STOPWATCH_BUILD_DIR)
    ;;
esac

# The pane's own script: notes the terminal's settings around the run, and
# waits for the test at the points the test looks at the terminal. Like an
# interactive shell it runs tools/run.sh as a job of its own (set -m), goes
# on when Ctrl-C ends that job (a trap on SIGINT), and when the job stops,
# takes a line as a command (fg).
cat >"$work/pane.sh" <<PANE
stty -g >"$work/stty-before"
echo "before the run"
tmux wait-for -S ready
tmux wait-for go
set -m
trap : INT
cd $(printf %q "$dir")
$(printf '%q ' "${run[@]}") tools/run.sh ${args[*]:+$(printf '%q ' "${args[@]}")}$redirect
status=\$?
$([[ $case == run_killed ]] && echo 'tmux wait-for settled # what the run left is gone')
if ((status == 148)); then
    stty -g >"$work/stty-stopped"
    echo "the run stopped"
    tmux wait-for -S stopped
    read -r typed
    echo "typed while stopped: \$typed"
    eval "\$typed"
    status=\$?
fi
echo \$status >"$work/status"
stty -g >"$work/stty-after"
echo "after the run"
tmux wait-for -S finished
exec sleep 600
PANE
tmx new-session -d -x "${size%x*}" -y "${size#*x}" -s run "bash $work/pane.sh" ||
    fail "cannot start tmux"
pane=$(tmx display -p -t run '#{pane_pid}')
tmx pipe-pane -t run "cat >$work/written"

modes() {
    tmx display -p -t run '#{alternate_on} #{cursor_flag} #{scroll_region_upper} '`
        `'#{e|-:#{pane_height},#{scroll_region_lower}} #{keypad_flag} #{keypad_cursor_flag} #{insert_flag} '`
        `'#{wrap_flag} #{origin_flag} #{mouse_any_flag}'
}
timeout 30 tmux -S "$work/tmux" wait-for ready || fail "the pane did not start"
modes_before=$(modes)
tmx wait-for -S go

# The processes in the pane, with their parents.
vpad_pid() {
    ps -e -o pid=,ppid=,comm= | awk -v top="$pane" '
        { parent[$1] = $2; name[$1] = $3 }
        END { for (p in name) if (name[p] == "vpad") {
                  for (q = p; q in parent; q = parent[q]) if (q == top) { print p; exit } } }'
}

# The colour sequences (SGR with a colour parameter) written to the terminal.
colour_sequences() {
    grep -ao $'\e\[[0-9;]*m' "$work/written" | tr -d $'\e[m' | tr ';' '\n' |
        awk '($1 >= 30 && $1 <= 49) || ($1 >= 90 && $1 <= 107)' | head -3
}
# What is left of the run: its processes in the pane's session (even those
# whose parent died) apart from the pane's own shell and sleep, and any other
# that works in its temporary directory (an X server in a session of its own).
left_of_run() {
    { ps -s "$pane" -o pid=,comm= 2>/dev/null | awk -v top="$pane" '$1 != top && $2 != "sleep" && $2 !~ /^tmux/'
      ps -e -o pid=,args= | grep -F -- "$work/tmp/" | grep -v grep; } | sort -u
}
nothing_left() { [[ -z "$(left_of_run)" ]]; }

expected_status=0
case $case in
help | unknown_option)
    wait_until 60 test -e "$work/status" || fail "tools/run.sh did not end"
    if [[ $case == help ]]; then
        grep -q '^usage: tools/run.sh' "$work/stdout" || fail "no usage on standard output"
    else
        grep -q 'unknown argument: --frobnicate' "$work/stderr" || fail "no word on the argument"
        grep -q '^usage: tools/run.sh' "$work/stderr" || fail "no usage on standard error"
        expected_status=2
    fi
    ! output_has 'sysInit()' || fail "the program was started"
    ! grep -qs 'No display found' "$work/stdout" && ! output_has 'No display found' ||
        fail "the run went on to look for a display"
    ;;
stdin_null)
    wait_until 60 output_has 'its screen is not shown' ||
        fail "no word that the screen is not shown"
    ! output_has "showing the program's screen" || fail "it promised the picture"
    ! output_has "vpad: --view" || fail "vpad was asked for a picture it cannot show"
    wait_until 60 output_has 'gfxLoadImage(data/numbers.png) ...SUCCESS' ||
        fail "no trace of the program loading its glyphs"
    send=$(tmx capture-pane -p -J -t run | sed -n 's/.*drive the pad with: \(.*\) send .*/\1/p')
    [[ "$send" == "$build/tools/vpad/vpad" ]] ||
        fail "the pad's command is named '$send', not by the path vpad has"
    [[ -n "$(left_of_run)" ]] || fail "no process of the run to be seen"
    tmx send-keys -t run C-c
    expected_status=130
    ;;
first_build)
    wait_until 60 output_has 'building the program' || fail "no word that it builds"
    output_has 'a minute or two on two cores, longer on a busy' ||
        fail "no word on how long the build takes"
    [[ ! -e "$dir/build/stopwatch" ]] || fail "the word came after the build"
    wait_until 60 test -e "$dir/build/CMakeCache.txt" || fail "the build did not start"
    tmx send-keys -t run C-c
    expected_status=130
    ;;
dumb | vt100)
    wait_until 60 output_has "vpad: no picture: the picture needs a terminal with cursor" ||
        fail "no word that the picture needs a capable terminal"
    output_has "TERM=$case lacks them" || fail "the word does not name the terminal"
    ! output_has "showing the program's screen" || fail "it promised the picture first"
    wait_until 60 output_has 'gfxLoadImage(data/numbers.png) ...SUCCESS' ||
        fail "no trace of the program loading its glyphs"
    tmx send-keys -t run Space
    wait_until 30 output_has 'start/stop: button 10' || fail "no echo of the start button"
    tmx send-keys -t run q
    ;;
*)
    if [[ $case == stale_display ]]; then
        wait_until 60 output_has 'DISPLAY=:4711 is set, but the X server there does not answer' ||
            fail "no word on the display that does not answer"
    fi
    if [[ $case == silent_display ]]; then
        wait_until 60 output_has "waiting for the X server at DISPLAY=:$number to answer" ||
            fail "no word on what the run waits for"
        wait_until 60 output_has "DISPLAY=:$number is set, but the X server there does not answer" ||
            fail "no word on the display that does not answer"
    fi
    if [[ $case == small ]]; then
        wait_until 60 output_has '48x21, has 20x5.' || fail "no word that 20x5 is too small"
        output_has 'Too small for the' || fail "the word on the size is not whole"
        tmx resize-window -t run -x 30 -y 10
        wait_until 30 output_has 'needs 48x21, has 30x10.' || fail "no word that 30x10 is too small"
        tmx capture-pane -p -t run | grep -F 'Space start/stop' | grep -qF 'q quit' ||
            fail "at 30x10 the hints lost 'q quit'"
        tmx resize-window -t run -x 80 -y 24
    fi
    if [[ $case == minimum ]]; then
        # (Back to 80x24 before the end, so that the screen from before the
        # run and the trace printed after it fit.)
        wait_until 60 words_have 'needs 48x21, has 47x21.' || fail "no word that 47x21 is too small"
        tmx resize-window -t run -x 48 -y 20
        wait_until 30 words_have 'needs 48x21, has 48x20.' || fail "no word that 48x20 is too small"
        tmx resize-window -t run -x 48 -y 21
    fi
    wait_for_picture
    ;;
esac
zero=${steady:-}
if [[ $case == no_color ]]; then
    [[ -z "$(colour_sequences)" ]] ||
        fail "NO_COLOR=1, but colours were written: $(colour_sequences | tr '\n' ' ')"
elif [[ -n "$zero" ]]; then
    picture -e | grep -q $'\e\[38;2;' || fail "COLORTERM=truecolor, but no 24-bit colours drawn"
fi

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
    ;;
interrupt)
    tmx send-keys -t run C-c
    wait_until 30 output_has 'Ctrl-C again kills it' || fail "no word on the first Ctrl-C"
    tmx send-keys -t run C-c
    expected_status=137 # killed by SIGKILL
    ;;
killed)
    pid=$(vpad_pid)
    [[ -n "$pid" ]] || fail "no vpad process in the pane"
    kill -KILL "$pid"
    expected_status=137 # vpad's own death
    ;;
run_killed)
    pid=$(ps -o pid=,args= --ppid "$pane" | awk '/tools\/run\.sh/ { print $1 }')
    [[ -n "$pid" ]] || fail "no tools/run.sh process in the pane"
    kill -KILL "$pid"
    wait_until 30 nothing_left || fail "left running after run.sh was killed: $(left_of_run)"
    [[ -z "$(ls -A "$work/tmp")" ]] || fail "left in TMPDIR: $(ls -A "$work/tmp")"
    tmx wait-for -S settled
    expected_status=137
    ;;
suspend)
    tmx send-keys -t run C-z
    timeout 60 tmux -S "$work/tmux" wait-for stopped || fail "Ctrl-Z did not stop the run"
    cmp -s "$work/stty-before" "$work/stty-stopped" ||
        fail "stopped with other terminal settings: $(cat "$work/stty-stopped")"
    [[ "$(modes)" == "$modes_before" ]] || fail "stopped with other terminal modes: $(modes)"
    output_has "before the run" || fail "stopped without the screen from before the run"
    tmx send-keys -t run f g Enter
    wait_until 30 steady_picture || fail "no picture again after fg"
    [[ "$steady" == "$zero" ]] || fail "the picture after fg is not the one before Ctrl-Z"
    ! output_has 'button 11' || fail "Enter typed while stopped pressed a button"
    ! output_has "key 'f'" || fail "'fg' typed while stopped reached the pad"
    tmx send-keys -t run q
    ;;
ascii)
    echo "the picture in ASCII:"
    picture
    tmx send-keys -t run q
    ;;
minimum)
    # The smallest picture: each zero reads as a zero (the same shape at
    # each place but for where the cells cut it), and both colons show.
    expected='   ▄▄▄   ▄▄▄       ▄▄▄    ▄▄▄       ▄▄▄   ▄▄▄
  █  █   █  █  ▀  ▀█ ▀█  █  █   ▀  █  █   █  █
  █  █   █  █  ▄  ▄█ ▄█  █  █   ▄  █  █   █  █
   ▀▀▀   ▀▀▀       ▀▀▀    ▀▀▀       ▀▀▀   ▀▀▀'
    drawn=$(picture | sed 's/ *$//' | grep -v '^$')
    [[ "$drawn" == "$expected" ]] || fail "at 48x21, 00:00:00 is drawn as:
$drawn"
    tmx resize-window -t run -x 80 -y 24
    tmx send-keys -t run q
    ;;
hangup)
    tmx kill-session -t run
    wait_until 30 nothing_left || fail "left running after the hang-up: $(left_of_run)"
    [[ -z "$(ls -A "$work/tmp")" ]] || fail "left in TMPDIR: $(ls -A "$work/tmp")"
    echo "run terminal $case test passed"
    exit 0
    ;;
dumb | vt100 | first_build | help | unknown_option | stdin_null) ;;
*)
    tmx send-keys -t run q
    ;;
esac

timeout 60 tmux -S "$work/tmux" wait-for finished || fail "tools/run.sh did not end"
status=$(cat "$work/status")
[[ "$status" == "$expected_status" ]] || fail "tools/run.sh exited $status, not $expected_status"
cmp -s "$work/stty-before" "$work/stty-after" ||
    fail "terminal settings changed: $(cat "$work/stty-before") -> $(cat "$work/stty-after")"
[[ "$(modes)" == "$modes_before" ]] || fail "terminal modes changed: $modes_before -> $(modes)"
[[ -z "$(ls -A "$work/tmp")" ]] || fail "left in TMPDIR: $(ls -A "$work/tmp")"
case $case in
dumb | vt100) # never left this screen; the trace may have scrolled it away
    ! grep -q $'\e' "$work/written" || fail "TERM=$case, but escape sequences were written"
    ;;
*) output_has "before the run" || fail "the screen from before the run did not come back" ;;
esac
case $case in
ascii)
    ! LC_ALL=C grep -q $'[\x80-\xff]' "$work/written" || fail "LANG=C, but UTF-8 was written"
    ;;
suspend)
    output_has 'typed while stopped: fg' || fail "the shell did not get 'fg'"
    ;;
stdin_null)
    [[ -z "$(left_of_run)" ]] || fail "left running after Ctrl-C: $(left_of_run)"
    ;;
esac
after=$(tmx capture-pane -p -e -t run | grep -F "after the run")
[[ -n "$after" && "$after" != *$'\e'* ]] ||
    fail "attributes left on after the run: $(printf %q "$after")"
echo "run terminal $case test passed"
