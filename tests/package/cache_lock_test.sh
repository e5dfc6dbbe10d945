#!/usr/bin/env bash
# The lock on the machine's shared cache of builds (tools/lib/cache.sh, which
# the library builders, the old-ABI layers and the kernel build through):
# two runs started together that want the same build make it once, the
# second waiting for the first, and both take the same build. The build here
# stands in for theirs: it takes two seconds, time enough for the other run
# to reach the cache while it is still under way. A third run, whose link's
# place is a real folder (a build made there before the cache, say), finds
# the build made and puts the link in that folder's place. A build that fails
# (as one killed half-way) is not taken: the next run wanting it builds anew.
# A build that fails with a part of it still running in the background (its
# SDL built beside the other libraries, say) fails only once that part has
# ended, and that part never held the entry's lock. The key: another text of
# cache.sh (one more comment) builds anew, and so does a file of the key
# (cacheKey) whose content changed under the same name.
# Usage: tests/package/cache_lock_test.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cat >"$work/build.sh" <<'BUILD'
set -euo pipefail
source "$1/tools/lib/cache.sh"
build() {
    echo "built by $$" >>"$STOPWATCH_CACHE/builds"
    echo "half-made" >"$CACHE_ENTRY/part"
    if [[ -n "${STRAY:-}" ]]; then
        # Left running when the build fails: it lists the files it holds.
        (sleep 2; ls -l /proc/self/fd/ >"$STRAY") &
        false
    fi
    sleep "${PAUSE:-2}"
    [[ -z "${FAIL:-}" ]]
}
cacheBuild lock-test "$2" "${KEY:-the same build}$(cacheKey ${KEYFILE:+"$KEYFILE"})" build
BUILD
export STOPWATCH_CACHE=$work/cache
bash "$work/build.sh" "$root" "$work/first" >"$work/first.out" 2>&1 &
first=$!
bash "$work/build.sh" "$root" "$work/second" >"$work/second.out" 2>&1 &
second=$!
status=0
wait "$first" || status=1
wait "$second" || status=1
builds=$(cat "$STOPWATCH_CACHE/builds")
if [[ $status -eq 0 && $(wc -l <<<"$builds") -eq 1 && -f "$work/first/.built" &&
      "$(readlink "$work/first")" == "$(readlink "$work/second")" ]] &&
   grep -q 'waiting for another run' "$work/first.out" "$work/second.out"; then
    echo "cache-lock-test: two runs at once made one build, one of them waiting for the other"
else
    echo "cache-lock-test: two runs at once: $builds; $(cat "$work/first.out" "$work/second.out")" >&2
    exit 1
fi
mkdir "$work/third"
echo "made before the cache" >"$work/third/old"
if bash "$work/build.sh" "$root" "$work/third" >"$work/third.out" 2>&1 && [[ -L "$work/third" &&
      "$(readlink "$work/third")" == "$(readlink "$work/first")" &&
      $(wc -l <"$STOPWATCH_CACHE/builds") -eq 1 ]]; then
    echo "cache-lock-test: a real folder where the link goes gave way to the link"
else
    echo "cache-lock-test: a real folder where the link goes: $(ls -l "$work/third")" \
        "$(cat "$work/third.out")" >&2
    exit 1
fi
export PAUSE=0 KEY="another build"
if FAIL=1 bash "$work/build.sh" "$root" "$work/failed" >"$work/failed.out" 2>&1 || [[ -e "$work/failed" ]]; then
    echo "cache-lock-test: a failed build was taken: $(cat "$work/failed.out")" >&2
    exit 1
fi
if bash "$work/build.sh" "$root" "$work/again" >"$work/again.out" 2>&1 && [[ -f "$work/again/.built" &&
      $(wc -l <"$STOPWATCH_CACHE/builds") -eq 3 ]]; then
    echo "cache-lock-test: after a failed build, the next run built it anew"
else
    echo "cache-lock-test: after a failed build: $(cat "$work/again.out")" >&2
    exit 1
fi
STRAY=$work/stray KEY="a build that fails half-way" bash "$work/build.sh" "$root" "$work/stray-link" \
    >"$work/stray.out" 2>&1 || true
heldLocks() {
    local lock
    for lock in "$STOPWATCH_CACHE"/*.lock; do flock -n "$lock" true || echo "$lock"; done
}
if [[ -f "$work/stray" && -z "$(heldLocks)" ]] && ! grep -q '\.lock$' "$work/stray"; then
    echo "cache-lock-test: a failed build's background part ended before the run did, never holding the lock"
else
    echo "cache-lock-test: a failed build's background part: $(cat "$work/stray" 2>&1);" \
        "locks held: $(heldLocks)" >&2
    exit 1
fi
mkdir -p "$work/copy/tools/lib"
{ cat "$root/tools/lib/cache.sh"; echo "# one more comment"; } >"$work/copy/tools/lib/cache.sh"
echo "one content" >"$work/input"
builds() { wc -l <"$STOPWATCH_CACHE/builds"; }
before=$(builds)
bash "$work/build.sh" "$work/copy" "$work/copy-link"
KEYFILE=$work/input bash "$work/build.sh" "$root" "$work/input-link"
echo "another content" >"$work/input"
KEYFILE=$work/input bash "$work/build.sh" "$root" "$work/input-link"
if [[ $(builds) -eq $((before + 3)) ]]; then
    echo "cache-lock-test: another text of cache.sh, and another content of a key's file, each built anew"
else
    echo "cache-lock-test: of three changed keys, $(($(builds) - before)) built anew" >&2
    exit 1
fi
