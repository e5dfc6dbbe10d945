#!/usr/bin/env bash
# Installs what is missing, builds, and starts the stopwatch: in a window when
# there is a display, otherwise under a virtual X server. Without a joystick
# (or with STOPWATCH_PAD=virtual) the keyboard drives a virtual pad.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

tools/deps.sh xvfb xauth

log=$(mktemp)
trap 'rm -f "$log"' EXIT
# Same configuration as tools/test.sh, so that switching between the two
# scripts neither rebuilds everything nor turns the tests off.
if ! { cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON &&
       cmake --build build -j "$(nproc)" --target stopwatch vpad vpad_preload; } >"$log" 2>&1; then
    cat "$log"
    exit 1
fi

# The program never plays sound; without this, SDL probes for a sound card and
# ALSA fills the terminal with complaints on machines that have none.
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}

# The program finds data/numbers.png relative to its working directory.
command=(build/stopwatch)
if [[ "${STOPWATCH_PAD:-}" == virtual || ! -e /dev/input/js0 ]]; then
    echo "Keys: Space = start/stop, Enter = split/reset, q = quit, h = all keys."
    command=(build/tools/vpad/vpad run -- build/stopwatch)
fi

if [[ -n "${DISPLAY:-}" ]]; then
    exec "${command[@]}"
fi
echo "No display found: running on a virtual X server (nothing to see; the pad still works)."
# -noreset: SDL probes the server with a connection it closes at once; a
# server that resets when its last client leaves may then refuse the
# program's real connection, or leave it hanging, on a busy machine.
exec xvfb-run -a -s "-screen 0 320x240x16 -noreset" "${command[@]}"
