#!/usr/bin/env bash
# tools/lib/deps.sh while another apt-get update holds the package lists' lock
# (as one in another terminal, or the machine's daily update, does): it waits
# for the lock rather than failing with apt-get's status 100, and goes on to
# the install once the lock is free. apt-get runs on a private state here
# (APT_CONFIG): its own package lists, with no source, and its own dpkg
# status, so the machine's locks and lists are not touched; the package asked
# for is then not found, which is the failure the install must end with. The
# lock is let go once deps.sh says that it waits. Then a source list apt-get
# update cannot read: deps.sh fails at once and shows apt-get's word on why.
# Usage: deps_lock_test.sh HOLD-LOCK   (tests/tools/hold_lock.c)
set -u
root=$(cd "$(dirname "$0")/../.." && pwd)
hold=$1
if [[ $(id -u) -ne 0 ]]; then
    echo "deps-lock-test: skipped: apt-get's locks need root"
    exit 77
fi
work=$(mktemp -d)
holder=
trap '[[ -z "$holder" ]] || kill "$holder" 2>/dev/null; rm -rf "$work"' EXIT
mkdir -p "$work/lists/partial" "$work/cache/archives/partial" "$work/dpkg" "$work/parts"
: >"$work/sources.list"
: >"$work/dpkg/status"
cat >"$work/apt.conf" <<CONF
Dir::State::Lists "$work/lists";
Dir::State::status "$work/dpkg/status";
Dir::Cache "$work/cache";
Dir::Etc::SourceList "$work/sources.list";
Dir::Etc::SourceParts "$work/parts";
CONF
export APT_CONFIG=$work/apt.conf

"$hold" "$work/lists/lock" >"$work/held" &
holder=$!
until [[ -s "$work/held" ]]; do
    kill -0 "$holder" 2>/dev/null || { echo "FAIL: cannot hold the lists' lock"; exit 1; }
    sleep 0.1
done
"$root/tools/lib/deps.sh" stopwatch-absent-package >"$work/out" 2>&1 &
deps=$!
# The lock is let go once deps.sh says it waits for it, or has ended.
for ((tenths = 0; tenths < 600; tenths++)); do
    grep -q 'waiting for another apt-get' "$work/out" || ! kill -0 "$deps" 2>/dev/null && break
    sleep 0.1
done
kill "$holder"
wait "$holder" 2>/dev/null
holder=
wait "$deps"
status=$?
out=$(cat "$work/out")
if [[ $status -ne 0 && "$out" == *"waiting for another apt-get"* &&
      "$out" == *"Unable to locate package stopwatch-absent-package"* ]]; then
    echo "deps-lock-test: waited for the lists' lock, then went on to the install"
else
    echo "FAIL: deps.sh with the lists' lock held (status $status):"
    echo "$out"
    exit 1
fi
echo "deb this-is-not-a-source" >"$work/sources.list"
"$root/tools/lib/deps.sh" stopwatch-absent-package >"$work/out" 2>&1
status=$?
if [[ $status -ne 0 ]] && grep -q 'Malformed' "$work/out"; then
    echo "deps-lock-test: a source list apt-get cannot read: deps.sh failed and said why"
else
    echo "FAIL: deps.sh with a malformed source list (status $status):"
    cat "$work/out"
    exit 1
fi
