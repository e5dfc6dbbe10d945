#!/bin/bash
# End-to-end checks of the virtual pad with a real SDL program (vpad_probe)
# reading a real FIFO through SDL's own joystick driver.
#
#   vpad_test.sh script VPAD PROBE   buttons from a script file given to "vpad run",
#                                    with the pad's library where the build put
#                                    it and again in folders whose names hold a
#                                    space, or a colon (a checkout's path may),
#                                    which vpad names by a descriptor of its own:
#                                    the program must not inherit that one
#   vpad_test.sh send   VPAD PROBE   buttons sent by "vpad send" to a running pad
#
# Each compares the probe's whole output (what SDL reported about the pad and
# every button event, in order) with what was sent.
set -u
mode=$1
vpad=$2
probe=$3

export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
# The probe gives up after this many seconds, so a broken pad fails instead
# of hanging.
guard=20

work=$(mktemp -d "${TMPDIR:-/tmp}/vpad-test.XXXXXX")
trap 'rm -rf "$work"' EXIT

compare() { # expected-file actual-file
    if ! diff -u "$1" "$2"; then
        echo "FAIL: probe output differs from what was sent (- expected, + seen)"
        exit 1
    fi
}

case $mode in
script)
    cat >"$work/script" <<'EOF'
# the lowest and highest buttons, one the stopwatch uses, then quit
press 0
press 18
press 12
press 9
EOF
    cat >"$work/expected" <<'EOF'
joysticks: 1
name: Virtual GP2X pad
buttons: 19
axes: 0
down 0
up 0
down 18
up 18
down 12
up 12
down 9
EOF
    # ld.so splits LD_PRELOAD at either character, each alone enough.
    for odd in "a pad" "a:pad"; do
        mkdir "$work/$odd"
        cp "$(dirname "$vpad")/libvpad_preload.so" "$work/$odd/"
    done
    for preload in "$(dirname "$vpad")/libvpad_preload.so" "$work/a pad/libvpad_preload.so" \
        "$work/a:pad/libvpad_preload.so"; do
        "$vpad" run --preload "$preload" --script "$work/script" -- "$probe" "$guard" >"$work/out"
        status=$?
        echo "with $preload:"
        compare "$work/expected" "$work/out"
        if [ "$status" -ne 0 ]; then
            echo "FAIL: vpad run exited $status, the probe's status should be 0"
            exit 1
        fi
        # What the program's descriptors point at, read by the program
        # itself (a shell, which never opens the pad: --no-wait).
        "$vpad" run --no-wait --preload "$preload" -- \
            sh -c 'for fd in /proc/$$/fd/*; do readlink "$fd"; done' >"$work/fds" 2>/dev/null
        if grep -Fxq "$preload" "$work/fds"; then
            echo "FAIL: the program inherited a descriptor of $preload"
            exit 1
        fi
    done
    ;;
send)
    pad=$work/pad
    "$vpad" run --fifo "$pad" -- "$probe" "$guard" >"$work/out" 2>"$work/err" &
    runner=$!
    # Two buttons in one command go down together, then up together.
    "$vpad" send "$pad" press 10 press 12 8 || { echo "FAIL: vpad send (args)"; exit 1; }
    # Commands on standard input, as a harness feeding a running program.
    printf 'down 3\nsleep 20\nup 3  # comment\npress 9\n' |
        "$vpad" send "$pad" - || { echo "FAIL: vpad send (stdin)"; exit 1; }
    wait "$runner"
    status=$?
    cat >"$work/expected" <<'EOF'
joysticks: 1
name: Virtual GP2X pad
buttons: 19
axes: 0
down 10
up 10
down 12
down 8
up 12
up 8
down 3
up 3
down 9
EOF
    compare "$work/expected" "$work/out"
    if [ "$status" -ne 0 ]; then
        echo "FAIL: vpad run exited $status"; cat "$work/err"
        exit 1
    fi
    if [ -e "$pad" ]; then
        echo "FAIL: vpad run left its FIFO behind"
        exit 1
    fi
    # With the pad gone, a sender must fail rather than wait or write into
    # nothing.
    if "$vpad" send --wait 0 "$pad" press 1 2>/dev/null; then
        echo "FAIL: vpad send succeeded with no pad running"
        exit 1
    fi
    ;;
*)
    echo "usage: $0 script|send VPAD PROBE" >&2
    exit 2
    ;;
esac
echo "vpad $mode test passed"
