#!/usr/bin/env bash
# Installs what is missing, builds, and starts the stopwatch: in a window when
# there is a display that answers, otherwise under a virtual X server whose
# screen is shown live in the terminal. Without a joystick (or with
# STOPWATCH_PAD=virtual), and always without a display, the keyboard drives a
# virtual pad.
# STOPWATCH_BUILD_DIR=DIR runs the programs already built in DIR instead of
# building build/ (the tests run their own build this way).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

usage() {
    cat <<'USAGE'
usage: tools/run.sh [-h | --help]

Builds the stopwatch into build/ when it is missing or out of date, and starts
it: in a window when DISPLAY names an X server that answers, otherwise on a
virtual X server whose screen is drawn in this terminal, above the key hints
and the program's trace. Without a joystick the keyboard drives a virtual pad:
Space start/stop, Enter split/reset, q quit, h all keys.

Environment:
  STOPWATCH_PAD=virtual    the keyboard's pad even when a joystick is present
  STOPWATCH_BUILD_DIR=DIR  run the programs already built in DIR
  NO_COLOR=1               the picture in the terminal without colours
USAGE
}
source tools/lib/args.sh "$@"
source tools/lib/process.sh

source tools/lib/packages.sh
tools/lib/deps.sh "${runPackages[@]}"

build=${STOPWATCH_BUILD_DIR:-}
if [[ -z "$build" ]]; then
    build=build
    if [[ ! -x build/stopwatch || ! -x build/tools/vpad/vpad ]]; then
        echo "run: building the program into build/ for the first time; this takes a minute" \
            "or two on two cores, longer on a busy machine (later runs rebuild only what changed)."
    fi
    # Same configuration as tools/test.sh, so that switching between the two
    # scripts neither rebuilds everything nor turns the tests off.
    tools/lib/build.sh build -DBUILD_TESTING=ON --target stopwatch vpad vpad_preload
fi
program=$build/stopwatch
vpad=$build/tools/vpad/vpad
for built in "$program" "$vpad"; do
    [[ -x "$built" ]] || { echo "run: $built has not been built" >&2; exit 1; }
done

