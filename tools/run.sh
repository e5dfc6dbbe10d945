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

tools/deps.sh xvfb xauth x11-utils

# Whatever happens to the keyboard mode (even kill -9), the terminal ends as
# it was found: vpad restores it itself unless it could not, which shows in
# its line settings left changed.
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

log=$(mktemp)
fbdir=
trap 'give_back_terminal; rm -f "$log"; [[ -z "$fbdir" ]] || rm -rf "$fbdir"' EXIT
build=${STOPWATCH_BUILD_DIR:-}
if [[ -z "$build" ]]; then
    build=build
    if [[ ! -x build/stopwatch || ! -x build/tools/vpad/vpad ]]; then
        echo "run: building the program into build/ for the first time;" \
            "this takes about a minute on two cores (later runs rebuild only what changed)."
    fi
    # Same configuration as tools/test.sh, so that switching between the two
    # scripts neither rebuilds everything nor turns the tests off.
    if ! { cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON &&
           cmake --build build -j "$(nproc)" --target stopwatch vpad vpad_preload; } >"$log" 2>&1; then
        cat "$log"
        exit 1
    fi
fi
program=$build/stopwatch
vpad=$build/tools/vpad/vpad
for built in "$program" "$vpad"; do
    [[ -x "$built" ]] || { echo "run: $built has not been built" >&2; exit 1; }
done

# The program never plays sound; without this, SDL probes for a sound card and
# ALSA fills the terminal with complaints on machines that have none.
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}

# A DISPLAY left over from an old ssh -X, or set in a container, names a
# server that is not there; SDL would then fall back to drawing text over the
# terminal.
if [[ -n "${DISPLAY:-}" ]] && ! timeout 10 xdpyinfo >/dev/null 2>&1; then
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
        "$vpad" run -- "$program"
    else
        "$program"
    fi
    exit
fi

# No display: the virtual X server keeps its screen in a file, which vpad
# shows in the terminal above the keys' echo and the program's trace.
fbdir=$(mktemp -d)
echo "No display found: showing the program's screen from a virtual X server here."
# -noreset: SDL probes the server with a connection it closes at once; a
# server that resets when its last client leaves may then refuse the
# program's real connection, or leave it hanging, on a busy machine.
xvfb-run -a -s "-screen 0 320x240x16 -noreset -fbdir $fbdir" \
    "$vpad" run --view "$fbdir/Xvfb_screen0" -- "$program"
