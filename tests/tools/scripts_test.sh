#!/usr/bin/env bash
# tools/run.sh and tools/test.sh, their arguments and their builds, in a copy
# of tools/ with stand-ins first on the PATH: for cmake, which notes every
# call and builds nothing, and for apt-get, which notes its call and fails. A
# test never installs a package: the test command has installed each script's
# packages before any test runs, so each script must find them there.
#   build_lock  two of each started together, as after a change to the
#               sources: each builds build/, one build at a time, the others
#               waiting for it. Each stand-in build takes a second and fails,
#               which ends its script, and its log is shown on the script's
#               output. run.sh's build names all three of its targets.
#   arguments   --help and -h print the usage on standard output and start
#               nothing; an argument a script does not know, or one beside
#               -h, is refused before anything starts, with the usage on
#               standard error and status 2.
# Usage: scripts_test.sh CASE
set -u
case=$1
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/src" "$work/bin"
cp -r "$root/tools" "$work/src/tools"
cat >"$work/bin/apt-get" <<'APT'
#!/bin/sh
echo "apt-get $*" >>"$APT_CALLS"
exit 1
APT
cat >"$work/bin/cmake" <<'CMAKE'
#!/usr/bin/env bash
echo "$*" >>"$CMAKE_CALLS"
[[ $1 == --build ]] || exit 0
mkdir "$2/.under-way" 2>/dev/null || { echo "overlap: $*" >>"$CMAKE_CALLS"; exit 1; }
sleep 1
rmdir "$2/.under-way"
echo "the stand-in build fails"
exit 1
CMAKE
chmod +x "$work/bin/cmake" "$work/bin/apt-get"
export PATH=$work/bin:$PATH CMAKE_CALLS=$work/calls APT_CALLS=$work/apt-calls
: >"$CMAKE_CALLS"
: >"$APT_CALLS"
cd "$work/src" || exit 1
fail() { echo "FAIL: $*"; exit 1; }

case $case in
build_lock)
    pids=()
    for script in run test run test; do
        tools/$script.sh </dev/null >"$work/$script-${#pids[@]}.out" 2>&1 &
        pids+=($!)
    done
    for pid in "${pids[@]}"; do
        wait "$pid"
    done
    [[ ! -s "$APT_CALLS" ]] ||
        fail "a script would install packages the test command did not: $(cat "$APT_CALLS" "$work"/*.out)"
    builds=$(grep -c '^--build build' "$CMAKE_CALLS")
    ! grep -q '^overlap' "$CMAKE_CALLS" || fail "builds of build/ ran over each other: $(cat "$CMAKE_CALLS")"
    ((builds == 4)) || fail "$builds builds of build/, not 4: $(cat "$CMAKE_CALLS" "$work"/*.out)"
    grep -q 'waiting for another build of build' "$work"/*.out ||
        fail "no script said that it waited: $(cat "$work"/*.out)"
    for out in "$work"/*.out; do
        grep -q '^the stand-in build fails$' "$out" || fail "a failed build's log is not shown: $(cat "$out")"
    done
    grep -q -- '--target stopwatch vpad vpad_preload$' "$CMAKE_CALLS" ||
        fail "run.sh's targets were not passed on whole: $(cat "$CMAKE_CALLS")"
    echo "scripts-test: four builds of build/ at once took turns"
    ;;
arguments)
    while read -r script status stream args; do
        read -ra words <<<"$args"
        tools/$script "${words[@]}" >"$work/stdout" 2>"$work/stderr" </dev/null
        got=$?
        [[ $got -eq $status ]] || fail "$script $args: status $got, not $status"
        grep -q "^usage: tools/$script" "$work/$stream" || fail "$script $args: no usage on standard $stream"
        [[ ! -s "$CMAKE_CALLS" ]] || fail "$script $args started a build: $(cat "$CMAKE_CALLS")"
    done <<'CASES'
run.sh   0 stdout --help
run.sh   0 stdout -h
run.sh   2 stderr -h extra
run.sh   2 stderr --help --help
run.sh   2 stderr --frobnicate
test.sh  0 stdout --help
test.sh  0 stdout -h
test.sh  2 stderr -h extra
test.sh  2 stderr --frobnicate
CASES
    echo "scripts-test: the usage on -h and --help alone, anything else refused"
    ;;
*)
    echo "usage: $0 build_lock|arguments" >&2
    exit 2
    ;;
esac
