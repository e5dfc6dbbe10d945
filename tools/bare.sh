#!/usr/bin/env bash
# Runs a command as a new user of a bare Debian machine would: as root, in a
# fresh clone of this checkout (its last commit with the checkout's changes to
# tracked files) on a bare root of the release the machine runs (debootstrap's
# minbase, made once a machine into the shared cache: tools/lib/bare-root.sh).
# The root is unpacked anew into memory for every run and goes with it,
# however the run ends (kill -9 too): everything lives in a mount and a
# process namespace of the run's own, which the kernel drops with the run's
# last process. The root shares with the machine only the cache of library
# builds (/var/cache/stopwatch, read and written) and apt's downloaded
# archives (read; what the root downloads stays in it), never the machine's
# installed packages. Exits with COMMAND's status.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

usage() {
    cat <<'USAGE'
usage: tools/bare.sh [-h | --help] COMMAND [ARGUMENT...]

Runs COMMAND as root, in a fresh clone of this checkout (/root/stopwatch), on
a bare Debian root (debootstrap --variant=minbase, made once a machine, about
3 minutes, then unpacked anew in memory for every run). Needs root. Example:
  tools/bare.sh tools/run.sh
USAGE
}
if [[ $# -eq 0 || $1 == -h || $1 == --help ]]; then
    [[ $# -eq 0 ]] && { usage >&2; exit 2; }
    usage
    exit 0
fi
[[ $(id -u) -eq 0 ]] || { echo "bare: needs root (it mounts and changes root)" >&2; exit 1; }

source tools/lib/packages.sh
tools/lib/deps.sh "${barePackages[@]}"
tools/lib/bare-root.sh build-bare/root
cache=${STOPWATCH_CACHE:-/var/cache/stopwatch}
mkdir -p "$cache"
# The checkout's changes to tracked files, as a commit the clone checks out.
changes=$(git stash create)
# exec: the run's process is unshare's own, whose death kills the
# namespace's first process, and with it every other.
exec unshare --mount --propagation private --pid --fork --kill-child -- \
    bash tools/lib/bare-inside.sh "$(readlink build-bare/root)" "$cache" "$root" "$changes" "$@"
