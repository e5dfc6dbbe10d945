#!/usr/bin/env bash
# tools/run.sh ends everything it started, and nothing else, however it ends.
# With a joystick present (a /dev/input/js0 of a private mount namespace's
# own) and a display (an X server of the test's), started under nohup as from
# a script: the program then ignores the hang-up the run ends it with, so it
# is killed after 5 s of grace, and must be.
#
#   run_ends_test.sh CASE BUILD-DIR
#     term          run.sh gets SIGTERM
#     killed        run.sh is killed with SIGKILL (the keeper ends the rest)
#     killed_no_ps  the same with no ps on the PATH, as on a bare Debian
#                   In each: the program still there 2 s later, gone within
#                   15 s, and run.sh gone too.
#     reused_id     without a display, in a private process-id namespace: the
#                   run's X server dies, a new process takes its id, then
#                   run.sh is killed: the keeper leaves that process alone.
#
# BUILD-DIR is the build being tested (STOPWATCH_BUILD_DIR). Namespaces need
# root: skipped (status 77) without.
set -u
case=$1
build=$(cd "$2" && pwd)
root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/tools/lib/process.sh"
source "$root/tests/terminal/poll.sh"
if [[ $(id -u) -ne 0 ]]; then
    echo "run-ends-test: skipped: the namespaces need root"
    exit 77
fi
if [[ $case == reused_id && $$ -ne 1 ]]; then
    exec unshare --pid --fork --mount-proc bash "$0" "$@"
fi

work=$(mktemp -d)
mkdir "$work/tmp" "$work/scratch"
run= program= server= victim=
trap 'for p in $run $program $server $victim; do kill -KILL "$p" 2>/dev/null; done
      rm -rf "$work"' EXIT
fail() {
    echo "FAIL: $*"
    echo "--- the run's output:"
    cat "$work/out"
    exit 1
}

# The id of PARENT's child called NAME.
child() { # PARENT NAME
    local stat line fields
    for stat in /proc/[0-9]*/stat; do
        read -r line 2>/dev/null <"$stat" || continue
        read -ra fields <<<"${line##*) }"
        [[ ${fields[1]} == "$1" && $line == *" ($2) "* ]] && echo "${stat//[^0-9]/}"
    done
}
# Whether PARENT has a child called NAME yet; its id in $found. (The
# program's trace reaches a file only at its end, so its start is seen here.)
found() { # PARENT NAME
    found=$(child "$1" "$2")
    [[ -n "$found" ]]
}
gone() { ! processIs "$@"; }
nothing_in_tmp() { [[ -z "$(ls -A "$work/tmp")" ]]; }

env=(env -u DISPLAY STOPWATCH_BUILD_DIR="$build" TMPDIR="$work/tmp")
case $case in
term | killed | killed_no_ps)
    mkfifo "$work/display"
    Xvfb -displayfd 3 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
    server=$!
    disown
    read -r -t 30 number <"$work/display" || fail "no X server for the run"
    env+=(DISPLAY=":$number")
    if [[ $case == killed_no_ps ]]; then
        # Every command on the PATH but ps (the first of a name, as on the
        # PATH: ln does not replace one already there).
        mkdir "$work/bin"
        IFS=: read -ra dirs <<<"$PATH"
        for dir in "${dirs[@]}"; do
            [[ ! -d "$dir" ]] ||
                find "$dir/" -maxdepth 1 ! -type d ! -name ps -exec ln -s -t "$work/bin" {} + 2>/dev/null
        done
        [[ ! -e "$work/bin/ps" && -e "$work/bin/xauth" ]] || fail "no PATH without ps"
        env+=(PATH="$work/bin")
    fi
    # The overlay keeps the real /dev underneath, its changes in a tmpfs; both
    # go with the namespace.
    cat >"$work/joystick.sh" <<'JOYSTICK'
set -e
mount -t tmpfs run-ends "$1"
mkdir "$1/upper" "$1/work"
mount -t overlay run-ends -o "lowerdir=/dev,upperdir=$1/upper,workdir=$1/work" /dev
mkdir -p /dev/input
: >/dev/input/js0
shift
exec "$@"
JOYSTICK
    cd "$root" || exit 1
    nohup unshare --mount --propagation private sh "$work/joystick.sh" "$work/scratch" \
        "${env[@]}" tools/run.sh </dev/null >"$work/out" 2>&1 &
    run=$!
    disown
    wait_until 60 found "$run" stopwatch || fail "the program did not start"
    program=$found
    since=$(processStart "$program") || fail "the program ended at once"
    sleep 1
    if [[ $case == term ]]; then kill -TERM "$run"; else kill -KILL "$run"; fi
    sleep 2
    processIs "$program" "$since" || fail "the program was ended without its 5 s of grace"
    wait_until 13 gone "$program" "$since" || fail "the program outlived the run by 15 s"
    wait_until 5 gone "$run" "$(processStart "$run")" || fail "run.sh is still there"
    echo "run-ends-test: $case: the program ended 5 s after the hang-up it ignores"
    ;;
reused_id)
    "${env[@]}" "$root/tools/run.sh" </dev/null >"$work/out" 2>&1 &
    run=$!
    disown
    wait_until 60 found "$run" vpad || fail "vpad did not start"
    vpad=$found
    wait_until 60 found "$vpad" stopwatch || fail "the program did not start"
    program=$found
    server=$(child "$run" Xvfb)
    [[ -n "$server" ]] || fail "no X server started by the run"
    sleep 1
    # Held still, the program and vpad neither notice the server's end nor
    # start a process that could take its id first.
    kill -STOP "$program" "$vpad"
    kill -KILL "$server"
    wait_until 10 test ! -e "/proc/$server" || fail "run.sh did not reap its X server"
    echo $((server - 1)) >/proc/sys/kernel/ns_last_pid
    sleep 600 &
    victim=$!
    disown
    [[ $victim == "$server" ]] || fail "the new process took id $victim, not the server's $server"
    victim_since=$(processStart "$victim")
    kill -KILL "$run"
    wait_until 20 nothing_in_tmp || fail "the keeper did not end: $(ls -A "$work/tmp")"
    processIs "$victim" "$victim_since" || fail "the keeper ended the process that took its X server's id"
    echo "run-ends-test: the process that took the dead X server's id was left alone"
    ;;
*)
    echo "usage: $0 term|killed|killed_no_ps|reused_id BUILD-DIR" >&2
    exit 2
    ;;
esac