# Whatever the run starts ends with it, however the run ends (kill -9 too): a
# keeper process reads a pipe that only this script holds open for writing,
# on which the script names what it starts, each by its id and start time
# (process.sh), read at once: an id is given again only once the kernel has
# gone round every other. When the pipe ends (the script is gone, whichever
# way), the keeper ends those still there, removes the run's files and gives
# the terminal back. The keeper is a coprocess, whose pipes bash keeps
# from every command it starts, so that the pipe's end comes with the
# script's.
#
# The terminal ends as it was found: vpad restores it itself unless it could
# not, which shows in its line settings left changed.
terminal=
[[ -t 0 ]] && terminal=$(stty -g)
give_back_terminal() {
    [[ -n "$terminal" && "$(stty -g)" != "$terminal" ]] || return 0
    stty "$terminal"
    if [[ -t 2 ]]; then
        # The alternate screen, the cursor, the colours and mouse reporting.
        { tput rmcup; tput cnorm; tput sgr0; } >&2 2>/dev/null || true
        tput smcup >/dev/null 2>&1 && printf '\e[?1000l\e[?1002l\e[?1003l\e[?1006l' >&2
    fi
    return 0
}
# Each step goes on when one before it fails (a closed terminal fails every
# write and stty). The run's signals are the run's: the keeper ends after it.
# vpad passes a hang-up on to the program, which dies of it unless it was
# started with hang-ups ignored (nohup); what outlives the hang-up by
# 5 seconds is killed.
keeper() { # reads the pipe on standard input, the terminal on descriptor $1
    set +e
    trap '' HUP INT TERM
    local input=$1 kind what started=() server=() dir=''
    while read -r kind what; do
        case $kind in
        started) read -ra started <<<"$what" ;; # ID START
        ended) [[ $what != "${started[0]:-}" ]] || started=() ;;
        server) read -ra server <<<"$what" ;;
        dir) dir=$what ;;
        esac
    done
    ((${#started[@]} == 0)) || processEnd HUP "${started[@]}"
    ((${#server[@]} == 0)) || processEnd TERM "${server[@]}"
    [[ -z "$dir" ]] || rm -rf "$dir"
    give_back_terminal <&"$input"
}
exec {input}<&0
coproc KEEPER { keeper "$input"; }
keep=${KEEPER[1]}
end_keeper() {
    exec {keep}>&-
    wait "$KEEPER_PID"
}
trap end_keeper EXIT
# COMMAND... in the background with the run's standard input, named to the
# keeper; its process id in $started, its start time in $since. In the
# background so that a signal's trap runs at once, not when the command ends.
start() {
    "$@" <&0 {input}<&- &
    started=$!
    since=$(processStart "$started") || since=
    echo "started $started $since" >&"$keep"
}
wait_started() {
    local status=0
    wait "$started" || status=$?
    echo "ended $started" >&"$keep"
    return "$status"
}
# A hang-up (the terminal closed), a termination, or Ctrl-C while vpad does
# not read the keys, ends the run whole, as q does: vpad passes the hang-up on
# to the program (which ignores interrupts and terminations), ends with it,
# and the X server and the files go on the way out. What ignores the hang-up
# (started under nohup) is killed 5 s later.
end_run() { # SIGNAL
    trap '' HUP INT TERM
    if [[ -n "${started:-}" ]]; then
        processEnd HUP "$started" "$since"
        wait_started || true
    fi
    trap - "$1"
    kill -"$1" $$
    exit $((128 + $(kill -l "$1")))
}
for signal in HUP INT TERM; do
    trap "end_run $signal" "$signal"
done

# The program never plays sound; without this, SDL probes for a sound card and
# ALSA fills the terminal with complaints on machines that have none.
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}

# A DISPLAY left over from an old ssh -X, or set in a container, names a
# server that is not there; SDL would then fall back to drawing text over the
# terminal. One that is there answers at once; one that takes the connection
# but does not answer (stopped, or behind a link that drops everything) gets a
# word on what we wait for, and a few seconds.
display_answers() {
    timeout 5 xdpyinfo >/dev/null 2>&1 &
    local probe=$! tenths
    for ((tenths = 0; tenths < 10; tenths++)); do
        kill -0 "$probe" 2>/dev/null || break
        sleep 0.1
    done
    if kill -0 "$probe" 2>/dev/null; then
        echo "run: waiting for the X server at DISPLAY=$DISPLAY to answer (at most 5 s)..."
    fi
    wait "$probe"
}
if [[ -n "${DISPLAY:-}" ]] && ! display_answers; then
    echo "DISPLAY=$DISPLAY is set, but the X server there does not answer (or let us in)."
    unset DISPLAY
fi
# An X server or nothing: one that fails from here on is an error, not a
# reason for SDL to pick another driver.
export SDL_VIDEODRIVER=${SDL_VIDEODRIVER:-x11}

# The program finds data/numbers.png relative to its working directory.
if [[ -n "${DISPLAY:-}" ]]; then
    if [[ "${STOPWATCH_PAD:-}" == virtual || ! -e /dev/input/js0 ]]; then
        echo "Keys: Space = start/stop, Enter = split/reset, q = quit, h = all keys."
        start "$vpad" run -- "$program"
    else
        start "$program"
    fi
    wait_started
    exit
fi

# No display: a virtual X server of the run's own, which keeps its screen in a
# file that vpad shows in the terminal above the keys' echo and the program's
# trace. That needs the keys and the terminal: vpad reads the keys from
# standard input and draws on standard error.
fbdir=$(mktemp -d)
echo "dir $fbdir" >&"$keep"
view=()
if [[ -t 0 && -t 2 ]]; then
    echo "No display found: the program runs on a virtual X server of its own;" \
        "its screen is drawn here if this terminal can."
    view=(--view "$fbdir/Xvfb_screen0")
else
    echo "No display found: the program runs on a virtual X server; its screen is not shown," \
        "since standard $([[ -t 0 ]] && echo error || echo input) is not a terminal."
fi

# The server takes every cookie in its -auth file, whichever display an entry
# names; xauth gives the program the entry for the display the server picked.
# -displayfd: the server picks a free display and writes its number once it
# takes connections, so two runs never pick the same one. A session of its
# own: the terminal's signals (Ctrl-C without the keyboard mode, a hang-up)
# would end or reset it under the program, which would then die with an X
# error before it could be ended in order; the run ends it last. -noreset: SDL
# probes the server with a connection it closes at once; a server that resets
# when its last client leaves may then refuse the program's real connection,
# or leave it hanging, on a busy machine.
export XAUTHORITY=$fbdir/Xauthority
cookie=$(mcookie)
: >"$XAUTHORITY"
xauth -q add :0 . "$cookie"
mkfifo "$fbdir/display"
setsid Xvfb -displayfd 3 -screen 0 320x240x16 -noreset -nolisten tcp -auth "$XAUTHORITY" \
    -fbdir "$fbdir" 3>"$fbdir/display" >"$fbdir/Xvfb.log" 2>&1 {input}<&- &
echo "server $! $(processStart $! || true)" >&"$keep"
number=
read -r -t 30 number <"$fbdir/display" || true
if [[ -z "$number" ]]; then
    echo "run: the virtual X server did not start:" >&2
    cat "$fbdir/Xvfb.log" >&2
    exit 1
fi
xauth -q add ":$number" . "$cookie"
export DISPLAY=:$number

# The pad's pipe goes in the run's own directory, so that it goes with it even
# if vpad is killed outright.
start "$vpad" run --fifo "$fbdir/pad" "${view[@]}" -- "$program"
wait_started
